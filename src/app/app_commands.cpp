// The two commands about the program itself and the site's pages.
#include "app/commands.hpp"
#include "site/site_links.hpp"

namespace voxtane {

std::vector<Command> app_commands() {
    return {
        {"app_info", CommandKind::sync, {}, [](CommandContext&, const Json&) -> Result<Json> { return app_info(); }},
        {"open_site",
         CommandKind::sync,
         {"path"},
         [](CommandContext& context, const Json& arguments) {
             return open_site(context.open_browser, arguments.at("path").get<std::string>());
         }},
    };
}

}  // namespace voxtane
