/*
 * Parses outside JSON with the library's callback parser, watching each event to refuse a repeated
 * member name or nesting past max_json_depth, and reads numbers back as fixed-width integers only
 * when they fit. A refusal leaves the parser as an exception and comes back, like the library's
 * own parse errors, as error text.
 */
#include "common/strict_json.hpp"

#include <limits>
#include <set>
#include <vector>

namespace voxtane {

namespace {
// Thrown from inside the parser to stop it at once; the value built so far
// is let go without recursion.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string too_deep() {
    return "arrays and objects nest deeper than " + std::to_string(max_json_depth) + " levels";
}
}  // namespace

std::expected<Json, std::string> parse_json_strict(std::string_view text) {
    // One set of member names per open object; only objects push, so arrays
    // inside objects keep their own scope by depth.
    std::vector<std::pair<int, std::set<std::string>>> open_objects;
    // The depth passed at a start event counts the containers already open, the outermost arriving
    // at 0, so depth max_json_depth means that many levels are open and this one would be one
    // more.
    auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                if (depth >= max_json_depth) throw Refused(too_deep());
                open_objects.push_back({depth, {}});
                break;
            case Json::parse_event_t::array_start:
                if (depth >= max_json_depth) throw Refused(too_deep());
                break;
            case Json::parse_event_t::object_end: open_objects.pop_back(); break;
            case Json::parse_event_t::key:
                // A key belongs to the innermost open object, the back of the list, since objects
                // close in reverse order; insert answers false as second when the name is already
                // in that set.
                if (!open_objects.back().second.insert(parsed.get<std::string>()).second)
                    throw Refused("member \"" + parsed.get<std::string>() + "\" occurs twice");
                break;
            default: break;
        }
        // Answering true keeps every value: the watcher only refuses, it never drops members.
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), watch);
    } catch (const Refused& e) {
        return std::unexpected(std::string(e.what()));
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

std::optional<std::int32_t> json_int32(const Json& value) {
    // is_number_integer is true for unsigned values as well, so the unsigned kind is tested first
    // and checked against the upper bound only; e.g. 3000000000 gives nothing.
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return static_cast<std::int32_t>(v);
        return std::nullopt;
    }
    // Only negative integers reach this branch, so a value below INT32_MIN such as -2147483649
    // gives nothing.
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(v);
    }
    return std::nullopt;
}

std::optional<std::int64_t> json_int64(const Json& value) {
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(v);
        return std::nullopt;
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::uint64_t> json_uint64(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // A negative integer is refused, not wrapped: -1 gives nothing rather than the largest
    // unsigned value.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

}  // namespace voxtane
