#pragma once
// Opening the site's verification page, whose address comes from the network.

#include <string>
#include <string_view>

#include "common/command_error.hpp"
#include "common/host.hpp"

namespace voxtane {

// True for an address whose scheme is http or https, in any case.
[[nodiscard]] bool is_web_address(std::string_view address);

// Opens a web address in the browser. Anything else is refused the way a
// browser that cannot start is: one line on standard error and a "server"
// failure.
[[nodiscard]] Result<void> open_verification_page(const BrowserOpener& open_browser, const std::string& address);

}  // namespace voxtane
