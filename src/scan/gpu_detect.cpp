#include "scan/gpu_detect.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include "common/utf8.hpp"
#include "scan/alongside.hpp"
#include "scan/amdgpu_ids.hpp"
#include "scan/gpu_parsers.hpp"
#include "scan/read_trimmed.hpp"
#include "scan/text_parsing.hpp"

namespace voxtane {

namespace {

constexpr std::uint32_t nvidia_pci_id = 0x10DE;
constexpr std::uint32_t amd_gpu_pci_id = 0x1002;
constexpr std::uint64_t bytes_per_mib = 1024 * 1024;

std::optional<std::int32_t> positive_mib(std::uint64_t bytes) {
    const std::uint64_t mib = bytes / bytes_per_mib;
    if (mib == 0 || mib > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(mib);
}

bool too_long(const std::optional<std::string>& name) {
    return name && utf8_length(*name) > max_gpu_name_chars;
}

std::optional<std::string> unless_too_long(std::optional<std::string> name) {
    return too_long(name) ? std::nullopt : std::move(name);
}

std::optional<NvidiaAnswer> ask_nvidia_tool(const ScanEnv& env) {
    auto output = env.run("nvidia-smi", {"--query-gpu=name,memory.total", "--format=csv,noheader,nounits"});
    if (!output) return std::nullopt;
    auto answer = parse_nvidia_smi(*output);
    if (answer && too_long(answer->name)) return std::nullopt;
    return answer;
}

// The driver's report of the card whose folder name (its PCI address) sorts first.
std::optional<NvidiaAnswer> read_nvidia_driver_report(const ScanEnv& env) {
    std::error_code error;
    std::filesystem::directory_iterator entries(env.file("/proc/driver/nvidia/gpus"), error);
    if (error) return std::nullopt;
    std::optional<std::string> first;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        std::string name = it->path().filename().string();
        if (!first || name < *first) first = std::move(name);
    }
    if (!first) return std::nullopt;
    auto report = read_text(env.file("/proc/driver/nvidia/gpus") / *first / "information");
    if (!report) return std::nullopt;
    return parse_nvidia_information(*report);
}

// The name libdrm gives the first AMD card it knows by device and revision.
std::optional<std::string> amd_name_by_kernel_ids(const ScanEnv& env, const std::vector<DrmCard>& cards) {
    auto is_amd = [](const DrmCard& card) {
        return card.vendor_id == amd_gpu_pci_id && card.device_id && card.revision;
    };
    if (std::none_of(cards.begin(), cards.end(), is_amd)) return std::nullopt;
    auto ids = read_amdgpu_ids(env);
    if (!ids) return std::nullopt;
    for (const auto& card : cards) {
        if (!is_amd(card)) continue;
        if (auto name = amdgpu_ids_name(*ids, *card.device_id, *card.revision)) return name;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> read_pci_id(const std::filesystem::path& file) {
    auto text = read_trimmed(file);
    return text ? parse_pci_id(*text) : std::nullopt;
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
        cards.push_back({*vendor_id, vram_text ? scan_text::parse_uint64(*vram_text) : std::nullopt,
                         read_pci_id(device / "device"), read_pci_id(device / "revision")});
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
    const bool has_nvidia_card =
        std::any_of(cards.begin(), cards.end(), [](const DrmCard& card) { return card.vendor_id == nvidia_pci_id; });
    if (cards.empty() || has_nvidia_card) {
        if (auto nvidia = ask_nvidia_tool(env)) return {std::move(nvidia->name), "NVIDIA", nvidia->vram_mib};
        // Some distributions package the tool apart from the driver; the
        // driver itself always reports its cards' names.
        if (auto nvidia = read_nvidia_driver_report(env); nvidia && !too_long(nvidia->name))
            return {std::move(nvidia->name), "NVIDIA", std::nullopt};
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
        if (too_long(answer.name)) answer = {};
        return answer;
    });
    // The summary needs no display, and vulkaninfo prints nothing but an error
    // when it cannot reach the one it is given (a DISPLAY left from a closed
    // session, or one a sandbox did not bring in).
    std::optional<std::string> vulkan_name;
    if (auto output = env.run("vulkaninfo", {"--summary"}, ToolDisplay::withheld))
        vulkan_name = unless_too_long(parse_vulkaninfo(*output));
    const OpenGlAnswer opengl = opengl_probe.get();

    // Vulkan tells discrete from integrated; OpenGL names whichever card draws the desktop.
    std::optional<std::string> name = vulkan_name ? vulkan_name : opengl.name;
    // Without either tool (stock desktop installs have neither), the PCI
    // listing names many AMD cards only by a list of products or a chip
    // family; libdrm's list knows the exact product, and is the name AMD's
    // OpenGL driver would give. An NVIDIA card would be the one games use.
    if (!name && !has_nvidia_card) name = unless_too_long(amd_name_by_kernel_ids(env, cards));
    if (!name) {
        if (auto output = env.run("lspci", {"-mm"})) name = unless_too_long(parse_lspci(*output));
    }
    if (!name) return {};

    GpuInfo gpu{name, vendor_from_name(*name), card_vram ? card_vram : opengl.vram_mib};
    // A virtual machine's or management controller's adapter says nothing about the card games run on.
    auto vendor_card = std::find_if(cards.begin(), cards.end(), [](const DrmCard& card) {
        return !is_virtual_or_management_adapter(card.vendor_id, card.device_id);
    });
    if (!gpu.vendor && vendor_card != cards.end()) gpu.vendor = vendor_from_pci_id(vendor_card->vendor_id);
    return gpu;
}

}  // namespace voxtane
