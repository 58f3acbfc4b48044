/*
 * Implements the update test fixtures. run_process spawns a child whose combined output is
 * captured through a temp file. MinisignKey uses it to run the minisign command for key pairs,
 * signatures and verification, all in its own folder. RouteServer wraps a LoopbackServer with a
 * single catch-all handler: under a mutex the handler counts the hit and copies the path's Route,
 * then answer() builds the response outside the lock. manifest_text renders the JSON manifest, and
 * folder_listing returns sorted names.
 */
#include "update/update_fixtures.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "support/loopback_server.hpp"
#include "support/temp_tree.hpp"

extern char** environ;

namespace voxtane::test_support {

// Stdin comes from /dev/null, and stdout and stderr both go to one temp file, so output keeps the
// order it was written in. extra_env entries come before the inherited environment.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    char output_template[] = "/tmp/voxtane-process-output-XXXXXX";
    int output_fd = mkstemp(output_template);
    if (output_fd < 0) throw std::runtime_error("mkstemp failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, output_fd, 2);

    std::vector<std::string> arguments = argv;
    std::vector<char*> argv_pointers;
    for (auto& argument : arguments) argv_pointers.push_back(argument.data());
    argv_pointers.push_back(nullptr);
    std::vector<std::string> environment(extra_env);
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    std::vector<char*> env_pointers;
    for (auto& entry : environment) env_pointers.push_back(entry.data());
    env_pointers.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0]. The file actions are destroyed right after, since
    // the spawn has used them.
    int spawned = posix_spawnp(&pid, argv_pointers[0], &actions, nullptr, argv_pointers.data(), env_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ProcessResult result;
    if (spawned == 0) {
        int status = 0;
        // waitpid is retried after EINTR. A child killed by a signal leaves exit_status at -1.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    }
    // The temp file is read and removed even when the spawn failed, and only then is the error
    // thrown, so no output file is left behind.
    close(output_fd);
    result.output = read_file(output_template);
    unlink(output_template);
    if (spawned != 0) throw std::runtime_error("cannot start " + argv.front());
    return result;
}

// -W makes a key without a password, so later signing needs no input; stdin is /dev/null anyway.
// The folder is created first, since minisign writes both files into it.
MinisignKey::MinisignKey(std::filesystem::path folder) : m_folder(std::move(folder)) {
    std::filesystem::create_directories(m_folder);
    auto made = run_process({"minisign", "-G", "-W", "-p", (m_folder / "minisign.pub").string(), "-s",
                             (m_folder / "minisign.key").string()});
    if (made.exit_status != 0) throw std::runtime_error("minisign -G failed: " + made.output);
}

// The first line of the public key file is skipped and the second returned. A missing file yields
// an empty string.
std::string MinisignKey::public_line() const {
    std::ifstream in(m_folder / "minisign.pub");
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    return line;
}

// Each call overwrites last.minisig and returns its text. The trusted comment is passed with -t.
// For the legacy form, -l is inserted right after "-S".
std::string MinisignKey::sign(const std::filesystem::path& file, const std::string& trusted_comment,
                              SignatureForm form) const {
    auto signature_file = m_folder / "last.minisig";
    std::vector<std::string> argv = {"minisign", "-S",           "-s", (m_folder / "minisign.key").string(),
                                     "-m",       file.string(),  "-x", signature_file.string(),
                                     "-t",       trusted_comment};
    if (form == SignatureForm::legacy) argv.insert(argv.begin() + 2, "-l");
    auto signed_ = run_process(argv);
    if (signed_.exit_status != 0) throw std::runtime_error("minisign -S failed: " + signed_.output);
    return read_file(signature_file);
}

// The text is written to checked.minisig, and only minisign's exit status decides the result.
bool MinisignKey::tool_accepts(const std::filesystem::path& file, std::string_view signature_text) const {
    auto signature_file = m_folder / "checked.minisig";
    std::ofstream(signature_file, std::ios::binary) << signature_text;
    auto checked = run_process({"minisign", "-VH", "-q", "-p", (m_folder / "minisign.pub").string(), "-m",
                                file.string(), "-x", signature_file.string()});
    return checked.exit_status == 0;
}

// State lives behind a unique_ptr, so the handler can capture a raw pointer that stays valid while
// the RouteServer exists.
struct RouteServer::State {
    mutable std::mutex mutex;
    std::map<std::string, Route> routes;
    std::map<std::string, int> hits;
    // Last, so it stops and joins its thread before what its handler uses goes.
    LoopbackServer server;
};

namespace {

// Bounds that keep every misbehaving answer finite even if a client never stops.
constexpr std::size_t endless_chunk = 16 * 1024;
// The endless body stops after 64 MiB, that is 4096 chunks of 16 KiB, because the provider's
// offset counts bytes already sent.
constexpr std::size_t endless_limit = 64 * 1024 * 1024;
// A stalled answer sends 40 single bytes 250 ms apart, about 10 seconds in all.
constexpr int stalled_steps = 40;
constexpr auto stalled_pause = std::chrono::milliseconds(250);

void answer(const Route& route, httplib::Response& response) {
    switch (route.serve) {
        case Serve::body:
            response.status = route.status;
            response.set_content(route.body, "application/octet-stream");
            break;
        case Serve::redirect:
            response.status = 302;
            response.set_header("Location", route.location);
            break;
        case Serve::endless:
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t offset, httplib::DataSink& sink) {
                                                      if (offset >= endless_limit) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      std::string chunk(endless_chunk, 'x');
                                                      return sink.write(chunk.data(), chunk.size());
                                                  });
            break;
        case Serve::dropped:
            response.set_content_provider(
                route.body.size(), "application/octet-stream",
                [body = route.body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The full body length was announced, but the first call writes only half; any
                    // later call returns false, which ends the connection. A 1000-byte body thus
                    // announces 1000 and delivers 500.
                    if (offset > 0) return false;
                    return sink.write(body.data(), body.size() / 2);
                });
            break;
        case Serve::stalled:
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t offset, httplib::DataSink& sink) {
                                                      // Each step writes one byte, so the byte offset
                                                      // equals the number of steps already taken.
                                                      if (offset >= stalled_steps) {
                                                          sink.done();
                                                          return true;
                                                      }
                                                      std::this_thread::sleep_for(stalled_pause);
                                                      return sink.write("x", 1);
                                                  });
            break;
    }
}

}  // namespace

