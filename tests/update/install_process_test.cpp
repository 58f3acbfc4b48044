// Installs into a real running copy of the program, started as a child
// process (see update_probe.cpp).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update/release_site.hpp"
#include "update/restart.hpp"

namespace voxtane::update {
namespace {

using test_support::ReleaseSite;
using test_support::TempTree;

constexpr uid_t nobody = 65534;

// Splits text at each newline. A final newline adds no empty last line, and empty text gives no
// lines: "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class RunningProgram : public ::testing::Test {
protected:
    TempTree tree;
    ReleaseSite site{tree};
    std::filesystem::path program = tree.path("app/voxtane-pc-check");
    // The log is writable by all, so an old program running as another user can still append to
    // it.
    std::filesystem::path log = tree.file("probe.log", "", std::filesystem::perms(0666));
    const std::string package =
        "#!/bin/sh\n"
        "echo \"new version started with: $*\" >> \"$VOXTANE_UPDATE_PROBE_LOG\"\n"
        "if [ -e /proc/$$/fd/50 ]; then echo 'descriptor 50 was handed on' >> \"$VOXTANE_UPDATE_PROBE_LOG\"; fi\n";

    void SetUp() override {
        // Reachable by an unprivileged user: the folders open, the files root's.
        std::filesystem::permissions(tree.root(), std::filesystem::perms(0755));
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::permissions(program.parent_path(), std::filesystem::perms(0755));
        std::filesystem::permissions(log, std::filesystem::perms(0666));
        // /proc/self/exe names the executable of the current process, so the copy is the test
        // binary itself.
        std::filesystem::copy_file("/proc/self/exe", program);
        std::filesystem::permissions(program, std::filesystem::perms(0755));
        site.publish({.version = "0.2.0", .package = package});
    }

    // The probe reads the manifest address, the public key line and the log path from these
    // variables. Any extra ones a test passes come first.
    test_support::ProcessResult run_old_program(std::vector<std::string> extra_env = {}) {
        extra_env.push_back("VOXTANE_UPDATE_PROBE_MANIFEST=" + site.manifest_url());
        extra_env.push_back("VOXTANE_UPDATE_PROBE_KEY=" + site.key.public_line());
        extra_env.push_back("VOXTANE_UPDATE_PROBE_LOG=" + log.string());
        return test_support::run_process({program.string(), "--first", "two words"}, extra_env);
    }
};

TEST_F(RunningProgram, IsReplacedWhileItRunsAndTheNewVersionStartsWithTheSameArguments) {
    auto run = run_old_program();
    EXPECT_EQ(run.exit_status, 0) << run.output;
    // The order of the log lines is checked too. The check result comes first, then the old
    // program reports it is still running, and only then does the new version log its arguments.
    EXPECT_EQ(lines_of(test_support::read_file(log)),
              (std::vector<std::string>{
                  R"(check_update: {"version":"0.2.0","notes":null,"installable":true,"channel":"self"})",
                  "old program still running", "new version started with: --first two words"}));
    EXPECT_EQ(test_support::read_file(program), package);
    // After the swap, only the program file remains in its folder, so nothing from the download is
    // left behind.
    EXPECT_EQ(test_support::folder_listing(program.parent_path()), std::vector<std::string>{"voxtane-pc-check"});
}

TEST_F(RunningProgram, InAFolderItCannotWriteFailsBeforeDownloading) {
    // Root may write anywhere, so the old program gives up root first; a
    // non-root run of the tests gets a read-only folder instead.
    std::vector<std::string> env;
    // Under root, the probe is given the unprivileged user's id through the environment. Otherwise
    // the folder is made read-only.
    if (geteuid() == 0)
        env.push_back("VOXTANE_UPDATE_PROBE_UID=" + std::to_string(nobody));
    else
        std::filesystem::permissions(program.parent_path(), std::filesystem::perms(0555));
    const auto before = test_support::read_file(program);
    const auto listing = test_support::folder_listing(program.parent_path());

    auto run = run_old_program(env);
    // The expected exit status is 3, and the log shows why.
    EXPECT_EQ(run.exit_status, 3) << run.output;
    auto logged = lines_of(test_support::read_file(log));
    ASSERT_EQ(logged.size(), 2u) << test_support::read_file(log);
    // The check already knew: the page offers no install to this copy.
    EXPECT_EQ(logged[0], R"(check_update: {"version":"0.2.0","notes":null,"installable":false,"channel":"manual"})");
    EXPECT_TRUE(logged[1].starts_with(
        R"(install_update failed: {"code":"network","message":"Cannot write to the program's folder )"))
        << logged[1];
    EXPECT_NE(logged[1].find("Permission denied"), std::string::npos) << logged[1];
    // No package download happened, so the refusal came before the download started.
    EXPECT_EQ(site.package_downloads(), 0);
    EXPECT_EQ(test_support::read_file(program), before);
    EXPECT_EQ(test_support::folder_listing(program.parent_path()), listing);
}

// The file has no execute bit. restart_program must return text naming the reason rather than
// leave the process.
TEST(Restart, ThatCannotStartAnswersTheReasonAndReturns) {
    TempTree tree;
    auto not_executable = tree.file("voxtane-pc-check", "#!/bin/sh\n", std::filesystem::perms(0644));
    auto answer = restart_program(not_executable);
    EXPECT_NE(answer.find("could not restart: Permission denied"), std::string::npos) << answer;
}

}  // namespace
}  // namespace voxtane::update
