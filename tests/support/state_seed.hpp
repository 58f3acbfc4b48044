#pragma once
// Puts a state file in place for a test, apart from the program's own saver,
// so that a test of the saver never seeds through the code it checks.

#include <gtest/gtest.h>

#include "storage/state_file.hpp"

namespace voxtane::test_support {

// Writes `stored` as state.json in the data folder the environment names, in
// the file's own text form. Use as ASSERT_TRUE(seed_state_file(...)).
[[nodiscard]] testing::AssertionResult seed_state_file(const Stored& stored);

// What the program loads from state.json now.
[[nodiscard]] Result<Stored> load_state_file();

}  // namespace voxtane::test_support
