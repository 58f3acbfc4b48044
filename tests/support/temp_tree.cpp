/*
 * Creates a uniquely named folder under the system temp folder and removes it with everything
 * inside when the TempTree goes away. Teardown first gives the owner full rights on every nested
 * real folder and on the root, so that read-only folders left by a test do not stop the removal.
 * Every teardown error is ignored, so the destructor never throws. file creates the missing
 * parents, writes the content and then sets the mode. script builds on file, and read_file throws
 * when the path cannot be opened.
 */
#include "support/temp_tree.hpp"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace voxtane::test_support {

TempTree::TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "voxtane-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the name of the folder it
    // created.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
}

TempTree::~TempTree() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; open them up so they can go.
    for (auto it = std::filesystem::recursive_directory_iterator(m_root, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    // The recursive iterator never visits the root itself, so the root's rights are restored here.
    std::filesystem::permissions(m_root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(m_root, ignored);
}

std::filesystem::path TempTree::file(std::string_view relative, std::optional<std::string_view> content,
                                     std::filesystem::perms mode) {
    auto target = m_root / relative;
    std::filesystem::create_directories(target.parent_path());
    if (!content) return target;
    {
        // The inner scope closes the stream before permissions runs. Because the mode is applied
        // after writing, a read-only mode does not stop the write.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << *content;
    }
    std::filesystem::permissions(target, mode);
    return target;
}

std::filesystem::path TempTree::script(std::string_view relative, std::string_view body) {
    using std::filesystem::perms;
    return file(relative, "#!/bin/sh\n" + std::string(body) + "\n", perms::owner_all);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace voxtane::test_support
