#include "update/own_executable.hpp"

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace voxtane::update {
namespace {

using test_support::TempTree;

TEST(OwnExecutable, IsTheRealPathOfTheRunningProgram) {
    auto found = own_executable();
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, std::filesystem::canonical("/proc/self/exe"));
}

TEST(OwnExecutable, BelievesAppImageOnlyWhenRunningFromItsMount) {
    TempTree tree;
    const std::string appimage_header = std::string(
                                            "\x7f"
                                            "ELF\x02\x01\x01\x00",
                                            8) +
                                        "AI\x02" + "rest";
    auto image = tree.file("Voxtane.AppImage", appimage_header);
    auto plain_file = tree.file("plain-elf", std::string("\x7f"
                                                         "ELF\x02\x01\x01\x00",
                                                         8) +
                                                 "xxxrest");
    auto mount = tree.path("mount");
    auto inside = tree.file("mount/usr/bin/voxtane-pc-check", "elf");
    auto outside = tree.file("elsewhere/voxtane-pc-check", "elf");
    const auto image_text = image.string(), mount_text = mount.string(), plain_text = plain_file.string();

    struct Case {
        const char* name;
        std::filesystem::path running;
        const char* appimage;
        const char* appdir;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"no AppImage", outside, nullptr, nullptr, outside},
        {"running inside its mount", inside, image_text.c_str(), mount_text.c_str(), image},
        {"running from elsewhere", outside, image_text.c_str(), mount_text.c_str(), outside},
        {"no mount named", inside, image_text.c_str(), nullptr, inside},
        {"relative AppImage path", inside, "Voxtane.AppImage", mount_text.c_str(), inside},
        {"AppImage missing", inside, "/nonexistent/Voxtane.AppImage", mount_text.c_str(), inside},
        {"not an AppImage file", inside, plain_text.c_str(), mount_text.c_str(), inside},
        {"the mount itself", mount, image_text.c_str(), mount_text.c_str(), mount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_program_file(c.running, c.appimage, c.appdir), c.expected);
    }
}

}  // namespace
}  // namespace voxtane::update
