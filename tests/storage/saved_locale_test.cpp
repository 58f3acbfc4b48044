/*
 * Checks that save_locale and read_saved_locale accept only "fr" and "en", exactly as written, and
 * keep them in a file only the user can reach under the state home. A relative XDG_STATE_HOME
 * falls back to HOME/.local/state. The fixture points HOME and XDG_STATE_HOME into a temporary
 * tree through an EnvGuard. Each case clears the state folder first, so no earlier save can be
 * read back.
 */
#include "storage/saved_locale.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/data_folder.hpp"
#include "support/env_guard.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

namespace fs = std::filesystem;
using test_support::EnvGuard;
using test_support::read_file;
using test_support::TempTree;

class SavedLocale : public ::testing::Test {
protected:
    SavedLocale() {
        env.set("HOME", tree.path("home").string());
        env.set("XDG_STATE_HOME", tree.path("state").string());
    }
    [[nodiscard]] fs::path file() const { return tree.path("state/com.voxtane.pccheck/locale"); }

    TempTree tree;
    EnvGuard env;
};

TEST_F(SavedLocale, KeepsOnlyThePagesLanguagesInAPrivateFile) {
    const struct {
        const char* locale;
        bool saved;
    } cases[] = {{"fr", true}, {"en", true}, {"de", false}, {"", false}, {"fr\n", false}, {"EN", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.locale)));
        fs::remove_all(tree.path("state"));
        EXPECT_EQ(save_locale(c.locale), c.saved);
        EXPECT_EQ(read_saved_locale(), c.saved ? std::optional<std::string>(c.locale) : std::nullopt);
        if (!c.saved) continue;
        EXPECT_EQ(read_file(file()), c.locale);
        // These are exact modes: neither group nor others get any access to the file or to the
        // folder holding it.
        EXPECT_EQ(fs::status(file()).permissions(), fs::perms(0600));
        EXPECT_EQ(fs::status(file().parent_path()).permissions(), fs::perms(0700));
    }
}

TEST_F(SavedLocale, ReadsBackNothingButOneOfThePagesLanguages) {
    const struct {
        const char* name;
        std::optional<std::string> content;
        std::optional<std::string> expected;
    } cases[] = {
        {"French", "fr", "fr"},
        {"with a line break", "fr\n", std::nullopt},
        {"another language", "de", std::nullopt},
        {"empty", "", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree.path("state"));
        if (c.content) tree.file("state/com.voxtane.pccheck/locale", *c.content);
        EXPECT_EQ(read_saved_locale(), c.expected);
    }
}

TEST_F(SavedLocale, FollowsTheStateHomeRulesAndTouchesNothingInTheDataFolder) {
    env.set("XDG_DATA_HOME", tree.path("data").string());
    // The relative state home is ignored in favour of HOME/.local/state. The checks below show
    // that nothing was created under the data home or relative to the working folder.
    env.set("XDG_STATE_HOME", "relative/state");
    ASSERT_TRUE(save_locale("fr"));
    EXPECT_EQ(read_file(tree.path("home/.local/state/com.voxtane.pccheck/locale")), "fr");
    EXPECT_FALSE(fs::exists(tree.path("data")));
    EXPECT_FALSE(fs::exists("relative"));
}

}  // namespace
}  // namespace voxtane
