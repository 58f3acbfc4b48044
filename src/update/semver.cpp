/*
 * Reads version strings under the semantic-versioning grammar and orders them by precedence.
 * parse_semver cuts off build metadata at the first '+', then the pre-release at the first '-',
 * and requires exactly three numeric core parts. The validation helpers refuse leading zeros in
 * numbers, which compare_identifier relies on to compare numbers by length.
 */
#include "update/semver.hpp"

#include <algorithm>
#include <charconv>

namespace voxtane::update {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// A numeric part: digits only, no leading zero unless it is "0", and small
// enough to compare exactly.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    // "01" and "" are refused here; a number past the 64-bit range makes from_chars report out of
    // range and is refused too, rather than wrapping.
    if (!is_numeric(text) || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Always yields at least one part: "" gives one empty part and "1..2" an empty middle one, which
// callers then reject.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Build identifiers pass false, since leading zeros are allowed in build metadata but not in
// numeric pre-release identifiers.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    for (auto identifier : split(text, '.')) {
        if (identifier.empty() || !std::all_of(identifier.begin(), identifier.end(), is_identifier_char)) return false;
        if (numeric_without_leading_zero && is_numeric(identifier) && identifier.size() > 1 &&
            identifier.front() == '0')
            return false;
    }
    return true;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    bool a_numeric = is_numeric(a), b_numeric = is_numeric(b);
    if (a_numeric && b_numeric) {
        // Leading zeros are refused, so the longer number is the larger one.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    // A numeric identifier sorts below an alphanumeric one, so "1" < "alpha"; two alphanumeric
    // ones compare byte by byte in ASCII, putting "Z" before "a".
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(version.build, false)) return std::nullopt;
        text = text.substr(0, plus);
    }
    // The dash is sought only after the build is cut off, and at its first occurrence, so
    // "1.0.0-rc-1+b-2" has pre-release "rc-1" and build "b-2".
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto prerelease = text.substr(dash + 1);
        if (!valid_identifiers(prerelease, true)) return std::nullopt;
        for (auto identifier : split(prerelease, '.')) version.prerelease.emplace_back(identifier);
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = parse_number(core[0]), minor = parse_number(core[1]), patch = parse_number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto order = a.major <=> b.major; order != 0) return order;
    if (auto order = a.minor <=> b.minor; order != 0) return order;
    if (auto order = a.patch <=> b.patch; order != 0) return order;
    // A release outranks any of its pre-releases: 1.0.0-rc.1 < 1.0.0.
    if (a.prerelease.empty() && b.prerelease.empty()) return std::strong_ordering::equal;
    if (a.prerelease.empty()) return std::strong_ordering::greater;
    if (b.prerelease.empty()) return std::strong_ordering::less;
    auto common = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < common; ++i)
        if (auto order = compare_identifier(a.prerelease[i], b.prerelease[i]); order != 0) return order;
    // When every shared identifier is equal the longer list wins: 1.0.0-alpha < 1.0.0-alpha.1.
    return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace voxtane::update
