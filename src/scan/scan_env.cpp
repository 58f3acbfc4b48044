#include "scan/scan_env.hpp"

#include <cstdlib>

namespace voxtane {

std::string data_dirs_from_environment() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    return dirs ? dirs : "";
}

std::optional<std::string> run_tool_limited(std::string_view program, const std::vector<std::string>& arguments,
                                            std::string_view search_path) {
    return run_tool(program, arguments, search_path, tool_time_limit);
}

std::filesystem::path ScanEnv::file(std::string_view absolute) const {
    while (!absolute.empty() && absolute.front() == '/') absolute.remove_prefix(1);
    return root / absolute;
}

std::optional<std::string> ScanEnv::run(std::string_view program, const std::vector<std::string>& arguments) const {
    return tool_runner(program, arguments, search_path);
}

}  // namespace voxtane
