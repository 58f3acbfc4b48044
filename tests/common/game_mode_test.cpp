/*
 * Checks is_game_mode_desktop against a table: "gamescope" must be a whole colon-separated entry,
 * "Gamescope" counts too, and an empty value is false.
 */
#include "common/game_mode.hpp"

#include <gtest/gtest.h>

namespace voxtane {
namespace {

TEST(GameModeDesktop, IsGamescopeAnywhereInTheList) {
    const struct {
        const char* value;
        bool game_mode;
    } cases[] = {
        {"gamescope", true}, {"KDE:gamescope", true}, {"Gamescope", true},       {"GNOME", false},
        {"", false},         {"gamescopex", false},   {"xgamescope:KDE", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_game_mode_desktop(c.value), c.game_mode) << c.value;
}

}  // namespace
}  // namespace voxtane
