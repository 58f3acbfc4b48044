/*
 * Builds the HTML pages of a device-link flow as strings. page wraps a title and body in a fixed
 * document with inline style. The entry page sends the typed code by GET to /link. The approval
 * page shows the signed-in name, device name and user code with POST forms to /link/approve and
 * /link/deny. message_page shows a heading and a line of text. Text from callers goes through
 * html_escape before it enters markup.
 */
#include "approval_page.hpp"

namespace stand_in {

namespace {

// The title is escaped, but the body is inserted as given, so callers must pass markup whose text
// parts are already escaped.
std::string page(const std::string& title, const std::string& body) {
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + html_escape(title) +
           "</title>\n<style>body{font-family:sans-serif;max-width:32em;margin:4em auto;text-align:center}"
           ".code{font:bold 2.5em monospace;letter-spacing:.1em;margin:.5em 0}"
           "button{font-size:1.1em;padding:.5em 1.5em;margin:.5em}</style></head>\n<body>\n" +
           body + "\n</body></html>\n";
}

// Only the user code is escaped, since it lands inside a double-quoted value attribute; action and
// label are inserted verbatim.
std::string decision_form(const std::string& action, const std::string& user_code, const std::string& label) {
    return "<form method=\"post\" action=\"" + action + "\" style=\"display:inline\">" +
           "<input type=\"hidden\" name=\"code\" value=\"" + html_escape(user_code) + "\">" +
           "<button type=\"submit\">" + label + "</button></form>";
}

}  // namespace

// Works byte by byte on five characters, so "a<b" becomes "a&lt;b". Every other byte, including
// those of multibyte UTF-8, is copied unchanged.
std::string html_escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

std::string code_entry_page() {
    return page("Link a device",
                "<h1>Link a device</h1><p>Enter the code shown by Voxtane PC Check.</p>"
                "<form method=\"get\" action=\"/link\"><input name=\"code\" autofocus> "
                "<button type=\"submit\">Continue</button></form>");
}

// Both forms carry the same user code in a hidden field named "code", so approve and deny differ
// only in their action path.
std::string approval_page(const LinkCode& code, const std::string& display_name) {
    return page("Link a device", "<h1>Link a device</h1><p>Signed in as <strong>" + html_escape(display_name) +
                                     "</strong>.</p><p>Check that this code matches the one shown on <strong>" +
                                     html_escape(code.device_name) +
                                     "</strong>:</p><p class=\"code\" id=\"user-code\">" + html_escape(code.user_code) +
                                     "</p>" + decision_form("/link/approve", code.user_code, "Approve") +
                                     decision_form("/link/deny", code.user_code, "Deny"));
}

// The heading is escaped twice over, once by page for the title and once here for the h1, and the
// text is escaped as well.
std::string message_page(const std::string& heading, const std::string& text) {
    return page(heading, "<h1>" + html_escape(heading) + "</h1><p>" + html_escape(text) + "</p>");
}

}  // namespace stand_in
