// Lets a copy of this test program act as the old version of the application
// for the install tests: started with VOXTANE_UPDATE_PROBE_MANIFEST set, it
// runs check_update and install_update against that manifest with the real
// program-file lookup and the real restart, logs what happens and never
// reaches the tests. Without the variable it does nothing.

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/update_commands.hpp"
#include "update/release_site.hpp"
#include "update/restart.hpp"

namespace voxtane::update {
namespace {

void log_line(const std::string& line) {
    int fd = open(std::getenv("VOXTANE_UPDATE_PROBE_LOG"), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::string text = line + "\n";
    [[maybe_unused]] auto written = write(fd, text.data(), text.size());
    close(fd);
}

void drop_privileges(const char* uid_text) {
    auto id = static_cast<uid_t>(std::atoi(uid_text));
    if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0 || setuid(0) == 0) {
        log_line("cannot drop privileges");
        std::_Exit(2);
    }
}

int run_as_update_probe() {
    const char* manifest = std::getenv("VOXTANE_UPDATE_PROBE_MANIFEST");
    if (!manifest) return 0;
    if (const char* uid = std::getenv("VOXTANE_UPDATE_PROBE_UID")) drop_privileges(uid);

    UpdateSetup setup = built_in_setup();
    setup.check_on = true;
    setup.endpoint = manifest;
    setup.public_key = std::getenv("VOXTANE_UPDATE_PROBE_KEY");
    setup.running_version = "0.1.1";
    setup.limits = test_support::short_limits();
    setup.restart = [](const std::filesystem::path& file) {
        log_line("old program still running");
        // An open descriptor without close-on-exec: the restart must not hand it on.
        int fd = open(std::getenv("VOXTANE_UPDATE_PROBE_LOG"), O_WRONLY | O_APPEND);
        dup2(fd, 50);
        return restart_program(file);
    };

    AppState state;
    BlockingWorker blocking;
    CommandContext context{state, [](const std::string&) { return std::optional<std::string>(); }, blocking};
    auto commands = update_commands_for(setup);
    for (auto& command : commands) {
        auto outcome = command.run(context, Json::object());
        if (outcome)
            log_line(std::string(command.name) + ": " + outcome->dump());
        else
            log_line(std::string(command.name) + " failed: " + to_json(outcome.error()).dump());
    }
    std::_Exit(3);
}

[[maybe_unused]] const int probe_ran = run_as_update_probe();

}  // namespace
}  // namespace voxtane::update
