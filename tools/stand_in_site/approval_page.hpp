#pragma once
// The pages a person sees in the browser: where a user code is approved or denied.

#include <string>

#include "stand_in_state.hpp"

namespace stand_in {

[[nodiscard]] std::string html_escape(const std::string& text);
// Asks for a user code when the address carried none.
[[nodiscard]] std::string code_entry_page();
// The code, the device that asks, and the Approve and Deny buttons.
[[nodiscard]] std::string approval_page(const LinkCode& code, const std::string& display_name);
// A short page with a heading and one sentence.
[[nodiscard]] std::string message_page(const std::string& heading, const std::string& text);

}  // namespace stand_in
