/*
 * Tests checking for an update and installing it against a local ReleaseSite, whose key signs each
 * published release. A good install must replace the program with the exact package, keep its
 * mode, leave no other files and ask for one restart. Any package or signature that is not the
 * signed release for this app, version and platform must leave the program and its folder
 * untouched. Folders or files another user could change are refused before any download. So is a
 * program path that is not a regular file. A later check or install removes only leftovers whose
 * names match its own download pattern, and skips folders, links and locked files.
 */
#include "update/install.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>

#include "common/unique_fd.hpp"
#include "update/release_binding.hpp"
#include "update/release_site.hpp"

namespace voxtane::update {
namespace {

using test_support::MinisignKey;
using test_support::Publication;
using test_support::read_file;
using test_support::ReleaseSite;
using test_support::Route;
using test_support::Serve;
using test_support::SignatureForm;
using test_support::TempTree;

// The current program is a short script at 0755. Tests compare the file's content with it to prove
// nothing was replaced.
constexpr const char* installed_program = "#!/bin/sh\necho 0.1.1\n";
// The channel and signing time of a release signed now, for comments written out by hand.
const std::string fresh_fields = "\tchannel:stable\tsigned:" + std::to_string(std::time(nullptr));

class Install : public ::testing::Test {
protected:
    TempTree tree;
    ReleaseSite site{tree};
    std::filesystem::path program = tree.file("app/voxtane-pc-check", installed_program, std::filesystem::perms(0755));
    // The package is over 70,000 bytes, and its first line differs from the installed program's.
    std::string package = std::string("#!/bin/sh\necho 0.2.0\n") + std::string(70'000, '#') + "\n";

    // A folder only its owner may write, whatever the umask: anything looser is refused.
    void SetUp() override { std::filesystem::permissions(program.parent_path(), std::filesystem::perms(0755)); }

    // Checks, then installs what the check found; answers the install's text.
    std::string check_and_install() {
        // The check's result wraps an optional. An error becomes "check failed: " followed by the
        // reason, and an empty optional becomes "check found nothing". Only a found release
        // reaches install_and_restart.
        auto setup = site.setup(program);
        auto found = check_for_update(setup);
        if (!found) return "check failed: " + found.error();
        if (!*found) return "check found nothing";
        return install_and_restart(setup, **found);
    }

    // The key lives in the tree's other-key path, not in the site's key. A signature it makes over
    // the same bytes must then fail as signed by another key.
    std::string sign_elsewhere(const std::string& content, const std::string& comment) {
        MinisignKey key(tree.path("other-key"));
        return key.sign(tree.file("elsewhere/package", content), comment);
    }
};

// The expected text is what install_and_restart answers under this site's setup. The restart list
// holds the program path exactly once.
TEST_F(Install, ReplacesTheProgramFileWithTheVerifiedPackageAndRestartsIt) {
    site.publish({.version = "0.2.0", .package = package});
    EXPECT_EQ(check_and_install(), "restart stands in for a test");
    EXPECT_EQ(read_file(program), package);
    EXPECT_EQ(std::filesystem::status(program).permissions(), std::filesystem::perms(0755));
    EXPECT_EQ(test_support::folder_listing(program.parent_path()), std::vector<std::string>{"voxtane-pc-check"});
    EXPECT_EQ(site.restarted, std::vector<std::filesystem::path>{program});
}

TEST_F(Install, RefusesEveryPackageThatIsNotExactlyTheSignedRelease) {
    // One byte in the middle is changed, so the size is kept and only the signature check can
    // notice.
    auto tampered = package;
    tampered[package.size() / 2] = 'X';
    const auto our_signature = site.publish({.version = "0.2.0", .package = package});
    auto older_release = std::string("#!/bin/sh\necho 0.1.5\n");
    // The older package is signed with the site's real key and its own 0.1.5 comment. The
    // signature is valid, and only the version bound into it shows it as an older release when
    // published as 0.3.0.
    auto older_signature = site.key.sign(tree.file("old/package", older_release), release_trusted_comment("0.1.5"));
    auto garbled = our_signature;
    // One character on the signature's second line is replaced, so the signature no longer parses.
    garbled[garbled.find('\n') + 5] = '*';
    // A plain-http address that reaches the same server by host name. The check at the end of the
    // test proves the redirect to it was never followed.
    const std::string by_name = "http://localhost:" + std::to_string(site.server.port()) + "/by-name";
    site.server.route("/by-name", Route::content(package));

    struct Case {
        const char* name;
        Publication publication;
        const char* reason;  // a piece of the text the user is shown
    };
    // Each case pairs a publication with a piece of the refusal text. Size mismatches are made by
    // announcing 10 bytes more or 1 byte less than the package holds.
    const Case cases[] = {
        {"tampered package",
         {.version = "0.2.0",
          .package = package,
          .signature = our_signature,
          .package_route = Route::content(tampered)},
         "does not match"},
        {"signed by another key",
         {.version = "0.2.0",
          .package = package,
          .signature = sign_elsewhere(package, release_trusted_comment("0.2.0"))},
         "another key"},
        {"signed as another version",
         {.version = "0.2.0", .package = package, .signed_comment = release_trusted_comment("0.2.1")},
         "version"},
        {"older release replayed as newer",
         {.version = "0.3.0", .package = older_release, .signature = older_signature},
         "version 0.1.5"},
        {"signed for another platform",
         {.version = "0.2.0",
          .package = package,
          .signed_comment = "app:com.voxtane.pccheck\tversion:0.2.0\tplatform:linux-aarch64" + fresh_fields},
         "platform"},
        {"signed for another app",
         {.version = "0.2.0",
          .package = package,
          .signed_comment = "app:com.example.other\tversion:0.2.0\tplatform:linux-x86_64" + fresh_fields},
         "app"},
        {"version named twice",
         {.version = "0.2.0",
          .package = package,
          .signed_comment = release_trusted_comment("0.2.0") + "\tversion:0.2.0"},
         "exactly once"},
        {"no binding at all",
         {.version = "0.2.0", .package = package, .signed_comment = "timestamp:1\tfile:x" + fresh_fields},
         "exactly once"},
        {"legacy signature",
         {.version = "0.2.0",
          .package = package,
          .signature = site.key.sign(tree.file("legacy/package", package), release_trusted_comment("0.2.0"),
                                     SignatureForm::legacy)},
         "legacy"},
        {"garbled signature", {.version = "0.2.0", .package = package, .signature = garbled}, "malformed"},
        {"shorter than announced", {.version = "0.2.0", .package = package, .size = package.size() + 10}, "incomplete"},
        {"longer than announced", {.version = "0.2.0", .package = package, .size = package.size() - 1}, "more than"},
        {"endless body",
         {.version = "0.2.0", .package = package, .package_route = Route::behaving(Serve::endless)},
         "more than"},
        {"dropped connection",
         {.version = "0.2.0", .package = package, .package_route = Route::behaving(Serve::dropped, package)},
         "download"},
        {"stalled server",
         {.version = "0.2.0", .package = package, .package_route = Route::behaving(Serve::stalled)},
         "download"},
        {"redirect to plain http by name",
         {.version = "0.2.0", .package = package, .package_route = Route::redirect(by_name)},
         "non-https"},
        {"package not found",
         {.version = "0.2.0", .package = package, .package_route = Route::content("", 404)},
         "404"},
    };
    // The listing is taken once, and every case must leave the folder exactly as it was, with no
    // partial download.
    const auto listing = test_support::folder_listing(program.parent_path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each publication replaces the previous one on the site, so the cases do not depend on
        // each other.
        site.publish(c.publication);
        auto outcome = check_and_install();
        EXPECT_NE(outcome.find(c.reason), std::string::npos) << outcome;
        EXPECT_EQ(read_file(program), installed_program);
        EXPECT_EQ(test_support::folder_listing(program.parent_path()), listing);
        EXPECT_TRUE(site.restarted.empty());
    }
    EXPECT_EQ(site.server.hits("/by-name"), 0);
}

// Refused cases must name the part that is too open, and no download may happen. Sticky folders
// are accepted, because there only a file's owner may rename or remove it.
TEST_F(Install, RefusesBeforeDownloadingWhenAnotherUserCouldSwapTheVerifiedFile) {
    // Root could hand the folder or the file to another user; without root
    // only the mode rows can be staged.
    constexpr uid_t nobody = 65534;
    // Only root can chown to another user, so the ownership cases are skipped without it.
    const bool can_give_away = geteuid() == 0;
    const auto folder = program.parent_path();
    site.publish({.version = "0.2.0", .package = package});

    // The folder above the program's, which holds it.
    const auto above = folder.parent_path();
    // The mode of the folder above is saved so it can be restored after the loop, which changes it
    // in every case.
    struct stat above_status {};
    ASSERT_EQ(stat(above.c_str(), &above_status), 0);

    struct Case {
        const char* name;
        int folder_mode, file_mode;
        bool folder_elsewhere, file_elsewhere;  // owned by another user
        const char* refused;                    // what the text names, or nullptr when it installs
        // By default the folder above is owner-only, so only the cases that set it test it.
        int above_mode = 0700;
    };
    const Case cases[] = {
        {"folder writable by everyone", 0777, 0755, false, false, "The program's folder "},
        {"folder writable by its group", 0775, 0755, false, false, "The program's folder "},
        {"file writable by others", 0755, 0757, false, false, "The program's file "},
        {"file writable by its group", 0755, 0775, false, false, "The program's file "},
        {"folder of another user", 0755, 0755, true, false, "The program's folder "},
        {"file of another user", 0755, 0755, false, true, "The program's file "},
        // Only a file's owner may rename or remove it in a sticky folder.
        {"sticky folder writable by everyone", 01777, 0755, false, false, nullptr},
        // Whoever may rename the program's folder may put their own in its place.
        {"folder above writable by everyone", 0755, 0755, false, false, "The folder above the program's ", 0777},
        {"folder above writable by its group", 0755, 0755, false, false, "The folder above the program's ", 0770},
        {"sticky folder above writable by everyone", 0755, 0755, false, false, nullptr, 01777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.folder_elsewhere || c.file_elsewhere) && !can_give_away) {
            std::cout << "not root: cannot give the folder or file to another user for \"" << c.name << "\"\n";
            continue;
        }
        // The program is rewritten in every case, because a previous accepted case replaced it
        // with the package. This also sets the file mode the case needs.
        tree.file("app/voxtane-pc-check", installed_program, std::filesystem::perms(c.file_mode));
        // Ownership is reset in every case, so a case owned by another user does not carry over
        // into the next one.
        ASSERT_EQ(chown(folder.c_str(), c.folder_elsewhere ? nobody : geteuid(), getegid()), 0);
        ASSERT_EQ(chown(program.c_str(), c.file_elsewhere ? nobody : geteuid(), getegid()), 0);
        // chmod, not std::filesystem: the sticky bit must survive as given.
        ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(c.folder_mode)), 0);
        ASSERT_EQ(chmod(above.c_str(), static_cast<mode_t>(c.above_mode)), 0);
        const int downloads_before = site.package_downloads();
        site.restarted.clear();

