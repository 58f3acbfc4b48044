#pragma once
// Starting the installed version in place of the running one.

#include <expected>
#include <filesystem>
#include <string>

namespace voxtane::update {

// Replaces the running process with `program_file` (the file on disk, which an
// install has just replaced, never the old image still in memory), with the
// same arguments and environment and no descriptors but the standard three.
// Every child of the process (the web view's helpers, a tool still running) is
// ended and reaped first. Returns only when the exec fails, with the reason;
// the process then goes on, its window without its page.
[[nodiscard]] std::string restart_program(const std::filesystem::path& program_file);

}  // namespace voxtane::update
