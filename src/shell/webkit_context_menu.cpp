#include "shell/webkit_context_menu.hpp"

#include "common/glib_handles.hpp"

namespace voxtane::gui {

namespace {

// WebKit offers Copy exactly when the click lands on selected text; every
// other item (navigation, links, images, editing, the inspector) is dropped.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    GListPtr items(g_list_copy(webkit_context_menu_get_items(menu)));
    for (GList* item = items.get(); item; item = item->next) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        if (webkit_context_menu_item_get_stock_action(entry) != WEBKIT_CONTEXT_MENU_ACTION_COPY)
            webkit_context_menu_remove(menu, entry);
    }
    // TRUE opens no menu at all rather than an empty one.
    return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void limit_context_menu(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace voxtane::gui
