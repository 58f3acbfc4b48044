#include "update/own_executable.hpp"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

namespace voxtane::update {

namespace {

// Type 2 AppImages carry "AI" and the type byte 2 at offset 8 of their ELF header.
bool has_appimage_magic(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char header[11] = {};
    if (!in.read(header, sizeof header)) return false;
    return header[8] == 'A' && header[9] == 'I' && header[10] == 2;
}

bool is_inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    auto [folder_end, file_at] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return folder_end == folder.end() && file_at != file.end();
}

}  // namespace

std::filesystem::path choose_program_file(const std::filesystem::path& running, const char* appimage,
                                          const char* appdir) {
    // APPIMAGE comes from the environment, which anyone starting us can set;
    // it is believed only when we really run from that AppImage's mount and it
    // names an AppImage file. Otherwise the running file is the program.
    if (!appimage || !appdir) return running;
    std::error_code error;
    std::filesystem::path image(appimage);
    if (!image.is_absolute()) return running;
    auto image_real = std::filesystem::canonical(image, error);
    if (error || !std::filesystem::is_regular_file(image_real, error) || !has_appimage_magic(image_real))
        return running;
    auto mount = std::filesystem::canonical(appdir, error);
    if (error || !is_inside(running, mount)) return running;
    return image_real;
}

std::expected<std::filesystem::path, std::string> own_executable() {
    static std::once_flag once;
    static std::optional<std::filesystem::path> resolved;
    static std::string failure;
    std::call_once(once, [] {
        std::error_code error;
        auto running = std::filesystem::canonical("/proc/self/exe", error);
        if (error) {
            failure = "Cannot find the program's own file: " + error.message();
            return;
        }
        resolved = choose_program_file(running, std::getenv("APPIMAGE"), std::getenv("APPDIR"));
    });
    if (!resolved) return std::unexpected(failure);
    return *resolved;
}

}  // namespace voxtane::update
