#pragma once
// A data home of the test's own; the token folder is resolved from it the way
// start-up does it.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "storage/data_folder.hpp"
#include "support/env_guard.hpp"
#include "support/temp_tree.hpp"

namespace voxtane::test_support {

class StorageTest : public ::testing::Test {
protected:
    StorageTest() {
        env.set("XDG_DATA_HOME", tree.path("data").string());
        init_token_folder();
    }
    ~StorageTest() override { set_token_folder(std::nullopt); }

    [[nodiscard]] std::filesystem::path folder() const { return tree.path("data/com.voxtane.pccheck"); }
    [[nodiscard]] std::filesystem::path state_path() const { return folder() / "state.json"; }

    TempTree tree;
    EnvGuard env;
};

// 32 lowercase hex digits of a version-4 UUID with the RFC 4122 variant.
[[nodiscard]] inline bool is_install_id(const std::string& id) {
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    return id[12] == '4' && std::string_view("89ab").find(id[16]) != std::string_view::npos;
}

}  // namespace voxtane::test_support
