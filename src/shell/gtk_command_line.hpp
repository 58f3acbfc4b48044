#pragma once
// Reading the program's command line. GTK's own standard options (--display,
// --class, --name, --gtk-debug, --g-fatal-warnings, ...) are accepted too and
// applied by GTK.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxtane::gui {

struct Flag {
    std::string_view name;  // without the leading "--"
    std::string_view description;
    char short_name = 0;  // "-h" for "--help"; 0 for none
};

// The names of the `flags` given, or why the command line was refused (an
// unknown option, or an argument where none is expected), in English like
// the program's usage text. Consumes GTK's options from argc/argv; opens no
// display. Sets the process locale from the environment afterwards, as GTK
// would have.
[[nodiscard]] std::expected<std::vector<std::string_view>, std::string> parse_command_line(int& argc, char**& argv,
                                                                                           std::span<const Flag> flags);

}  // namespace voxtane::gui
