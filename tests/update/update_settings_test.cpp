// The build refuses update settings that could never verify an update.

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"
#include "update/update_fixtures.hpp"

namespace voxtane::update {
namespace {

// Runs the CMake check script in script mode (-P) once per case, passing endpoint and key as -D
// definitions. A case counts as configuring exactly when cmake exits with status 0, and its output
// is shown on a mismatch.
TEST(UpdateBuildSettings, RefuseAnEndpointWithoutAUsableKey) {
    test_support::TempTree tree;
    test_support::MinisignKey key(tree.path("key"));
    const auto good_key = key.public_line();
    // VOXTANE_SOURCE_DIR must be a string literal from the build, since it is joined to the path
    // by literal concatenation.
    const std::string check_script = VOXTANE_SOURCE_DIR "/cmake/update_key_check.cmake";
    struct Case {
        const char* name;
        std::string endpoint;
        std::string key;
        bool configures;
    };
    // The bad keys are made from the generated public line, so each case differs from an accepted
    // setting in one respect only.
    const Case cases[] = {
        {"both off", "", "", true},
        {"https endpoint and key", "https://voxtane.com/desktop/latest.json", good_key, true},
        {"loopback endpoint and key", "http://127.0.0.1:8080/latest.json", good_key, true},
        {"endpoint without key", "https://voxtane.com/latest.json", "", false},
        {"key with a character missing", "https://voxtane.com/latest.json", good_key.substr(1), false},
        {"key with extra characters", "https://voxtane.com/latest.json", good_key + "AAAA", false},
        {"whole key file", "https://voxtane.com/latest.json", "untrusted comment: minisign public key", false},
        {"not base64", "https://voxtane.com/latest.json", "RWQ" + std::string(53, '*'), false},
        {"another algorithm", "https://voxtane.com/latest.json", "RUQ" + good_key.substr(3), false},
        {"plain http endpoint", "http://voxtane.com/latest.json", good_key, false},
        {"endpoint with a quote", "https://voxtane.com/\"latest.json", good_key, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = test_support::run_process({"cmake", "-DVOXTANE_UPDATE_ENDPOINT=" + c.endpoint,
                                              "-DVOXTANE_UPDATE_PUBKEY=" + c.key, "-P", check_script});
        EXPECT_EQ(run.exit_status == 0, c.configures) << run.output;
    }
}

}  // namespace
}  // namespace voxtane::update
