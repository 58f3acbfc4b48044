/*
 * Finds the work area of the monitor a new window will open on, trying the monitor under the
 * pointer, then the primary one, then the first one.
 */
#include "shell/gtk_monitor_area.hpp"

#include <gtk/gtk.h>

namespace voxtane::gui {

std::optional<WindowArea> opening_monitor_area() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = nullptr;
    if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
        if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
            int x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            monitor = gdk_display_get_monitor_at_point(display, x, y);
        }
    }
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // A monitor that reports an empty or negative work area gives nothing rather than a size of
    // zero.
    if (area.width <= 0 || area.height <= 0) return std::nullopt;
    return WindowArea{area.width, area.height};
}

}  // namespace voxtane::gui
