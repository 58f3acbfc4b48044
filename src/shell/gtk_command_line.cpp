#include "shell/gtk_command_line.hpp"

#include <gtk/gtk.h>

#include <clocale>

#include "common/app_identity.hpp"
#include "common/glib_handles.hpp"

namespace voxtane::gui {

std::expected<std::vector<std::string_view>, std::string> parse_command_line(int& argc, char**& argv,
                                                                             std::span<const Flag> flags) {
    // Named after the application id before GLib would name it after argv[0]:
    // desktops match the window to its menu entry by this name (the X11 window
    // class and the Wayland app id), and the web view keeps its own data (the
    // page's saved language) in the folder of the same name, beside state.json.
    g_set_prgname(std::string(application_id).c_str());

    std::vector<std::string> names;
    std::vector<gboolean> given(flags.size(), FALSE);
    names.reserve(flags.size());
    for (const auto& flag : flags) names.emplace_back(flag.name);

    std::vector<GOptionEntry> entries;
    for (std::size_t i = 0; i < flags.size(); ++i)
        entries.push_back({names[i].c_str(), flags[i].short_name, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, &given[i],
                           nullptr, nullptr});
    entries.push_back({});

    GOptionContextPtr context(g_option_context_new(nullptr));
    // The program prints its own help, so --help is one of our flags.
    g_option_context_set_help_enabled(context.get(), FALSE);
    g_option_context_add_main_entries(context.get(), entries.data(), nullptr);
    // GTK's option group switches to the user's locale as it is made, and GLib
    // would then word its errors in the user's language above our English
    // usage. Parse in the C locale and take the user's locale afterwards.
    gtk_disable_setlocale();
    // FALSE: parsing alone must not open a display, so --version and --help
    // work without one and a missing display is reported by the start-up.
    g_option_context_add_group(context.get(), gtk_get_option_group(FALSE));

    GError* raw_error = nullptr;
    const bool parsed = g_option_context_parse(context.get(), &argc, &argv, &raw_error);
    std::setlocale(LC_ALL, "");
    if (!parsed) {
        GErrorPtr error(raw_error);
        return std::unexpected(std::string(error ? error->message : "the command line could not be read"));
    }
    if (argc > 1) return std::unexpected("unexpected argument " + std::string(argv[1]));

    std::vector<std::string_view> result;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (given[i]) result.push_back(flags[i].name);
    return result;
}

}  // namespace voxtane::gui
