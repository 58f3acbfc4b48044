/*
 * Builds and reads the trusted comment of a release signature as tab-separated key:value fields.
 * fields_of maps each key to every value given, so a repeated key shows as a list longer than one
 * rather than overwriting. Each check parses the comment afresh and refuses any key it needs that
 * is absent or repeated; release_trusted_comment writes the form they read back.
 */
#include "update/release_binding.hpp"

#include <charconv>
#include <map>
#include <vector>

#include "common/app_identity.hpp"
#include "update/release.hpp"

namespace voxtane::update {

namespace {

using Fields = std::map<std::string_view, std::vector<std::string_view>>;

// Splits at each tab, then each field at its first colon, so "version:1:2" gives key "version" and
// value "1:2"; a field with no colon, an empty comment included, adds nothing.
Fields fields_of(std::string_view trusted_comment) {
    Fields fields;
    for (std::string_view rest = trusted_comment;;) {
        auto tab = rest.find('\t');
        auto field = rest.substr(0, tab);
        if (auto colon = field.find(':'); colon != std::string_view::npos)
            fields[field.substr(0, colon)].push_back(field.substr(colon + 1));
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
    return fields;
}

}  // namespace

std::string release_trusted_comment(std::string_view version, std::int64_t signed_at_unix_s) {
    return "app:" + std::string(application_id) + "\tversion:" + std::string(version) +
           "\tplatform:" + std::string(this_platform) + "\tchannel:" + std::string(release_channel) +
           "\tsigned:" + std::to_string(signed_at_unix_s);
}

std::expected<void, std::string> check_release_freshness(std::string_view trusted_comment, std::int64_t now_unix_s) {
    auto fields = fields_of(trusted_comment);
    // operator[] on a missing key yields an empty list, so an absent field fails the size check
    // just as a repeated one does.
    const auto& channel = fields["channel"];
    if (channel.size() != 1 || channel.front() != release_channel)
        return std::unexpected("The update signature is not for the " + std::string(release_channel) + " channel");
    const auto& signed_at = fields["signed"];
    std::int64_t seconds = 0;
    // The whole value must parse as a number: an empty value, "17x" or "+17" is refused.
    if (signed_at.size() != 1 || signed_at.front().empty() ||
        std::from_chars(signed_at.front().data(), signed_at.front().data() + signed_at.front().size(), seconds).ptr !=
            signed_at.front().data() + signed_at.front().size())
        return std::unexpected(std::string("The update signature does not say when it was made"));
    // With the 30-day limit this is 2592000; a signature 2678400 seconds old is refused and
    // reported as 31 days.
    const auto limit = std::chrono::duration_cast<std::chrono::seconds>(release_freshness_limit).count();
    if (now_unix_s - seconds > limit)
        return std::unexpected("The update signature was made " + std::to_string((now_unix_s - seconds) / 86400) +
                               " days ago, more than " + std::to_string(release_freshness_limit.count()) +
                               " days; the release manifest may be held back");
    return {};
}

std::expected<void, std::string> check_release_binding(std::string_view trusted_comment,
                                                       std::string_view manifest_version) {
    auto fields = fields_of(trusted_comment);
    // Channel and signing time are left to check_release_freshness; this binds the signature to
    // the program, the platform and the version the manifest claims, checked in this order.
    const std::pair<std::string_view, std::string_view> required[] = {
        {"app", application_id}, {"platform", this_platform}, {"version", manifest_version}};
    for (const auto& [key, expected] : required) {
        const auto& values = fields[key];
        if (values.size() != 1)
            return std::unexpected("The update signature must name its " + std::string(key) + " exactly once");
        if (values.front() != expected)
            return std::unexpected("The update signature is for " + std::string(key) + " " +
                                   std::string(values.front()) + ", not " + std::string(expected));
    }
    return {};
}

}  // namespace voxtane::update
