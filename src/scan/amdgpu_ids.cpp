/*
 * Finds AMD product names in libdrm's amdgpu.ids list. read_amdgpu_ids tries each path from
 * amdgpu_ids_paths in order, each built with env.file so it lies below the scan's root, and
 * answers the first one that reads within max_amdgpu_ids_bytes; amdgpu_ids_name then looks in that
 * text for a card's device and revision.
 */
#include "scan/amdgpu_ids.hpp"

#include "scan/name_text.hpp"
#include "scan/read_trimmed.hpp"
#include "scan/text_parsing.hpp"

namespace voxtane {

using namespace scan_text;

namespace {

constexpr std::string_view system_ids_file = "/usr/share/libdrm/amdgpu.ids";
constexpr std::string_view ids_file_in_data_dir = "libdrm/amdgpu.ids";
// What the freedesktop base directory rules use when XDG_DATA_DIRS is unset or empty.
constexpr std::string_view fallback_data_dirs = "/usr/local/share:/usr/share";

}  // namespace

std::optional<std::string> amdgpu_ids_name(std::string_view ids_text, std::uint32_t device_id, std::uint32_t revision) {
    for (std::string_view line : split_lines(ids_text)) {
        if (trim(line).starts_with('#')) continue;
        auto first_comma = line.find(',');
        if (first_comma == std::string_view::npos) continue;  // the version line, a blank line
        auto rest = line.substr(first_comma + 1);
        auto second_comma = rest.find(',');
        if (second_comma == std::string_view::npos) continue;
        // An id that does not parse gives an empty optional, which compares unequal to any number,
        // so that line is skipped.
        if (parse_hex_uint32(trim(line.substr(0, first_comma))) != device_id) continue;
        if (parse_hex_uint32(trim(rest.substr(0, second_comma))) != revision) continue;
        const std::string name = without_control_characters(rest.substr(second_comma + 1));
        // A name left blank once control characters are gone does not end the search; a later line
        // with the same ids may still answer.
        if (trim(name).empty()) continue;
        return std::string(trim(name));
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> amdgpu_ids_paths(const ScanEnv& env) {
    std::vector<std::filesystem::path> paths{env.file(system_ids_file)};
    // With "/opt/share::data" only "/opt/share" gets a path, because the empty piece and the
    // relative piece are both skipped; a trailing colon likewise adds nothing.
    std::string_view dirs = env.data_dirs.empty() ? fallback_data_dirs : std::string_view(env.data_dirs);
    while (true) {
        auto end = dirs.find(':');
        auto dir = dirs.substr(0, end);
        // Folders in XDG_DATA_DIRS are absolute; a relative one is not a folder of this machine's data.
        if (dir.starts_with('/')) paths.push_back(env.file(dir) / ids_file_in_data_dir);
        if (end == std::string_view::npos) break;
        dirs.remove_prefix(end + 1);
    }
    return paths;
}

std::optional<std::string> read_amdgpu_ids(const ScanEnv& env) {
    for (const auto& path : amdgpu_ids_paths(env))
        if (auto text = read_text(path, max_amdgpu_ids_bytes)) return text;
    return std::nullopt;
}

}  // namespace voxtane
