#include "storage/data_folder.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "common/app_identity.hpp"

namespace voxtane {

namespace {

std::optional<std::filesystem::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::shared_mutex token_folder_mutex;
std::optional<std::filesystem::path> token_folder_value;

}  // namespace

std::optional<std::filesystem::path> app_data_folder() {
    std::filesystem::path data_home;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        data_home = xdg;
    } else if (auto home = home_folder()) {
        data_home = *home / ".local/share";
    } else {
        return std::nullopt;
    }
    return data_home / application_id;
}

std::optional<std::filesystem::path> token_folder() {
    std::shared_lock hold(token_folder_mutex);
    return token_folder_value;
}

void set_token_folder(std::optional<std::filesystem::path> folder) {
    std::unique_lock hold(token_folder_mutex);
    token_folder_value = std::move(folder);
}

void init_token_folder() {
    auto folder = app_data_folder();
    if (!folder) return;
    std::error_code ignored;
    std::filesystem::create_directories(*folder, ignored);
    set_token_folder(*folder);
}

}  // namespace voxtane
