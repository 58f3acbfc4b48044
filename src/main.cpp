// The process entry: a few flags, then the windowed program.

#include <algorithm>
#include <functional>
#include <iostream>
#include <string_view>
#include <vector>

#include "common/app_identity.hpp"
#include "scan/scan_cli.hpp"
#include "shell/gtk_command_line.hpp"
#include "shell/gtk_desktop_app.hpp"

namespace {

using voxtane::gui::Flag;

int print_version();
int print_help();

// Flags that do one job instead of opening the window, and the exit status of
// that job. When several are given, the first in this list wins.
struct OneShotFlag {
    Flag flag;
    std::function<int()> run;
};
const OneShotFlag one_shot_flags[] = {
    {{"help", "Show this list of options and exit", 'h'}, print_help},
    {{"version", "Print the program's name and version and exit"}, print_version},
    {{"scan", "Scan this PC, print the snapshot as JSON and exit (needs no display, stores nothing)"},
     [] { return voxtane::run_scan_cli(std::cout); }},
};

// For the end-to-end tests alone, so neither the usage nor --help names it
// (docs/testing.md does).
constexpr Flag automation_flag{"automation", "Let WebKitWebDriver drive the window"};

// The flags a user is told about.
std::vector<Flag> listed_flags() {
    std::vector<Flag> flags;
    for (const auto& one_shot : one_shot_flags) flags.push_back(one_shot.flag);
    return flags;
}

std::vector<Flag> all_flags() {
    auto flags = listed_flags();
    flags.push_back(automation_flag);
    return flags;
}

std::string flag_names(const Flag& flag) {
    std::string names = "--" + std::string(flag.name);
    if (flag.short_name) names = std::string{'-', flag.short_name} + ", " + names;
    return names;
}

int print_version() {
    std::cout << voxtane::product_name << ' ' << voxtane::app_version << '\n';
    return 0;
}

std::string short_usage() {
    std::string usage = "Usage: " + std::string(voxtane::package_name);
    for (const auto& flag : listed_flags()) usage += " [--" + std::string(flag.name) + "]";
    return usage;
}

int print_help() {
    std::cout << short_usage() << "\n\n" << voxtane::product_name << ": " << voxtane::help_description << "\n\n";
    std::cout << "Options:\n";
    for (const auto& flag : listed_flags()) {
        const std::string names = flag_names(flag);
        std::cout << "  " << names << std::string(names.size() < 16 ? 16 - names.size() : 1, ' ') << flag.description
                  << '\n';
    }
    std::cout << "\nGTK's standard options, such as --display=DISPLAY, are accepted as well.\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto flags = all_flags();
    const auto given = voxtane::gui::parse_command_line(argc, argv, flags);
    if (!given) {
        std::cerr << voxtane::package_name << ": " << given.error() << '\n'
                  << short_usage() << "\nRun with --help for the list of options.\n";
        return 2;
    }
    const auto was_given = [&](const Flag& flag) { return std::ranges::count(*given, flag.name) > 0; };

    for (const auto& one_shot : one_shot_flags)
        if (was_given(one_shot.flag)) return one_shot.run();

    voxtane::gui::DesktopOptions options;
    if (was_given(automation_flag)) options.automation = voxtane::gui::Automation::allowed;
    return voxtane::gui::run_desktop_app(options);
}
