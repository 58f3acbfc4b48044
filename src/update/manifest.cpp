/*
 * Decides which addresses update transfers may use and turns manifest JSON into a Release for this
 * platform. parse_manifest first validates the version, notes, pub_date and platforms, whatever
 * the platform. Only then does it return an empty optional when this platform has no entry, so
 * "nothing for us" stays distinct from "malformed". The entry's url must pass is_allowed_url, the
 * same test fetch applies to every hop.
 */
#include "update/manifest.hpp"

#include <curl/curl.h>

#include <memory>

#include "common/curl_handles.hpp"
#include "common/strict_json.hpp"
#include "update/semver.hpp"

namespace voxtane::update {

namespace {

bool is_loopback_host(std::string_view host) {
    // Only this exact bracketed spelling of the IPv6 loopback is matched.
    if (host == "[::1]") return true;
    // A literal IPv4 address in 127.0.0.0/8: four decimal numbers, the first 127.
    if (!host.starts_with("127.")) return false;
    int parts = 1;
    for (std::size_t i = 4, digits = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (digits == 0 || digits > 3) return false;
            ++parts;
            digits = 0;
        } else if (host[i] >= '0' && host[i] <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 4;
}

// The error text names the member; callers prefix it with their own context.
std::expected<std::string, std::string> string_member(const Json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        return std::unexpected(std::string("the member \"") + name + "\" is missing or not a string");
    return found->get<std::string>();
}

}  // namespace

bool is_allowed_url(std::string_view text) {
    CurlUrl url(curl_url());
    if (!url) return false;
    // With no flags, the text must be an absolute URL with its own scheme; anything libcurl cannot
    // parse is refused.
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return false;
    auto scheme = curl_url_part(url.get(), CURLUPART_SCHEME);
    auto host = curl_url_part(url.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return false;
    // A user name or password in the address would be sent along; no release
    // address needs one.
    if (curl_url_part(url.get(), CURLUPART_USER)) return false;
    if (*scheme == "https") return true;
    return *scheme == "http" && is_loopback_host(*host);
}

std::expected<std::optional<Release>, std::string> parse_manifest(std::string_view text) {
    auto parsed = parse_json_strict(text);
    if (!parsed) return std::unexpected("The release manifest is not valid JSON: " + parsed.error());
    const Json& manifest = *parsed;
    if (!manifest.is_object()) return std::unexpected("The release manifest is not a JSON object");

    Release release;
    auto version = string_member(manifest, "version");
    if (!version) return std::unexpected("The release manifest is malformed: " + version.error());
    // Checked even when this platform has no entry, so that a malformed
    // manifest is never mistaken for "nothing newer".
    if (!parse_semver(*version)) return std::unexpected("The release manifest's version is not valid: " + *version);
    release.version = *version;
    auto notes = manifest.find("notes");
    // `notes` is optional, and an explicit null counts as absent.
    if (notes != manifest.end() && !notes->is_null()) {
        if (!notes->is_string()) return std::unexpected("The release manifest is malformed: \"notes\" is not a string");
        release.notes = notes->get<std::string>();
    }
    // `pub_date` must be a string, but its value is not kept.
    if (auto pub_date = string_member(manifest, "pub_date"); !pub_date)
        return std::unexpected("The release manifest is malformed: " + pub_date.error());

    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object())
        return std::unexpected("The release manifest is malformed: \"platforms\" is missing or not an object");
    auto entry = platforms->find(std::string(this_platform));
    // Success with no release: the manifest is sound but lists nothing for this platform.
    if (entry == platforms->end()) return std::optional<Release>{};
    if (!entry->is_object())
        return std::unexpected("The release manifest is malformed: the " + std::string(this_platform) +
                               " entry is not an object");

    auto url = string_member(*entry, "url");
    if (!url) return std::unexpected("The release manifest is malformed: " + url.error());
    if (!is_allowed_url(*url))
        return std::unexpected("The release manifest names a package address that is not https: " + *url);
    release.url = *url;
    auto size = entry->find("size");
    // The size must be an unsigned 64-bit integer from 1 to package_size_limit. It later serves as
    // the download's byte limit and its exact expected length.
    auto size_value = size == entry->end() ? std::nullopt : json_uint64(*size);
    if (!size_value || *size_value == 0 || *size_value > package_size_limit)
        return std::unexpected("The release manifest is malformed: \"size\" is not a package length in bytes");
    release.size = *size_value;
    auto signature = string_member(*entry, "signature");
    if (!signature) return std::unexpected("The release manifest is malformed: " + signature.error());
    release.signature = *signature;
    // Every field of the Release has been filled by this point.
    return std::optional<Release>(std::move(release));
}

}  // namespace voxtane::update
