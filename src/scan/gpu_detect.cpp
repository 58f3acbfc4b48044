#include "scan/gpu_detect.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include "scan/alongside.hpp"
#include "scan/gpu_parsers.hpp"
#include "scan/read_trimmed.hpp"
#include "scan/text_parsing.hpp"

namespace voxtane {

namespace {

constexpr std::uint32_t nvidia_pci_id = 0x10DE;
constexpr std::uint64_t bytes_per_mib = 1024 * 1024;

std::optional<std::int32_t> positive_mib(std::uint64_t bytes) {
    const std::uint64_t mib = bytes / bytes_per_mib;
    if (mib == 0 || mib > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(mib);
}

std::optional<NvidiaAnswer> ask_nvidia_tool(const ScanEnv& env) {
    auto output = env.run("nvidia-smi", {"--query-gpu=name,memory.total", "--format=csv,noheader,nounits"});
    if (!output) return std::nullopt;
    return parse_nvidia_smi(*output);
}

}  // namespace

std::vector<DrmCard> list_drm_cards(const ScanEnv& env) {
    std::vector<DrmCard> cards;
    std::error_code error;
    std::filesystem::directory_iterator entries(env.file("/sys/class/drm"), error);
    if (error) return cards;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        // Connectors (card0-HDMI-A-1) and render nodes are not cards.
        const std::string name = it->path().filename().string();
        if (!name.starts_with("card") || name.find('-') != std::string::npos) continue;
        const auto device = it->path() / "device";
        auto vendor_text = read_trimmed(device / "vendor");
        auto vendor_id = vendor_text ? parse_pci_vendor_id(*vendor_text) : std::nullopt;
        if (!vendor_id) continue;
        auto vram_text = read_trimmed(device / "mem_info_vram_total");
        cards.push_back({*vendor_id, vram_text ? scan_text::parse_uint64(*vram_text) : std::nullopt});
    }
    std::stable_sort(cards.begin(), cards.end(), [](const DrmCard& a, const DrmCard& b) {
        return a.vram_bytes.value_or(0) > b.vram_bytes.value_or(0);
    });
    return cards;
}

GpuInfo detect_gpu(const ScanEnv& env) {
    const auto cards = list_drm_cards(env);

    // The NVIDIA driver's tool knows its cards best, but starting it costs time,
    // so it is asked only when an NVIDIA card may be there.
    const bool may_have_nvidia = cards.empty() || std::any_of(cards.begin(), cards.end(), [](const DrmCard& card) {
                                     return card.vendor_id == nvidia_pci_id;
                                 });
    if (may_have_nvidia) {
        if (auto nvidia = ask_nvidia_tool(env)) return {std::move(nvidia->name), "NVIDIA", nvidia->vram_mib};
    }

    // The driver's own figure beats what OpenGL reports.
    std::optional<std::int32_t> card_vram;
    auto with_vram = std::find_if(cards.begin(), cards.end(), [](const DrmCard& card) { return card.vram_bytes; });
    if (with_vram != cards.end()) card_vram = positive_mib(*with_vram->vram_bytes);

    // Each of the two starts a graphics driver, which takes a good part of a
    // second on real hardware, and neither needs the other's answer: they run
    // side by side.
    auto opengl_probe = start_alongside([&env] {
        OpenGlAnswer answer;
        if (auto output = env.run("glxinfo", {"-B"})) answer = parse_glxinfo(*output);
        return answer;
    });
    std::optional<std::string> vulkan_name;
    if (auto output = env.run("vulkaninfo", {"--summary"})) vulkan_name = parse_vulkaninfo(*output);
    const OpenGlAnswer opengl = opengl_probe.get();

    // Vulkan tells discrete from integrated; OpenGL names whichever card draws the desktop.
    std::optional<std::string> name = vulkan_name ? vulkan_name : opengl.name;
    if (!name) {
        if (auto output = env.run("lspci", {"-mm"})) name = parse_lspci(*output);
    }
    if (!name) return {};

    GpuInfo gpu{name, vendor_from_name(*name), card_vram ? card_vram : opengl.vram_mib};
    if (!gpu.vendor && !cards.empty()) gpu.vendor = vendor_from_pci_id(cards.front().vendor_id);
    return gpu;
}

}  // namespace voxtane
