#include "update/release_binding.hpp"

#include <map>
#include <vector>

#include "common/app_identity.hpp"
#include "update/release.hpp"

namespace voxtane::update {

std::string release_trusted_comment(std::string_view version) {
    return "app:" + std::string(application_id) + "\tversion:" + std::string(version) +
           "\tplatform:" + std::string(this_platform);
}

std::expected<void, std::string> check_release_binding(std::string_view trusted_comment,
                                                       std::string_view manifest_version) {
    std::map<std::string_view, std::vector<std::string_view>> fields;
    for (std::string_view rest = trusted_comment;;) {
        auto tab = rest.find('\t');
        auto field = rest.substr(0, tab);
        if (auto colon = field.find(':'); colon != std::string_view::npos)
            fields[field.substr(0, colon)].push_back(field.substr(colon + 1));
        if (tab == std::string_view::npos) break;
        rest.remove_prefix(tab + 1);
    }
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
