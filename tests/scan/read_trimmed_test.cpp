#include "scan/read_trimmed.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "common/unique_fd.hpp"
#include "scan/amdgpu_ids.hpp"
#include "scan/system_info.hpp"
#include "scan_fixtures.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

TEST(ReadTrimmed, StripsOuterWhitespaceAndRejectsWhatItCannotRead) {
    test_support::TempTree tree;
    struct {
        const char* name;
        std::optional<std::string> content, expected;
    } cases[] = {
        {"trailing newline", "NVIDIA\n", "NVIDIA"},
        {"inner space kept", "  0x10de  value \n", "0x10de  value"},
        {"only whitespace", " \n\t", ""},
        {"unicode white space", "\u00a0connected\u2003", "connected"},
        {"missing file", std::nullopt, std::nullopt},
        {"not utf-8", "\xff\xfe", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_trimmed(tree.file(c.name, c.content)), c.expected);
    }
    EXPECT_EQ(read_trimmed(tree.root()), std::nullopt);  // a folder is not a file
}

// Runs `read` on a thread of its own. Should it block on the FIFO at `fifo`,
// the test fails and the FIFO gets a writer that leaves at once, which ends
// the read with nothing, so that the test itself never hangs.
template <class Read>
auto read_or_fail_if_blocked(Read read, const std::filesystem::path& fifo) {
    auto reading = std::async(std::launch::async, read);
    if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the read waited on a FIFO";
        UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    return reading.get();
}

// Something planted where the scan looks for a file: it must neither wait on
// it nor read it into memory, and goes on as if the file were not there.
TEST(ScanReader, TakesAFifoADeviceAndAnOversizedFileForNoFile) {
    enum class Planted { fifo, link_to_dev_zero, sparse_8_gib, ids_one_byte_too_many, ids_at_the_cap };
    const std::string data_line = "163F,\tAE,\tfrom a data folder\n";
    // Lines of the ids file's own format, `bytes` long in all.
    auto ids_text_of_size = [](std::size_t bytes) {
        std::string text;
        while (text.size() < bytes) text += "7310,\t00,\tAMD FirePro W7000\n";
        text.resize(bytes - 1);
        return text + "\n";
    };
    const struct {
        const char* name;
        Planted planted;
        bool read_as_ids;  // whether it is the ids file the scan takes
    } cases[] = {
        {"FIFO", Planted::fifo, false},
        {"link to /dev/zero", Planted::link_to_dev_zero, false},
        {"8 GiB sparse file", Planted::sparse_8_gib, false},
        {"ids file one byte over its cap", Planted::ids_one_byte_too_many, false},
        {"ids file at its cap", Planted::ids_at_the_cap, true},
    };
    for (const auto& c : cases) {
        for (const char* where : {"/usr/share/libdrm/amdgpu.ids", "/proc/meminfo"}) {
            const bool is_ids_case =
                c.planted == Planted::ids_one_byte_too_many || c.planted == Planted::ids_at_the_cap;
            if (is_ids_case && std::string_view(where) != "/usr/share/libdrm/amdgpu.ids") continue;
            SCOPED_TRACE(std::string(c.name) + " at " + where);
            test_support::FakeMachine machine;
            machine.file("/opt/share/libdrm/amdgpu.ids", data_line);
            machine.file("/proc/cpuinfo", "processor : 0\nmodel name : Test CPU\n");
            ScanEnv env = machine.env();
            env.data_dirs = "/opt/share";
            const auto planted = env.file(where);
            std::filesystem::create_directories(planted.parent_path());
            std::string ids_text;
            switch (c.planted) {
                case Planted::fifo: ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); break;
                case Planted::link_to_dev_zero: std::filesystem::create_symlink("/dev/zero", planted); break;
                case Planted::sparse_8_gib: {
                    UniqueFd file(::open(planted.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
                    ASSERT_TRUE(file.valid());
                    ASSERT_EQ(::ftruncate(file.get(), off_t{8} << 30), 0);
                    break;
                }
                case Planted::ids_one_byte_too_many:
                case Planted::ids_at_the_cap:
                    ids_text = ids_text_of_size(max_amdgpu_ids_bytes + (c.planted == Planted::ids_at_the_cap ? 0 : 1));
                    machine.file(where, ids_text);
                    break;
            }

            if (std::string_view(where) == "/proc/meminfo") {
                const SystemInfo info = read_or_fail_if_blocked([&] { return read_system_info(env); }, planted);
                EXPECT_EQ(info.total_memory_bytes, std::nullopt);
                // The other files are read as ever.
                EXPECT_EQ(info.cpus, (CpuList{1, " Test CPU", 1}));
                continue;
            }
            const auto ids = read_or_fail_if_blocked([&] { return read_amdgpu_ids(env); }, planted);
            EXPECT_EQ(ids, c.read_as_ids ? ids_text : data_line);
            EXPECT_EQ(read_or_fail_if_blocked([&] { return read_text(planted); }, planted), std::nullopt);
            EXPECT_EQ(read_or_fail_if_blocked([&] { return read_trimmed(planted); }, planted), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace voxtane
