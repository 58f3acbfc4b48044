#include "shell/webkit_app_view.hpp"

#include "app/assets.hpp"
#include "common/app_identity.hpp"
#include "common/glib_handles.hpp"
#include "shell/webkit_asset_scheme.hpp"
#include "shell/webkit_command_bridge.hpp"
#include "shell/webkit_context_menu.hpp"
#include "shell/webkit_handles.hpp"
#include "shell/webkit_locale_memory.hpp"

namespace voxtane::gui {

namespace {

// Set on the view once its one document has been let through.
constexpr const char* page_loaded_key = "voxtane-page-loaded";

// The page has no business anywhere else: links, scripts and forms that lead
// away from it are refused, and so are requests for new windows. The page
// itself is loaded once. Every later navigation, even to the page, is refused:
// a reload in any form (a key, a menu, a script's location.reload() or
// history.go(0)) would drop the flow the page holds, such as a link waiting
// for approval, while the program went on without it.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !g_object_get_data(G_OBJECT(view), page_loaded_key)) {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        if (is_app_page(webkit_uri_request_get_uri(request))) {
            g_object_set_data(G_OBJECT(view), page_loaded_key, GINT_TO_POINTER(TRUE));
            return FALSE;
        }
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* on_create_window(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer view) {
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), std::string(package_name).c_str());
    webkit_application_info_set_version(info.get(), VOXTANE_VERSION_MAJOR, VOXTANE_VERSION_MINOR,
                                        VOXTANE_VERSION_PATCH);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), view);
}

}  // namespace

WebKitWebView* create_app_view(Dispatcher& dispatcher, Automation automation) {
    // The context and the content manager live as long as the view, which
    // lives as long as the process. The page needs no cookies, cache or
    // storage that outlive the run: an ephemeral context keeps the web
    // engine's data in memory, so it writes nothing into the data folder
    // (nor creates that folder before the program can make it private) and
    // nothing into the cache folder.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    WebKitUserContentManager* content = webkit_user_content_manager_new();

    // The page is one small document whose only motion is a spinner, so
    // drawing it on the CPU is enough. Compositing through OpenGL would give
    // the web process a GL context before its first frame: with Mesa's
    // software renderer (what a machine without a usable GPU gets) that was
    // about half of the web process's memory, and it delays the first paint.
    GObjectPtr<WebKitSettings> settings(webkit_settings_new_with_settings(
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr));

    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,             //
                                     "web-context", context,           //
                                     "user-content-manager", content,  //
                                     "settings", settings.get(),       //
                                     "is-controlled-by-automation", automation == Automation::allowed, nullptr));
    register_asset_scheme(context, install_command_bridge(content, view, dispatcher));
    install_locale_memory(content, view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create_window), nullptr);
    limit_context_menu(view);

    if (automation == Automation::allowed) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
    }
    return view;
}

}  // namespace voxtane::gui