        // Asked before any install, the answer is the install's own, in its words.
        const auto replaceable = check_program_replaceable(program);
        auto outcome = check_and_install();
        EXPECT_EQ(replaceable.has_value(), c.refused == nullptr);
        if (!replaceable) {
            EXPECT_EQ(replaceable.error(), outcome);
        }
        if (c.refused) {
            EXPECT_TRUE(outcome.starts_with(c.refused)) << outcome;
            EXPECT_NE(outcome.find("can be changed by another user"), std::string::npos) << outcome;
            EXPECT_EQ(site.package_downloads(), downloads_before);
            EXPECT_EQ(read_file(program), installed_program);
            EXPECT_TRUE(site.restarted.empty());
        } else {
            EXPECT_EQ(outcome, "restart stands in for a test");
            EXPECT_EQ(read_file(program), package);
        }
        EXPECT_EQ(test_support::folder_listing(folder), std::vector<std::string>{"voxtane-pc-check"});
    }
    // Puts back the permission bits the folder above had before the loop.
    ASSERT_EQ(chmod(above.c_str(), above_status.st_mode & 07777), 0);
}

TEST_F(Install, RefusesAProgramPathThatIsNotARegularFile) {
    site.publish({.version = "0.2.0", .package = package});
    std::filesystem::create_directories(tree.path("app/folder"));
    // The program path now names a folder. The install must reject it before any download.
    program = tree.path("app/folder");
    EXPECT_NE(check_and_install().find("not a regular file"), std::string::npos);
    EXPECT_EQ(site.package_downloads(), 0);
}

