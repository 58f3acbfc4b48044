// The commands about the program itself and the site's pages.
#include "app/commands.hpp"
#include "site/site_links.hpp"
#include "storage/data_folder.hpp"
#include "storage/state_file.hpp"
#include "storage/token_store.hpp"
#include "storage/window_file.hpp"

namespace voxtane {

namespace {

// The files the program writes, where they are on this computer, for the About
// dialog. The token file exists only when no keyring could keep the token; its
// name carries the install id, so it is shown as a pattern.
Json app_files() {
    Json files = Json::array();
    const auto add = [&files](std::string_view kind, const std::filesystem::path& path) {
        files.push_back(Json{{"kind", kind}, {"path", path.string()}});
    };
    if (auto state = state_file_path()) add("state", *state);
    if (auto token = token_file_path("id")) add("token", token->parent_path() / "device-token-*");
    if (auto window = window_file_path()) add("window", *window);
    if (auto folder = app_state_folder()) add("locale", *folder / "locale");
    return files;
}

}  // namespace

std::vector<Command> app_commands() {
    return {
        {"app_info", CommandKind::sync, {}, [](CommandContext&, const Json&) -> Result<Json> { return app_info(); }},
        {"app_files", CommandKind::sync, {}, [](CommandContext&, const Json&) -> Result<Json> { return app_files(); }},
        // A worker waits for the desktop's answer: in a sandbox the portal
        // says only later whether a browser opened, and its first call can
        // block for 25 s, which the window's thread must never do.
        {"open_site",
         CommandKind::async,
         {"path"},
         [](CommandContext& context, const Json& arguments) {
             return open_site(context.open_browser, arguments.at("path").get<std::string>());
         }},
    };
}

}  // namespace voxtane
