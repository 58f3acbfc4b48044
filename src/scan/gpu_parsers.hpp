#pragma once
// Pure readers of what the graphics tools print: text in, values out. They
// run nothing, so tests and fuzzers feed recorded outputs straight in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace voxtane {

// A renderer name without wrappers and driver details; nothing for software
// renderers, virtual adapters and empty names.
[[nodiscard]] std::optional<std::string> clean_gpu_name(std::string_view raw);

struct NvidiaAnswer {
    std::string name;
    std::optional<std::int32_t> vram_mib;
    friend bool operator==(const NvidiaAnswer&, const NvidiaAnswer&) = default;
};
// `nvidia-smi --query-gpu=name,memory.total --format=csv,noheader,nounits`: the first card only.
[[nodiscard]] std::optional<NvidiaAnswer> parse_nvidia_smi(std::string_view output);

struct OpenGlAnswer {
    std::optional<std::string> name;
    std::optional<std::int32_t> vram_mib;
    friend bool operator==(const OpenGlAnswer&, const OpenGlAnswer&) = default;
};
// The NVIDIA driver's own report of one card, /proc/driver/nvidia/gpus/*/information:
// the name from its "Model:" line; the report gives no video memory.
[[nodiscard]] std::optional<NvidiaAnswer> parse_nvidia_information(std::string_view text);

// `glxinfo -B`: the renderer and the video memory it reports.
[[nodiscard]] OpenGlAnswer parse_glxinfo(std::string_view output);

// `vulkaninfo --summary`: the first discrete device, else the first device.
[[nodiscard]] std::optional<std::string> parse_vulkaninfo(std::string_view output);

// One line of `lspci -mm`: "vendor model" (or the model alone when it begins
// with the vendor's name) for a display controller of a card that runs games.
[[nodiscard]] std::optional<std::string> lspci_line_name(std::string_view line);
// `lspci -mm`: the first graphics device that is not Intel's, else the first one.
[[nodiscard]] std::optional<std::string> parse_lspci(std::string_view output);

// The vendor named by words in a card name ("NVIDIA", "AMD" or "Intel").
[[nodiscard]] std::optional<std::string> vendor_from_name(std::string_view name);
// The vendor of a PCI vendor id ("NVIDIA", "AMD" or "Intel").
[[nodiscard]] std::optional<std::string> vendor_from_pci_id(std::uint32_t vendor_id);

// The display adapter of a virtual machine or of a server's management
// controller, by its PCI ids: not the card games run on.
[[nodiscard]] bool is_virtual_or_management_adapter(std::uint32_t vendor_id, std::optional<std::uint32_t> device_id);

// A sysfs id file (`vendor` "0x10de", `device` "0x163f", `revision` "0xae"):
// leading "0x" removed, hexadecimal.
[[nodiscard]] std::optional<std::uint32_t> parse_pci_id(std::string_view text);
[[nodiscard]] std::optional<std::uint32_t> parse_pci_vendor_id(std::string_view text);

}  // namespace voxtane
