#pragma once
// Finds the graphics card: the kernel's DRM devices first, then the vendor
// tool, OpenGL, Vulkan and the PCI listing, each giving its part of the answer.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/scan_env.hpp"

namespace voxtane {

// A card's name is a few words. A tool that gives a longer one is not
// answering about a card (and would have its text kept and shown): it counts
// as not answering.
inline constexpr std::size_t max_gpu_name_chars = 256;

struct DrmCard {
    std::uint32_t vendor_id = 0;
    std::optional<std::uint64_t> vram_bytes;
    // The PCI device id and revision, absent when their files are missing or do not parse.
    std::optional<std::uint32_t> device_id;
    std::optional<std::uint32_t> revision;
    friend bool operator==(const DrmCard&, const DrmCard&) = default;
};

struct GpuInfo {
    std::optional<std::string> name;
    std::optional<std::string> vendor;
    std::optional<std::int32_t> vram_mib;
    friend bool operator==(const GpuInfo&, const GpuInfo&) = default;
};

// The cards of /sys/class/drm, the one with the most video memory first; cards
// with equal memory keep the directory's order.
[[nodiscard]] std::vector<DrmCard> list_drm_cards(const ScanEnv& env);

// Never fails; runs up to four tools. The NVIDIA tool, when it is asked, runs
// alone and first, and the NVIDIA driver's report is read when it does not
// answer; OpenGL and Vulkan are asked at the same time; when neither named a
// card, libdrm's AMD names and then the PCI listing.
[[nodiscard]] GpuInfo detect_gpu(const ScanEnv& env);

}  // namespace voxtane
