#include "app/commands.hpp"
#include "site/account_commands.hpp"
#include "site/link_flow.hpp"

namespace voxtane {

std::vector<Command> site_commands() {
    return {
        {"start_link",
         CommandKind::async,
         {"locale"},
         [](CommandContext& context, const Json& arguments) {
             return start_link(context.state, context.open_browser, arguments.at("locale").get<std::string>());
         }},
        {"poll_link",
         CommandKind::async,
         {},
         [](CommandContext& context, const Json&) { return poll_link(context.state); }},
        {"cancel_link",
         CommandKind::sync,
         {},
         [](CommandContext& context, const Json&) -> Result<Json> { return cancel_link(context.state); }},
        // Off the window's thread, like open_site: whether a browser opened
        // is known only when the desktop says so, seconds later in a sandbox.
        {"open_verification",
         CommandKind::async,
         {},
         [](CommandContext& context, const Json&) { return open_verification(context.state, context.open_browser); }},
        {"refresh_account",
         CommandKind::async,
         {},
         [](CommandContext& context, const Json&) { return refresh_account(context.state); }},
        {"sync_profile",
         CommandKind::async,
         {},
         [](CommandContext& context, const Json&) { return sync_profile(context.state); }},
        // The quiet send at start-up: nothing goes out unless the site's picture is stale.
        {"sync_profile_if_changed",
         CommandKind::async,
         {},
         [](CommandContext& context, const Json&) { return sync_profile_if_changed(context.state); }},
        {"unlink", CommandKind::async, {}, [](CommandContext& context, const Json&) { return unlink(context.state); }},
    };
}

}  // namespace voxtane
