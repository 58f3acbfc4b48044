/*
 * Tests the check_update and install_update commands made by update_commands_for over a
 * ReleaseSite, a local release server kept in a temporary tree, with an old program file as the
 * install target. Both commands must be async, but call runs them directly through command.run,
 * not through a dispatcher. The tests show the two commands sharing an update slot in AppState. A
 * check that finds a release fills the slot, a check that finds nothing empties it, and a failed
 * check leaves it as it was. A failed install leaves nothing to install.
 */
#include "app/update_commands.hpp"

#include <gtest/gtest.h>

#include "update/release_site.hpp"
#include "update/update_settings.hpp"

namespace voxtane::update {
namespace {

using test_support::Publication;
using test_support::ReleaseSite;
using test_support::Route;
using test_support::TempTree;

class UpdateCommands : public ::testing::Test {
protected:
    TempTree tree;
    ReleaseSite site{tree};
    // Mode 0755 keeps the file executable and not writable by group or others, so the first test
    // finds it installable.
    std::filesystem::path program = tree.file("app/voxtane-pc-check", "old program", std::filesystem::perms(0755));
    AppState state;
    BlockingWorker blocking;
    CommandContext context{state, [](const std::string&) { return std::optional<std::string>(); }, blocking};
    // Built once from the site's setup for this program. Tests that change the setup build their
    // own list and pass it to call.
    std::vector<Command> table = update_commands_for(site.setup(program));

