#pragma once
// The one window's fixed settings. The shell builds the window from these and
// the setup hook finds it again by its label.

#include <string_view>

#include "common/app_identity.hpp"

namespace voxtane {

struct WindowSize {
    int width;
    int height;
};

inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view main_window_title = product_name;
// Logical pixels of the area inside the frame.
inline constexpr WindowSize main_window_start_size{1040, 720};
inline constexpr WindowSize main_window_minimum_size{780, 600};

}  // namespace voxtane
