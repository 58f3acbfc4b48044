/*
 * Checks reason_phrase: the listed registered codes map to their standard phrases, and any other
 * code, here 0, 299, 418 and 999, gives "<unknown status code>".
 */
#include "site/http_status.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace voxtane {
namespace {

TEST(HttpStatus, KnowsTheRegisteredPhrasesAndNothingElse) {
    struct {
        long status;
        std::string_view phrase;
    } cases[] = {
        {200, "OK"},
        {401, "Unauthorized"},
        {404, "Not Found"},
        {500, "Internal Server Error"},
        {511, "Network Authentication Required"},
        {0, "<unknown status code>"},
        {299, "<unknown status code>"},
        {418, "<unknown status code>"},
        {999, "<unknown status code>"},
    };
    for (const auto& c : cases) EXPECT_EQ(reason_phrase(c.status), c.phrase) << c.status;
}

}  // namespace
}  // namespace voxtane
