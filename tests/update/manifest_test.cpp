#include "update/manifest.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "update/update_fixtures.hpp"

namespace voxtane::update {
namespace {

using Json = nlohmann::ordered_json;

const std::string signature_text = "untrusted comment: x\nRUQ=\ntrusted comment: y\nAA==\n";

Json good_manifest() {
    return Json::parse(
        test_support::manifest_text("1.2.3", "Faster scans", "https://voxtane.com/dl/pccheck", 4096, signature_text));
}

TEST(Manifest, ReadsTheEntryOfThisPlatform) {
    auto release = parse_manifest(good_manifest().dump());
    ASSERT_TRUE(release) << release.error();
    ASSERT_TRUE(release->has_value());
    const Release& r = **release;
    EXPECT_EQ(r.version, "1.2.3");
    EXPECT_EQ(r.notes, "Faster scans");
    EXPECT_EQ(r.url, "https://voxtane.com/dl/pccheck");
    EXPECT_EQ(r.size, 4096u);
    EXPECT_EQ(r.signature, signature_text);

    auto without_notes = good_manifest();
    without_notes["notes"] = nullptr;
    EXPECT_EQ((*parse_manifest(without_notes.dump()))->notes, std::nullopt);
    without_notes.erase("notes");
    EXPECT_EQ((*parse_manifest(without_notes.dump()))->notes, std::nullopt);
}

TEST(Manifest, OffersNothingWithoutAnEntryForThisPlatform) {
    auto manifest = good_manifest();
    manifest["platforms"] = {{"windows-x86_64", manifest["platforms"]["linux-x86_64"]}};
    auto release = parse_manifest(manifest.dump());
    ASSERT_TRUE(release) << release.error();
    EXPECT_FALSE(release->has_value());
}

TEST(Manifest, RefusesWrongTypesAndMalformedMembers) {
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
    };
    const Case cases[] = {
        {"version missing", [](Json& m) { m.erase("version"); }},
        {"version a number", [](Json& m) { m["version"] = 2; }},
        {"version with v prefix", [](Json& m) { m["version"] = "v1.2.3"; }},
        {"version not semver, no platform entry",
         [](Json& m) {
             m["version"] = "1.2";
             m["platforms"] = Json::object();
         }},
        {"notes a number", [](Json& m) { m["notes"] = 5; }},
        {"notes an object",
         [](Json& m) {
             m["notes"] = {{"en", "x"}};
         }},
        {"pub_date missing", [](Json& m) { m.erase("pub_date"); }},
        {"pub_date a number", [](Json& m) { m["pub_date"] = 1714564800; }},
        {"platforms missing", [](Json& m) { m.erase("platforms"); }},
        {"platforms an array", [](Json& m) { m["platforms"] = Json::array(); }},
        {"entry a string", [](Json& m) { m["platforms"]["linux-x86_64"] = "https://voxtane.com/x"; }},
        {"url missing", [](Json& m) { m["platforms"]["linux-x86_64"].erase("url"); }},
        {"url plain http", [](Json& m) { m["platforms"]["linux-x86_64"]["url"] = "http://voxtane.com/x"; }},
        {"url plain http by name", [](Json& m) { m["platforms"]["linux-x86_64"]["url"] = "http://localhost/x"; }},
        {"url not an address", [](Json& m) { m["platforms"]["linux-x86_64"]["url"] = "pccheck.bin"; }},
        {"size a string", [](Json& m) { m["platforms"]["linux-x86_64"]["size"] = "4096"; }},
        {"size a fraction", [](Json& m) { m["platforms"]["linux-x86_64"]["size"] = 4096.5; }},
        {"size written as a float", [](Json& m) { m["platforms"]["linux-x86_64"]["size"] = 4096.0; }},
        {"size negative", [](Json& m) { m["platforms"]["linux-x86_64"]["size"] = -1; }},
        {"size zero", [](Json& m) { m["platforms"]["linux-x86_64"]["size"] = 0; }},
        {"size past the cap", [](Json& m) { m["platforms"]["linux-x86_64"]["size"] = package_size_limit + 1; }},
        {"signature missing", [](Json& m) { m["platforms"]["linux-x86_64"].erase("signature"); }},
        {"signature an array", [](Json& m) { m["platforms"]["linux-x86_64"]["signature"] = Json::array(); }},
        {"a member of its own nested 1,000 deep",
         [](Json& m) {
             Json nested = Json::array();
             for (int level = 1; level < 1000; ++level) nested = Json::array({std::move(nested)});
             m["extra"] = std::move(nested);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manifest = good_manifest();
        c.change(manifest);
        EXPECT_FALSE(parse_manifest(manifest.dump()));
    }
    const char* texts[] = {"",      "[]",
                           "null",  "{\"version\": \"1.2.3\"",
                           "{} {}", R"({"version": "1.2.3", "version": "1.2.4", "pub_date": "x", "platforms": {}})"};
    for (auto text : texts) EXPECT_FALSE(parse_manifest(text)) << text;
}

TEST(Manifest, AllowsPlainHttpOnlyToLiteralLoopbackAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"https://voxtane.com/dl/x", true},
        {"https://203.0.113.5:8443/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.3.2.1/x", true},
        {"http://[::1]:9000/x", true},
        {"http://voxtane.com/x", false},
        {"http://localhost/x", false},
        {"http://10.0.0.1/x", false},
        {"http://192.168.1.1/x", false},
        {"http://127.0.0.1.nip.example/x", false},
        {"http://128.0.0.1/x", false},
        {"http://[::2]/x", false},
        {"https://user:secret@voxtane.com/x", false},
        {"ftp://voxtane.com/x", false},
        {"file:///usr/bin/voxtane-pc-check", false},
        {"HTTP://127.0.0.1/x", true},
        {"", false},
    };
    for (auto [url, allowed] : cases) EXPECT_EQ(is_allowed_url(url), allowed) << url;
}

}  // namespace
}  // namespace voxtane::update
