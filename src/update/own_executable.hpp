#pragma once
// Which file is "this program" on disk: the file an update replaces and the
// restart starts.

#include <expected>
#include <filesystem>
#include <string>

namespace voxtane::update {

// The real path of the running executable; the AppImage file named by
// APPIMAGE instead when the program runs from inside that AppImage's mount.
// Resolved once per process and remembered, so that a later replacement of
// the file does not change the answer.
[[nodiscard]] std::expected<std::filesystem::path, std::string> own_executable();

// The same rule on given facts, for tests: `running` is the real path of the
// running executable, `appimage` and `appdir` the two AppImage variables if set.
[[nodiscard]] std::filesystem::path choose_program_file(const std::filesystem::path& running, const char* appimage,
                                                        const char* appdir);

}  // namespace voxtane::update
