#include "site/verification_page.hpp"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "site/site_links.hpp"

namespace voxtane {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace

bool is_web_address(std::string_view address) {
    return starts_with_ignoring_case(address, "http://") || starts_with_ignoring_case(address, "https://");
}

Result<void> open_verification_page(const BrowserOpener& open_browser, const std::string& address) {
    // The site chooses this address. Handed to the desktop's opener as it is, a
    // file:, custom-scheme or relative address would start whatever program is
    // registered for it, so only web pages go to the browser.
    if (!is_web_address(address)) {
        constexpr std::string_view why = "the verification address is not an http or https address";
        std::cerr << "could not open browser: " << why << '\n';
        return fail(ErrorCode::server, std::string(why));
    }
    return open_in_browser(open_browser, address);
}

}  // namespace voxtane