// A leftover is exactly ".voxtane-update-" followed by 16 lowercase hex digits. The other files
// differ by letter case, by length, by a suffix or prefix, or by a non-hex character, and must all
// stay. A folder, a symlink and a file locked by a running download also keep the pattern's name
// and must survive.
TEST_F(Install, TheNextCheckOrInstallRemovesOnlyTheLeftoversOfItsOwnDownloads) {
    namespace fs = std::filesystem;
    site.publish({.version = "0.2.0", .package = package});
    const auto folder = program.parent_path();
    const auto elsewhere = tree.file("elsewhere/target", "someone's file");
    const std::vector<std::string> leftovers = {".voxtane-update-0123456789abcdef", ".voxtane-update-fedcba9876543210"};
    const std::vector<std::string> other_files = {
        ".voxtane-update-0123456789ABCDEF",  ".voxtane-update-0123456789abcde",
        ".voxtane-update-0123456789abcdef0", ".voxtane-update-0123456789abcdef.part",
        "voxtane-update-0123456789abcdef",   ".voxtane-update-",
        "x.voxtane-update-0123456789abcdef", ".voxtane-update-0123456789abcdeg",
    };
    const std::string a_folder = ".voxtane-update-1111111111111111";
    const std::string a_link = ".voxtane-update-2222222222222222";
    // Another download, still running: it holds its file locked.
    const std::string in_progress = ".voxtane-update-3333333333333333";

    enum class Next { check, install };
    // The same setup runs once before a check and once before an install, so both paths must clean
    // up in the same way.
    for (Next next : {Next::check, Next::install}) {
        SCOPED_TRACE(next == Next::check ? "next check" : "next install");
        // The leftovers are recreated each round, because the round before removed them.
        for (const auto& name : leftovers) tree.file("app/" + name, std::string(4096, 'p'));
        for (const auto& name : other_files) tree.file("app/" + name, "not ours");
        fs::create_directories(folder / a_folder);
        // The link survives the first round, so it is created only when missing.
        if (!fs::is_symlink(folder / a_link)) fs::create_symlink(elsewhere, folder / a_link);
        const auto running = tree.file("app/" + in_progress, "half a download");
        // The exclusive lock is held through the whole call, and the descriptor closes at the end
        // of the iteration.
        UniqueFd held(::open(running.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(held);
        ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);

        if (next == Next::check) {
            auto found = check_for_update(site.setup(program));
            ASSERT_TRUE(found) << found.error();
        } else {
            EXPECT_EQ(check_and_install(), "restart stands in for a test");
        }

        // The expected listing is every name that must survive, plus the program itself, sorted.
        std::vector<std::string> expected = other_files;
        expected.insert(expected.end(), {a_folder, a_link, in_progress, "voxtane-pc-check"});
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(test_support::folder_listing(folder), expected);
        // The link's target keeps its text, so cleanup neither followed nor wrote through the
        // link.
        EXPECT_EQ(read_file(elsewhere), "someone's file");
    }
}

}  // namespace
}  // namespace voxtane::update
