/*
 * Runs is_app_page over a table of addresses. The voxtane scheme with the host app counts, with or
 * without a path, query or fragment. Look-alike hosts, other schemes, an address that merely
 * contains one, empty text and a null pointer do not count.
 */
#include <gtest/gtest.h>

#include "shell/webkit_command_bridge.hpp"

namespace voxtane::gui {
namespace {

TEST(AppPage, OnlyDocumentsOfTheAppHostOnOurSchemeCount) {
    struct {
        const char* uri;
        bool is_page;
    } cases[] = {
        {"voxtane://app/index.html", true},
        {"voxtane://app/", true},
        {"voxtane://app", true},
        {"voxtane://app/index.html?x=1#y", true},
        {"voxtane://application/index.html", false},
        {"voxtane://app.example/index.html", false},
        {"voxtane://other/index.html", false},
        {"http://app/index.html", false},
        {"http://127.0.0.1/voxtane://app/", false},
        {"about:blank", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri ? c.uri : "(none)");
        EXPECT_EQ(is_app_page(c.uri), c.is_page);
    }
}

}  // namespace
}  // namespace voxtane::gui
