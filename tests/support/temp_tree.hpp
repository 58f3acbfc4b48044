#pragma once
// A temporary folder for one test, removed at the end of the test.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace voxtane::test_support {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    [[nodiscard]] std::filesystem::path path(std::string_view relative) const { return m_root / relative; }

    // Writes `content` at `relative` (parents created); no content writes nothing.
    std::filesystem::path file(std::string_view relative, std::optional<std::string_view> content,
                               std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write);
    // An executable shell script at `relative`.
    std::filesystem::path script(std::string_view relative, std::string_view body);

private:
    std::filesystem::path m_root;
};

[[nodiscard]] std::string read_file(const std::filesystem::path& path);

}  // namespace voxtane::test_support
