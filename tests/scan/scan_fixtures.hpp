#pragma once
// A fake machine for scan tests: a root folder with the few kernel and /etc
// files a case needs, and a folder of fake tools that print a recorded output,
// exit with a status, and write each call to a log.

#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_env.hpp"
#include "support/temp_tree.hpp"

namespace voxtane::test_support {

// A recorded tool output from tests/fixtures/scan.
[[nodiscard]] std::string recorded(std::string_view name);

class FakeMachine {
public:
    FakeMachine();

    // A file below the fake root ("/sys/class/drm/card0/device/vendor").
    void file(std::string_view absolute, std::string_view content);
    // A tool that logs its call, prints `output` and exits with `status`.
    void tool(std::string_view name, std::string_view output, int status = 0);
    // "name arg1 arg2" for every tool started, in order.
    [[nodiscard]] std::vector<std::string> calls() const;
    // Tools are looked up only in the fake tool folder.
    [[nodiscard]] ScanEnv env() const;

private:
    TempTree m_tree;
};

}  // namespace voxtane::test_support
