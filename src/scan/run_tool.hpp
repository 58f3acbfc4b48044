#pragma once
// Runs one external probing tool under a time limit and hands back its output.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxtane {

// No scan may hang on a tool: each one gets this long, then it is killed.
inline constexpr std::chrono::milliseconds tool_time_limit{3000};

// Whether a tool gets the display servers of the program's environment
// (DISPLAY, WAYLAND_DISPLAY). A tool that can use a display without needing
// one, and that gives up whole when it cannot reach it, goes without.
enum class ToolDisplay { inherited, withheld };

// The directories of PATH, or the C library's default when PATH is unset.
[[nodiscard]] std::string default_search_path();

// Looks `program` up in the directories of `search_path` (empty entries mean
// the working directory, as the shell's lookup does). Nothing when no
// executable regular file of that name is found.
[[nodiscard]] std::optional<std::string> find_program(std::string_view program, std::string_view search_path);

// Starts `program` with `arguments`, standard input and standard error on the
// null device and standard output on a pipe, in a process group of its own,
// with no other descriptor inherited and the program's environment (less the
// display servers when `display` withholds them). Answers its whole standard output, or
// nothing when the tool is missing, fails to start, exits other than with
// status 0, prints only white space or text that is not UTF-8, or outlives
// `time_limit` (then the tool and its whole group are killed, even when the
// tool has left its group). Returns within `time_limit` and a short margin,
// whatever the tool does. Whatever the outcome, the tool is reaped (one stuck
// in the kernel past the margin by a thread of its own, once it ends) and
// nothing else it started in its group is left running.
[[nodiscard]] std::optional<std::string> run_tool(std::string_view program, const std::vector<std::string>& arguments,
                                                  std::string_view search_path,
                                                  std::chrono::milliseconds time_limit = tool_time_limit,
                                                  ToolDisplay display = ToolDisplay::inherited);

}  // namespace voxtane
