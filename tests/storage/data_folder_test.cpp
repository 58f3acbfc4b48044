#include "storage/data_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/env_guard.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

using test_support::EnvGuard;

TEST(DataFolder, UsesAnAbsoluteXdgDataHomeElseTheHomeFolder) {
    struct {
        const char* name;
        std::optional<std::string> xdg, home;
        std::string expected;
    } cases[] = {
        {"absolute xdg", "/data/xdg", "/home/ann", "/data/xdg/com.voxtane.pccheck"},
        {"relative xdg ignored", "data/xdg", "/home/ann", "/home/ann/.local/share/com.voxtane.pccheck"},
        {"empty xdg ignored", "", "/home/ann", "/home/ann/.local/share/com.voxtane.pccheck"},
        {"no xdg", std::nullopt, "/home/ann", "/home/ann/.local/share/com.voxtane.pccheck"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard env;
        if (c.xdg)
            env.set("XDG_DATA_HOME", *c.xdg);
        else
            env.unset("XDG_DATA_HOME");
        if (c.home)
            env.set("HOME", *c.home);
        else
            env.unset("HOME");
        EXPECT_EQ(app_data_folder(), std::filesystem::path(c.expected));
    }
}

TEST(DataFolder, FallsBackToThePasswordDatabaseWhenHomeIsUnsetOrEmpty) {
    EnvGuard env;
    env.unset("XDG_DATA_HOME").set("HOME", "");
    auto folder = app_data_folder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->is_absolute());
    EXPECT_EQ(folder->filename(), "com.voxtane.pccheck");
    EXPECT_EQ(folder->parent_path().filename(), "share");
}

TEST(TokenFolder, InitCreatesTheFolderAndRemembersIt) {
    test_support::TempTree tree;
    EnvGuard env;
    env.set("XDG_DATA_HOME", tree.path("nested/data").string());
    set_token_folder(std::nullopt);
    const mode_t old_mask = umask(0);
    init_token_folder();
    umask(old_mask);
    auto expected = tree.path("nested/data/com.voxtane.pccheck");
    EXPECT_EQ(token_folder(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    // Private whatever the umask, and so is every folder it had to create.
    for (const auto& created : {tree.path("nested"), tree.path("nested/data"), expected})
        EXPECT_EQ(std::filesystem::status(created).permissions(), static_cast<std::filesystem::perms>(0700)) << created;
    set_token_folder(std::nullopt);
}

TEST(TokenFolder, AFolderThatCannotBeCreatedIsStillRememberedAndNothingFails) {
    test_support::TempTree tree;
    auto blocker = tree.file("plain-file", "not a folder");
    EnvGuard env;
    env.set("XDG_DATA_HOME", blocker.string());
    set_token_folder(std::nullopt);
    EXPECT_NO_THROW(init_token_folder());
    EXPECT_EQ(token_folder(), blocker / "com.voxtane.pccheck");
    set_token_folder(std::nullopt);
}

}  // namespace
}  // namespace voxtane
