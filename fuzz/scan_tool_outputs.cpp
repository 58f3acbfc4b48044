// The readers of probing-tool outputs and kernel files: any text must give a
// value or nothing, never a crash, and what they give keeps their promises.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/utf8.hpp"
#include "scan/amdgpu_ids.hpp"
#include "scan/display_parsers.hpp"
#include "scan/gpu_parsers.hpp"
#include "scan/name_text.hpp"
#include "scan/system_info.hpp"
#include "scan/text_parsing.hpp"

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

bool known_vendor(const std::optional<std::string>& vendor) {
    return !vendor || *vendor == "NVIDIA" || *vendor == "AMD" || *vendor == "Intel";
}

// A card name holds no control character and no direction mark.
bool shown_safely(std::string_view name) {
    return voxtane::without_control_characters(name) == name;
}

// What a display source hands on is a size a screen can have and, when a
// rate is given, one a screen can show.
bool kept_in_bounds(const voxtane::DisplayInfo& mode) {
    auto in = [](std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; };
    return in(mode.width, 1, voxtane::max_display_pixels) && in(mode.height, 1, voxtane::max_display_pixels) &&
           in(mode.refresh_hz.value_or(2), 2, voxtane::max_refresh_hz);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxtane;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto name = clean_gpu_name(text)) {
        require(!name->empty());
        require(known_vendor(vendor_from_name(*name)));
    }
    if (auto nvidia = parse_nvidia_smi(text)) require(!nvidia->name.empty() && nvidia->vram_mib.value_or(1) > 0);
    auto opengl = parse_glxinfo(text);
    require(opengl.vram_mib.value_or(1) > 0);
    if (auto vulkan = parse_vulkaninfo(text)) require(!vulkan->empty());
    if (auto listed = parse_lspci(text)) {
        // The listing names a card that one of its lines names, Intel's only when no other is listed.
        bool named_by_a_line = false, other_than_intel = false;
        for (auto line : scan_text::split_lines(text)) {
            auto name = lspci_line_name(line);
            named_by_a_line = named_by_a_line || name == listed;
            other_than_intel = other_than_intel || (name && !name->starts_with("Intel"));
        }
        require(named_by_a_line && !listed->empty());
        require(!other_than_intel || !listed->starts_with("Intel"));
    }
    if (auto id = parse_pci_vendor_id(text)) require(known_vendor(vendor_from_pci_id(*id)));

    // Tools and files that reach these readers are valid UTF-8; there, no name
    // carries a character that hides or reorders text.
    if (is_valid_utf8(text)) {
        const std::string kept = without_control_characters(text);
        require(is_valid_utf8(kept) && shown_safely(kept));
        if (auto name = clean_gpu_name(text)) require(shown_safely(*name));
        if (auto nvidia = parse_nvidia_smi(text)) require(shown_safely(nvidia->name));
        if (auto listed = parse_lspci(text)) require(shown_safely(*listed));
        if (auto amd = amdgpu_ids_name(text, 0x163F, 0xAE)) require(!amd->empty() && shown_safely(*amd));
    }
    if (auto report = parse_nvidia_information(text)) require(!report->name.empty() && !report->vram_mib);

    (void)refresh_from_token(text);  // a raw reading; the bounds below judge it
    if (auto display = parse_xrandr(text)) require(kept_in_bounds(*display));
    if (auto mode = parse_drm_mode(text)) require(kept_in_bounds(*mode) && !mode->refresh_hz);

    (void)parse_meminfo_total_bytes(text);
    auto cpus = parse_cpuinfo(text);
    require(cpus.physical_cores <= cpus.logical_count);  // each entry gives at most one core pair
    for (const auto& mount : parse_mounts(text)) (void)holds_user_data(mount);
    if (auto value = release_value(text, "NAME")) require(value->find('"') == std::string::npos);
    return 0;
}
