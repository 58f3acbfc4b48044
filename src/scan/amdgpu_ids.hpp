#pragma once
// AMD's product names by kernel ids, from libdrm's amdgpu.ids: the list the
// AMD OpenGL driver takes its renderer names from.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_env.hpp"

namespace voxtane {

// The name of the first line of `ids_text` whose device and revision are the
// given ones. Lines are "DEVICE,<TAB>REVISION,<TAB>NAME" in hexadecimal of
// either case; comments, the version line and lines of another shape count
// as no line.
[[nodiscard]] std::optional<std::string> amdgpu_ids_name(std::string_view ids_text, std::uint32_t device_id,
                                                         std::uint32_t revision);

// Where the file is looked for, in order, below the scan's root:
// /usr/share/libdrm/amdgpu.ids, then libdrm/amdgpu.ids in each data folder of
// `data_dirs` (the XDG_DATA_DIRS form: absolute folders separated by ":";
// empty means the default "/usr/local/share:/usr/share").
[[nodiscard]] std::vector<std::filesystem::path> amdgpu_ids_paths(const ScanEnv& env);

// The text of the first of those files that can be read.
[[nodiscard]] std::optional<std::string> read_amdgpu_ids(const ScanEnv& env);

}  // namespace voxtane
