#pragma once
// Fixtures of the update tests: real minisign keys and signatures made by the
// minisign command, a release server on 127.0.0.1, and a child process runner.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxtane::test_support {

struct ProcessResult {
    int exit_status = -1;  // -1 when it did not exit normally
    std::string output;    // standard output and error together
};

// Runs `argv` (searched on PATH) with standard input empty, `extra_env` added
// to the environment, and waits for it.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {});

enum class SignatureForm { prehashed, legacy };

// A key pair made by `minisign -G -W` (no password) in `folder`.
class MinisignKey {
public:
    explicit MinisignKey(std::filesystem::path folder);

    // Line 2 of the public key file: the form the build setting takes.
    [[nodiscard]] std::string public_line() const;
    // The .minisig text that `minisign -S` makes for `file`.
    [[nodiscard]] std::string sign(const std::filesystem::path& file, const std::string& trusted_comment,
                                   SignatureForm form = SignatureForm::prehashed) const;
    // Whether `minisign -VH` with this key accepts `signature_text` for `file`.
    [[nodiscard]] bool tool_accepts(const std::filesystem::path& file, std::string_view signature_text) const;

private:
    std::filesystem::path m_folder;
};

// How the server answers one path.
enum class Serve {
    body,      // `body` with `status`
    redirect,  // 302 to `location`
    endless,   // a chunked body that does not end until the client stops reading
    dropped,   // announces the length of `body`, sends half of it, closes the connection
    stalled,   // a byte now and then, far below any sane speed
};

struct Route {
    Serve serve = Serve::body;
    std::string body;
    std::string location;
    int status = 200;

    static Route content(std::string body, int status = 200) { return {Serve::body, std::move(body), {}, status}; }
    static Route redirect(std::string location) { return {Serve::redirect, {}, std::move(location), 302}; }
    static Route behaving(Serve serve, std::string body = {}) { return {serve, std::move(body), {}, 200}; }
};

// A loopback server answering each path by its Route and counting requests,
// stopped when destroyed.
class RouteServer {
public:
    RouteServer();
    ~RouteServer();
    RouteServer(const RouteServer&) = delete;
    RouteServer& operator=(const RouteServer&) = delete;

    void route(const std::string& path, Route route);
    [[nodiscard]] std::string url(std::string_view path) const;
    [[nodiscard]] int port() const;
    // How many requests reached `path`.
    [[nodiscard]] int hits(const std::string& path) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A manifest in the published form.
[[nodiscard]] std::string manifest_text(const std::string& version, const std::optional<std::string>& notes,
                                        const std::string& url, std::uint64_t size, const std::string& signature);

// Sorted names in a folder.
[[nodiscard]] std::vector<std::string> folder_listing(const std::filesystem::path& folder);

}  // namespace voxtane::test_support
