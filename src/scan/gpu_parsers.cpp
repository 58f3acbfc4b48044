#include "scan/gpu_parsers.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "scan/name_text.hpp"
#include "scan/text_parsing.hpp"

namespace voxtane {

using namespace scan_text;

namespace {

// Matched against the lowercased name: renderers that draw on the processor
// and the adapters of virtual machines say nothing about the real card.
constexpr std::array software_renderer_words{"llvmpipe", "softpipe", "swrast", "lavapipe",
                                             "virgl",    "d3d12",    "svga3d", "microsoft"};
// The Windows subsystem for Linux wraps the real card's name in these.
constexpr std::array wrapper_prefixes{"D3D12 (", "Microsoft Direct3D12 ("};
// Mesa's OpenGL on Vulkan names itself, not the card: the Vulkan device it
// draws on comes in parentheses after this word.
constexpr std::string_view layered_renderer = "zink";
// NVIDIA's OpenGL renderer ends in the bus and the processor's extensions
// ("GeForce RTX 2070/PCIe/SSE2"); the card's name is what comes before.
constexpr std::array bus_suffix_starts{"/PCIe/", "/PCI/", "/AGP/"};

// Display adapters that run no games: those of virtual machines and of the
// management controllers on server boards. In the PCI listing, a vendor
// field containing one of these words.
constexpr std::array adapter_makers{"Microsoft", "Red Hat", "VMware", "InnoTek", "Cirrus Logic", "ASPEED"};
// Their PCI vendor ids: VirtualBox, QEMU's standard VGA, virtio, QEMU's QXL,
// VMware, Hyper-V, Cirrus Logic (emulated by QEMU), ASPEED.
constexpr std::array<std::uint32_t, 8> adapter_vendor_ids{0x80EE, 0x1234, 0x1AF4, 0x1B36,
                                                          0x15AD, 0x1414, 0x1013, 0x1A03};
// Matrox makes other cards too; its G200 family is what server boards carry.
constexpr std::uint32_t matrox_vendor_id = 0x102B;
constexpr std::array<std::uint32_t, 10> matrox_g200_device_ids{0x0520, 0x0521, 0x0522, 0x0524, 0x0530,
                                                               0x0532, 0x0533, 0x0534, 0x0536, 0x0538};
// QEMU's standard VGA has a vendor id that the PCI id list may not name; the
// listing then shows a word and the number ("Vendor 1234").
constexpr std::string_view unnamed_qemu_vendor_number = "1234";

struct VendorWords {
    std::vector<std::string_view> words;
    std::string_view vendor;
};

std::optional<std::int32_t> positive(std::optional<std::int32_t> value) {
    return value && *value > 0 ? value : std::nullopt;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The text after the last "[" up to the next "]" (or the end).
std::string_view last_bracketed(std::string_view text) {
    auto open = text.rfind('[');
    auto inside = text.substr(open + 1);
    return inside.substr(0, inside.find(']'));
}

// What follows the opening parenthesis of "zink (<device>)" or, in newer
// versions, "zink Vulkan 1.3(<device> (<driver>))"; nothing for other text.
std::optional<std::string_view> after_layered_renderer_prefix(std::string_view name) {
    if (!starts_with(name, layered_renderer)) return std::nullopt;
    auto rest = name.substr(layered_renderer.size());
    constexpr std::string_view api = " Vulkan ";
    if (starts_with(rest, api)) {
        rest.remove_prefix(api.size());
        auto version_end = rest.find_first_not_of("0123456789.");
        if (version_end == 0 || version_end == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(version_end);
    }
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    if (!starts_with(rest, "(")) return std::nullopt;
    return rest.substr(1);
}

// The text inside the wrapper that `name` begins with, when it also ends with
// the wrapper's ")".
std::optional<std::string_view> unwrapped_once(std::string_view name) {
    std::optional<std::string_view> inner;
    for (std::string_view prefix : wrapper_prefixes) {
        if (starts_with(name, prefix)) {
            inner = name.substr(prefix.size());
            break;
        }
    }
    if (!inner) inner = after_layered_renderer_prefix(name);
    if (!inner || inner->empty() || inner->back() != ')') return std::nullopt;
    return inner->substr(0, inner->size() - 1);
}

// `name` up to NVIDIA's bus suffix, when it has one after some text.
std::string_view without_bus_suffix(std::string_view name) {
    for (std::string_view start : bus_suffix_starts) {
        auto at = name.find(start);
        if (at != std::string_view::npos && at > 0) return name.substr(0, at);
    }
    return name;
}

bool is_adapter_maker(std::string_view vendor, std::string_view device) {
    for (std::string_view maker : adapter_makers)
        if (contains(vendor, maker)) return true;
    if (contains(vendor, "Matrox") && contains(device, "G200")) return true;
    auto space = vendor.find(' ');
    return space != std::string_view::npos && vendor.substr(space + 1) == unnamed_qemu_vendor_number;
}

// Whether `model` already begins with the vendor's short name as a word.
bool begins_with_word(std::string_view model, std::string_view word) {
    return !word.empty() && starts_with(model, word) && (model.size() == word.size() || model[word.size()] == ' ');
}

}  // namespace

std::optional<std::string> clean_gpu_name(std::string_view raw) {
    const std::string safe = without_control_characters(raw);
    std::string_view name = trim(safe);
    while (auto inner = unwrapped_once(name)) name = trim(*inner);
    name = trim(name.substr(0, name.find(" (")));
    name = trim(without_bus_suffix(name));
    const std::string lower = to_lower_ascii(name);
    for (std::string_view word : software_renderer_words)
        if (contains(lower, word)) return std::nullopt;
    // The layer's own name says nothing about the card underneath.
    if (lower == layered_renderer) return std::nullopt;
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

std::optional<NvidiaAnswer> parse_nvidia_smi(std::string_view output) {
    for (std::string_view line : split_lines(output)) {
        line = trim(line);
        if (line.empty()) continue;
        // Only the first card counts; a card name may itself hold commas, the memory never does.
        auto comma = line.rfind(',');
        if (comma == std::string_view::npos) return std::nullopt;
        const std::string name = without_control_characters(line.substr(0, comma));
        if (trim(name).empty()) return std::nullopt;
        return NvidiaAnswer{std::string(trim(name)), positive(parse_int32(trim(line.substr(comma + 1))))};
    }
    return std::nullopt;
}

OpenGlAnswer parse_glxinfo(std::string_view output) {
    constexpr std::string_view renderer = "OpenGL renderer string:";
    constexpr std::array memory_labels{std::string_view("Dedicated video memory:"), std::string_view("Video memory:")};
    OpenGlAnswer answer;
    for (std::string_view line : split_lines(output)) {
        line = trim(line);
        if (starts_with(line, renderer)) {
            answer.name = clean_gpu_name(line.substr(renderer.size()));
            continue;
        }
        for (std::string_view label : memory_labels) {
            if (!starts_with(line, label)) continue;
            auto figure = trim(line.substr(label.size()));
            answer.vram_mib = positive(parse_int32(trim(figure.substr(0, figure.find("MB")))));
            break;
        }
    }
    return answer;
}

std::optional<std::string> parse_vulkaninfo(std::string_view output) {
    constexpr std::string_view type_label = "deviceType";
    constexpr std::string_view name_label = "deviceName";
    bool discrete = false;
    std::vector<std::pair<bool, std::string>> devices;
    for (std::string_view line : split_lines(output)) {
        line = trim(line);
        if (starts_with(line, type_label)) {
            discrete = contains(line.substr(type_label.size()), "DISCRETE_GPU");
        } else if (starts_with(line, name_label)) {
            auto rest = line.substr(name_label.size());
            rest.remove_prefix(std::min(rest.find_first_not_of(" ="), rest.size()));
            if (auto name = clean_gpu_name(rest)) devices.emplace_back(discrete, std::move(*name));
        }
    }
    for (auto& [is_discrete, name] : devices)
        if (is_discrete) return name;
    if (devices.empty()) return std::nullopt;
    return devices.front().second;
}

std::optional<NvidiaAnswer> parse_nvidia_information(std::string_view text) {
    constexpr std::string_view label = "Model:";
    for (std::string_view line : split_lines(text)) {
        line = trim(line);
        if (!starts_with(line, label)) continue;
        const std::string model = without_control_characters(line.substr(label.size()));
        if (trim(model).empty()) return std::nullopt;
        return NvidiaAnswer{std::string(trim(model)), std::nullopt};
    }
    return std::nullopt;
}

std::optional<std::string> lspci_line_name(std::string_view raw_line) {
    const std::string safe_line = without_control_characters(raw_line);
    std::string_view line = safe_line;
    // Quoted fields are every second piece between double quotes.
    std::vector<std::string_view> fields;
    std::size_t index = 0;
    for (;;) {
        auto end = line.find('"');
        if (index % 2 == 1) fields.push_back(line.substr(0, end));
        if (end == std::string_view::npos) break;
        line.remove_prefix(end + 1);
        ++index;
    }
    if (fields.size() < 3) return std::nullopt;
    auto device_class = fields[0], vendor = fields[1], device = fields[2];
    if (!starts_with(device_class, "VGA") && !starts_with(device_class, "3D") && !starts_with(device_class, "Display"))
        return std::nullopt;
    if (is_adapter_maker(vendor, device)) return std::nullopt;

    std::string_view vendor_short = contains(vendor, "[") ? last_bracketed(vendor) : vendor;
    vendor_short = trim(vendor_short.substr(0, vendor_short.find(contains(vendor, "[") ? '/' : ' ')));
    const std::string_view model = trim(contains(device, "[") ? last_bracketed(device) : device);
    // A maker alone does not name the card; another source may.
    if (model.empty()) return std::nullopt;
    // "AMD Custom GPU 0405" and "Intel Arc Graphics" name their maker already.
    if (vendor_short.empty() || begins_with_word(model, vendor_short)) return std::string(model);
    return std::string(vendor_short) + " " + std::string(model);
}

std::optional<std::string> parse_lspci(std::string_view output) {
    std::vector<std::string> names;
    for (std::string_view line : split_lines(output))
        if (auto name = lspci_line_name(line)) names.push_back(std::move(*name));
    // Laptops list their integrated Intel graphics first; the other card is the one games use.
    for (auto& name : names)
        if (!starts_with(name, "Intel")) return name;
    if (names.empty()) return std::nullopt;
    return names.front();
}

std::optional<std::string> vendor_from_name(std::string_view name) {
    static const std::array<VendorWords, 3> table{{
        {{"nvidia", "geforce", "quadro"}, "NVIDIA"},
        {{"amd", "radeon"}, "AMD"},
        {{"intel"}, "Intel"},
    }};
    const std::string lower = to_lower_ascii(name);
    for (const auto& group : table)
        for (std::string_view word : group.words)
            if (contains(lower, word)) return std::string(group.vendor);
    return std::nullopt;
}

std::optional<std::string> vendor_from_pci_id(std::uint32_t vendor_id) {
    switch (vendor_id) {
        case 0x1002:
        case 0x1022: return "AMD";
        case 0x10DE: return "NVIDIA";
        case 0x8086: return "Intel";
        default: return std::nullopt;
    }
}

bool is_virtual_or_management_adapter(std::uint32_t vendor_id, std::optional<std::uint32_t> device_id) {
    if (std::find(adapter_vendor_ids.begin(), adapter_vendor_ids.end(), vendor_id) != adapter_vendor_ids.end())
        return true;
    return vendor_id == matrox_vendor_id && device_id &&
           std::find(matrox_g200_device_ids.begin(), matrox_g200_device_ids.end(), *device_id) !=
               matrox_g200_device_ids.end();
}

std::optional<std::uint32_t> parse_pci_id(std::string_view text) {
    while (starts_with(text, "0x")) text.remove_prefix(2);
    return parse_hex_uint32(text);
}

std::optional<std::uint32_t> parse_pci_vendor_id(std::string_view text) {
    return parse_pci_id(text);
}

}  // namespace voxtane