// The ".*" pattern sends every GET path to this handler. Hits are counted for every path,
// including unrouted ones answered with 404. The Route is copied under the lock and answered after
// it is released, so a slow stalled answer does not block route() or hits().
RouteServer::RouteServer() : m_state(std::make_unique<State>()) {
    m_state->server.routes().Get(
        ".*", [state = m_state.get()](const httplib::Request& request, httplib::Response& response) {
            std::optional<Route> route;
            {
                std::scoped_lock hold(state->mutex);
                ++state->hits[request.path];
                if (auto found = state->routes.find(request.path); found != state->routes.end()) route = found->second;
            }
            if (!route) {
                response.status = 404;
                return;
            }
            answer(*route, response);
        });
    // The server is started only after the handler is registered.
    m_state->server.start();
}

// Defined here, where State is complete, because unique_ptr needs the full type to destroy it.
RouteServer::~RouteServer() = default;

void RouteServer::route(const std::string& path, Route route) {
    std::scoped_lock hold(m_state->mutex);
    // Replacing a path's route affects only requests that arrive later.
    m_state->routes[path] = std::move(route);
}

std::string RouteServer::url(std::string_view path) const {
    // The path is appended to the origin unchanged, so it must begin with '/'.
    return m_state->server.origin() + std::string(path);
}

int RouteServer::port() const {
    return m_state->server.port();
}

int RouteServer::hits(const std::string& path) const {
    std::scoped_lock hold(m_state->mutex);
    auto found = m_state->hits.find(path);
    return found == m_state->hits.end() ? 0 : found->second;
}

std::string manifest_text(const std::string& version, const std::optional<std::string>& notes, const std::string& url,
                          std::uint64_t size, const std::string& signature) {
    // ordered_json keeps keys in insertion order. Missing notes become JSON null, pub_date is
    // fixed, and only the linux-x86_64 platform is listed.
    nlohmann::ordered_json manifest = {
        {"version", version},
        {"notes", notes ? nlohmann::ordered_json(*notes) : nlohmann::ordered_json(nullptr)},
        {"pub_date", "2024-05-01T12:00:00Z"},
        {"platforms", {{"linux-x86_64", {{"url", url}, {"size", size}, {"signature", signature}}}}},
    };
    return manifest.dump(2);
}

std::vector<std::string> folder_listing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Entries come in directory order, so the names are sorted to give a stable result.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace voxtane::test_support