    // Looks the name up in table, or in commands when given, and runs it with an empty argument
    // object. An unknown name records a failure and answers a server error, so the test can go on.
    Result<Json> call(std::string_view name, std::vector<Command>* commands = nullptr) {
        for (auto& command : commands ? *commands : table)
            if (command.name == name) {
                EXPECT_EQ(command.kind, CommandKind::async);
                return command.run(context, Json::object());
            }
        ADD_FAILURE() << "no command " << name;
        return fail(ErrorCode::server, "no command");
    }
    void expect_nothing_to_install() {
        EXPECT_EQ(call("install_update"), fail(ErrorCode::server, "No update to install"));
    }
};

// The notes come back unchanged, markup included. A release published without notes answers null.
// A replaceable program gets channel "self".
TEST_F(UpdateCommands, AnswerTheFoundReleaseWithItsNotesOrNull) {
    site.publish({.version = "0.2.0", .package = "new", .notes = "Faster <b>scans</b>"});
    EXPECT_EQ(call("check_update")->dump(),
              R"({"version":"0.2.0","notes":"Faster <b>scans</b>","installable":true,"channel":"self"})");
    site.publish({.version = "0.3.0", .package = "new"});
    EXPECT_EQ(call("check_update")->dump(), R"({"version":"0.3.0","notes":null,"installable":true,"channel":"self"})");
}

TEST_F(UpdateCommands, ACopyThatCannotReplaceItselfSaysWhetherTheSystemsUpdatesBringTheNextVersion) {
    site.publish({.version = "0.2.0", .package = "new"});
    // A file that others could change is never replaced; unlike a folder this
    // user may not write, that holds for root too.
    std::filesystem::permissions(program, std::filesystem::perms(0777));
    // The check still offers the release, but marks it not installable. The channel is
    // "repository" when any one of the three package manager files exists below system_root, else
    // "manual".
    auto setup = site.setup(program);
    setup.system_root = tree.path("system");
    struct {
        const char* name;
        const char* settings_file;  // written below the system root; none when empty
        const char* channel;
    } cases[] = {
        {"no repository set up", "", "manual"},
        {"APT reads the site's repository", "etc/apt/sources.list.d/voxtane.sources", "repository"},
        {"DNF reads it", "etc/yum.repos.d/voxtane.repo", "repository"},
        {"zypper reads it", "etc/zypp/repos.d/voxtane.repo", "repository"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The system folder is rebuilt for each case and a new command list is made, so only that
        // case's settings file exists. An empty settings_file starts with '\0', so nothing is
        // written for it.
        std::filesystem::remove_all(tree.path("system"));
        std::filesystem::create_directories(tree.path("system"));
        if (*c.settings_file) tree.file(std::string("system/") + c.settings_file, "Types: deb\n");
        auto commands = update_commands_for(setup);
        auto answer = call("check_update", &commands);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->at("installable"), false);
        EXPECT_EQ(answer->at("channel"), c.channel);
    }
}

TEST_F(UpdateCommands, InstallWithoutACheckHasNothingToInstall) {
    site.publish({.version = "0.2.0", .package = "new"});
    expect_nothing_to_install();
    EXPECT_EQ(site.package_downloads(), 0);
}

TEST_F(UpdateCommands, OneCheckAllowsOneInstallAttempt) {
    // Publishing first yields the signature of "new program". The second publication pairs that
    // signature with a package route that serves "new pr0gram", so the downloaded bytes do not
    // match the signature.
    const auto signature = site.publish({.version = "0.2.0", .package = "new program"});
    site.publish({.version = "0.2.0",
                  .package = "new program",
                  .signature = signature,
                  .package_route = Route::content("new pr0gram")});
    ASSERT_FALSE(call("check_update")->is_null());
    auto first = call("install_update");
    // The mismatch fails the install with the network code and leaves the program file as it was.
    // The check's release is used up, and the package was downloaded only once.
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().code, ErrorCode::network);
    EXPECT_NE(first.error().message.find("does not match"), std::string::npos) << first.error().message;
    EXPECT_EQ(test_support::read_file(program), "old program");
    expect_nothing_to_install();
    EXPECT_EQ(site.package_downloads(), 1);
}

TEST_F(UpdateCommands, ACheckThatFindsNothingEmptiesTheSlot) {
    site.publish({.version = "0.2.0", .package = "new"});
    ASSERT_FALSE(call("check_update")->is_null());
    // The check answers null for 0.1.1, and that empty finding also empties the slot.
    site.publish({.version = "0.1.1", .package = "same"});
    EXPECT_TRUE(call("check_update")->is_null());
    expect_nothing_to_install();
}

TEST_F(UpdateCommands, AFailedCheckKeepsTheEarlierFinding) {
    site.publish({.version = "0.2.0", .package = "new program"});
    ASSERT_FALSE(call("check_update")->is_null());
    // With the manifest answering 503, the check still answers null rather than an error, and the
    // slot keeps 0.2.0 from the earlier check.
    site.server.route("/manifest.json", Route::content("", 503));
    EXPECT_TRUE(call("check_update")->is_null());
    // The kept release installs; the stand-in restart then reports back.
    EXPECT_EQ(call("install_update"), fail(ErrorCode::network, "restart stands in for a test"));
    EXPECT_EQ(test_support::read_file(program), "new program");
    // The install replaced the file's contents, and the site's restart was asked to start exactly
    // that file.
    EXPECT_EQ(site.restarted, std::vector<std::filesystem::path>{program});
}

TEST_F(UpdateCommands, WithoutBuiltInSettingsCheckAnswersNullAndNothingInstalls) {
    // Runs only in a build whose update check is off.
    if (built_in_check_on) GTEST_SKIP() << "this build carries an update endpoint and key";
    auto built_in = update_commands();
    site.publish({.version = "0.2.0", .package = "new"});
    // The built-in list's check answers null without touching the slot. The slot is therefore
    // emptied by hand before the built-in install is tried.
    ASSERT_FALSE(call("check_update")->is_null());  // fills the slot through the test setup
    EXPECT_TRUE(call("check_update", &built_in)->is_null());
    // The switched-off check leaves the slot alone; it is not a finding.
    ASSERT_TRUE(state.update.with([](auto& slot) { return slot != nullptr; }));
    state.update.with([](auto& slot) { slot = nullptr; });
    EXPECT_EQ(call("install_update", &built_in), fail(ErrorCode::server, "No update to install"));
    // A single manifest request shows that the built-in commands never reached the server.
    EXPECT_EQ(site.server.hits("/manifest.json"), 1);
}

}  // namespace
}  // namespace voxtane::update
