/*
 * Reads and writes the window record as a three-member JSON object and clamps sizes between a
 * minimum and the screen. Parsing uses positive_int for both sides and also needs a boolean
 * `maximized`. Writing emits the same three members, so a saved record parses back equal to
 * itself. Loading chains path, whole-file read and parse, and any failed step yields nothing.
 * Saving creates the parent folder before replacing the file.
 */
#include "storage/window_file.hpp"

#include <sys/types.h>

#include <algorithm>

#include "common/command_error.hpp"
#include "common/strict_json.hpp"
#include "storage/data_folder.hpp"
#include "storage/file_io.hpp"

namespace voxtane {

namespace {

// A missing member, a value json_int32 rejects, or zero or below all give nothing, so a bad side
// drops the whole record.
std::optional<int> positive_int(const Json& object, const char* name) {
    auto member = object.find(name);
    if (member == object.end()) return std::nullopt;
    auto value = json_int32(*member);
    if (!value || *value <= 0) return std::nullopt;
    return *value;
}

// The screen cap is applied first and the minimum second, so the minimum wins. For example, saved
// 2000, minimum 800 and screen 600 give min(2000, 600) = 600, then max(600, 800) = 800.
int fit_length(int saved, int minimum, std::optional<int> screen) {
    if (screen) saved = std::min(saved, *screen);
    return std::max(saved, minimum);
}

}  // namespace

std::optional<SavedWindow> parse_saved_window(std::string_view text) {
    auto parsed = parse_json_strict(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto width = positive_int(*parsed, "width");
    auto height = positive_int(*parsed, "height");
    auto maximized = parsed->find("maximized");
    // The three members are checked together; any one missing or mistyped rejects the record.
    if (!width || !height || maximized == parsed->end() || !maximized->is_boolean()) return std::nullopt;
    return SavedWindow{{*width, *height}, maximized->get<bool>()};
}

std::string saved_window_text(const SavedWindow& saved) {
    Json object = Json::object();
    object["width"] = saved.size.width;
    object["height"] = saved.size.height;
    object["maximized"] = saved.maximized;
    // Indented by two spaces; members other than these three are never written.
    return object.dump(2);
}

SavedWindow fit_saved_window(SavedWindow saved, WindowArea minimum, std::optional<WindowArea> screen) {
    saved.size.width =
        fit_length(saved.size.width, minimum.width, screen ? std::optional(screen->width) : std::nullopt);
    saved.size.height =
        fit_length(saved.size.height, minimum.height, screen ? std::optional(screen->height) : std::nullopt);
    return saved;
}

// There is no minimum here, only the cap. For example, area {900, 1200} on screen {1920, 1080}
// gives {900, 1080}; with no screen, the area is returned unchanged.
WindowArea fit_to_screen(WindowArea area, std::optional<WindowArea> screen) {
    if (!screen) return area;
    return {std::min(area.width, screen->width), std::min(area.height, screen->height)};
}

std::optional<std::filesystem::path> window_file_path() {
    auto folder = app_state_folder();
    if (!folder) return std::nullopt;
    return *folder / "window.json";
}

std::optional<SavedWindow> load_saved_window() {
    auto path = window_file_path();
    if (!path) return std::nullopt;
    auto text = read_whole_file(*path);
    if (!text) return std::nullopt;
    return parse_saved_window(*text);
}

std::expected<void, std::string> save_saved_window(const SavedWindow& saved) {
    auto path = window_file_path();
    if (!path) return std::unexpected(std::string("no home folder"));
    // The folder must exist before the file can be replaced. The creation's own error is passed on
    // unchanged.
    if (auto created = create_private_folders(path->parent_path()); !created) return created;
    return replace_file(*path, saved_window_text(saved), mode_t{0600}, ReplacedMode::keep);
}

}  // namespace voxtane
