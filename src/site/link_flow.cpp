#include "site/link_flow.hpp"

#include "common/app_identity.hpp"
#include "site/device_name.hpp"
#include "site/site_answers.hpp"
#include "site/site_links.hpp"
#include "site/site_request.hpp"
#include "storage/data_folder.hpp"
#include "storage/state_file.hpp"
#include "storage/token_store.hpp"

namespace voxtane {

namespace {

Json poll_result(const std::string& status, const Json& account) {
    Json result = Json::object();
    result["status"] = status;
    result["account"] = account;
    return result;
}

Result<Account> keep_approval(SiteState& state, const std::string& token, Account account) {
    auto stored = state.state_file.load();
    if (!stored) return std::unexpected(stored.error());
    if (auto kept = store_device_token(stored->install_id, token); !kept) return std::unexpected(kept.error());
    // The PC counts as linked from here on, even if the account cannot be saved.
    auto saved = state.state_file.change([&](Stored& changed) { changed.account = account; });
    if (!saved) return std::unexpected(saved.error());
    return account;
}

}  // namespace

Result<Json> start_link(SiteState& state, const BrowserOpener& open_browser, const std::string& locale) {
    // The approval's token is kept in the data folder, or the state beside it
    // names where; a folder found unfit only then would leave the site holding
    // a token that no PC keeps. So it is made fit, or refused, first.
    auto made_private = make_data_folder_private();
    if (!made_private) return fail(ErrorCode::storage, made_private.error());

    Json request = Json::object();
    request["deviceName"] = device_name();
    request["platform"] = std::string(os_family);
    request["locale"] = locale;
    auto answer = site_request(Method::post, "/desktop/link/start", std::nullopt, request);
    if (!answer) return std::unexpected(answer.error());

    auto start = read_link_start(*answer);
    if (!start) return std::unexpected(start.error());

    state.link.with([&](auto& link) { link = start->link; });
    // The link works without a browser too: the page then shows the address to
    // open by hand. The site chooses this address, so it goes to the browser
    // only if it is one that a browser should open.
    const bool opened = open_in_browser(open_browser, start->link.verification_url).has_value();
    Json result = std::move(start->result);
    result["browserOpened"] = opened;
    if (*made_private == MadePrivate::yes) result["dataFolderMadePrivate"] = true;
    return result;
}

Result<Json> poll_link(SiteState& state) {
    auto device_code = state.link.with([](auto& link) -> std::optional<std::string> {
        return link ? std::optional(link->device_code) : std::nullopt;
    });
    if (!device_code) return fail(ErrorCode::no_link, "No link in progress");

    Json request = Json::object();
    request["deviceCode"] = *device_code;
    auto answer = site_request(Method::post, "/desktop/link/poll", std::nullopt, request);
    if (!answer) return std::unexpected(answer.error());

    PollAnswer poll = read_poll_answer(*answer);
    if (poll.status == "pending") return poll_result(poll.status, nullptr);

    // Any verdict ends the attempt, whatever happens to the approval below.
    state.link.with([](auto& link) { link.reset(); });
    if (poll.status != "approved") return poll_result(poll.status, nullptr);

    // Nothing is kept unless all of it can be: a token too long to read back
    // would leave the PC unlinked without a word.
    if (poll.token && poll.token->size() > max_device_token_bytes)
        return fail(ErrorCode::server,
                    "The site sent a token longer than " + std::to_string(max_device_token_bytes) + " bytes");
    // A token a bearer header cannot carry as it is would be no use, or worse: none was given.
    if (!poll.token || !is_valid_device_token(*poll.token)) return fail(ErrorCode::server, "Missing token");
    if (!poll.account) return std::unexpected(poll.account.error());
    auto account = keep_approval(state, *poll.token, std::move(*poll.account));
    if (!account) return std::unexpected(account.error());
    return poll_result(poll.status, to_json(*account));
}

Json cancel_link(SiteState& state) {
    state.link.with([](auto& link) { link.reset(); });
    return nullptr;
}

Result<Json> open_verification(SiteState& state, const BrowserOpener& open_browser) {
    auto address = state.link.with([](auto& link) -> std::optional<std::string> {
        return link ? std::optional(link->verification_url) : std::nullopt;
    });
    if (!address) return fail(ErrorCode::no_link, "No link in progress");
    if (auto opened = open_in_browser(open_browser, *address); !opened) return std::unexpected(opened.error());
    return Json(nullptr);
}

}  // namespace voxtane
