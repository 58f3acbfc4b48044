// voxtane-stand-in-site: a local stand-in for the site's desktop API.
//
//   voxtane-stand-in-site [--port N] [--expires-in SECONDS] [--interval SECONDS] [--display-name NAME]
//
// Listens on 127.0.0.1 only (port 0, the default, lets the system choose) and
// prints "listening on http://127.0.0.1:PORT" once it takes requests. Requests
// must be addressed to exactly that host and port ("localhost" is refused).

#include <httplib.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string_view>

#include "routes.hpp"

namespace {

struct Options {
    int port = 0;
    stand_in::Settings settings;
};

std::optional<std::uint64_t> number_of(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string_view value = argv[++i];
        if (flag == "--display-name") {
            options.settings.display_name = std::string(value);
            continue;
        }
        auto number = number_of(value);
        if (!number) return std::nullopt;
        if (flag == "--port" && *number <= 65535)
            options.port = static_cast<int>(*number);
        else if (flag == "--expires-in")
            options.settings.expires_in_seconds = *number;
        else if (flag == "--interval")
            options.settings.interval_seconds = *number;
        else
            return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        std::cerr << "usage: voxtane-stand-in-site [--port N] [--expires-in SECONDS] [--interval SECONDS] "
                     "[--display-name NAME]\n";
        return 2;
    }
    httplib::Server server;
    // Loopback only: the control endpoints hand out tokens and take orders from anyone who can reach them.
    const std::string host = "127.0.0.1";
    const int port = options->port == 0 ? server.bind_to_any_port(host)
                                        : (server.bind_to_port(host, options->port) ? options->port : -1);
    if (port <= 0) {
        std::cerr << "cannot listen on " << host << ":" << options->port << '\n';
        return 1;
    }
    const std::string origin = "http://" + host + ":" + std::to_string(port);
    stand_in::StandInState state(options->settings);
    stand_in::Routes routes(server, state, origin);
    routes.add_all();

    std::cout << "listening on " << origin << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
