// Wall time of one scan against its critical path, both measured in the same
// run. The scan waits only where one source needs another's answer: in the
// graphics branch the NVIDIA tool comes first, then OpenGL and Vulkan together,
// then the PCI listing; the display tool and the /proc and /etc reads run
// beside it. The critical path is the slowest of those chains, each stage
// counted at its slowest tool.
//
//   scan_critical_path fake [runs]       stand-in tools that each sleep 200 ms
//   scan_critical_path fake-amd [runs]   the same on an AMD machine whose card
//                                        libdrm's amdgpu.ids does not know
//   scan_critical_path real [runs]       this machine's tools, each also timed alone
//
// Prints the medians and their ratio; the scan's target is 1.15 at most.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scan/amdgpu_ids.hpp"
#include "scan/scan.hpp"
#include "scan/system_info.hpp"
#include "scan/wayland_display.hpp"

namespace {

using namespace voxtane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double target_ratio = 1.15;
constexpr double fake_tool_ms = 200;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The tools a scan started, with how long each took inside that scan.
class ToolLog {
public:
    ToolRunner runner() {
        return [this](std::string_view program, const std::vector<std::string>& arguments, std::string_view search_path,
                      ToolDisplay display) {
            const auto start = Clock::now();
            auto output = run_tool_limited(program, arguments, search_path, display);
            const double took = ms_since(start);
            std::scoped_lock hold(m_mutex);
            m_ran[std::string(program)] = {arguments, took};
            return output;
        };
    }
    struct Run {
        std::vector<std::string> arguments;
        double ms = 0;
    };
    std::map<std::string, Run> ran() const {
        std::scoped_lock hold(m_mutex);
        return m_ran;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Run> m_ran;
};

// The stages of each chain; a stage lasts as long as its slowest tool.
// The compositor, when there is one, is asked first on the display chain.
double critical_path_ms(const std::map<std::string, double>& tool_ms, double system_ms, double compositor_ms = 0) {
    auto stage = [&](std::initializer_list<const char*> tools) {
        double slowest = 0;
        for (const char* tool : tools)
            if (auto found = tool_ms.find(tool); found != tool_ms.end()) slowest = std::max(slowest, found->second);
        return slowest;
    };
    const double graphics = stage({"nvidia-smi"}) + stage({"glxinfo", "vulkaninfo"}) + stage({"lspci"});
    const double display = compositor_ms + stage({"xrandr"});
    return std::max({graphics, display, system_ms});
}

double sum_ms(const std::map<std::string, double>& tool_ms) {
    double sum = 0;
    for (const auto& [tool, ms] : tool_ms) sum += ms;
    return sum;
}

struct Sample {
    double scan_ms, path_ms, sum_ms, compositor_ms = 0;
    std::vector<std::string> tools;
    std::map<std::string, double> in_scan_ms, alone_ms;  // per tool
};

// The same tools, with the same arguments, each timed alone right after the scan.
std::map<std::string, double> time_alone(const std::map<std::string, ToolLog::Run>& ran, const ScanEnv& env) {
    std::map<std::string, double> alone;
    for (const auto& [tool, r] : ran) {
        const auto start = Clock::now();
        (void)run_tool_limited(tool, r.arguments, env.search_path);
        alone[tool] = ms_since(start);
    }
    return alone;
}

void report(const char* title, const char* path_meaning, const std::vector<Sample>& samples) {
    std::vector<double> scans, paths, sums, ratios;
    for (const auto& s : samples) {
        scans.push_back(s.scan_ms);
        paths.push_back(s.path_ms);
        sums.push_back(s.sum_ms);
        ratios.push_back(s.scan_ms / s.path_ms);
    }
    std::string tools;
    for (const auto& tool : samples.back().tools) tools += (tools.empty() ? "" : ", ") + tool;
    const double ratio = median(scans) / median(paths);
    std::printf("%s, %zu runs, tools asked: %s\n", title, samples.size(), tools.c_str());
    std::printf("  scan wall time (median)          %8.1f ms\n", median(scans));
    std::printf("  critical path (median)           %8.1f ms  (%s)\n", median(paths), path_meaning);
    std::printf("  the same tools one after another %8.1f ms  (their sum)\n", median(sums));
    std::printf("  scan / critical path             %8.2f     (median of per-run ratios %.2f; target <= %.2f: %s)\n",
                ratio, median(ratios), target_ratio, ratio <= target_ratio ? "met" : "missed");
    std::vector<double> compositor;
    for (const auto& s : samples)
        if (s.compositor_ms > 0) compositor.push_back(s.compositor_ms);
    if (!compositor.empty())
        std::printf("    %-12s alone %7.1f ms (the display chain's first step; it answered)\n", "compositor",
                    median(compositor));
    for (const auto& tool : samples.back().tools) {
        std::vector<double> in_scan, alone;
        for (const auto& s : samples) {
            if (auto found = s.in_scan_ms.find(tool); found != s.in_scan_ms.end()) in_scan.push_back(found->second);
            if (auto found = s.alone_ms.find(tool); found != s.alone_ms.end()) alone.push_back(found->second);
        }
        if (in_scan.empty()) continue;
        std::printf("    %-12s in the scan %7.1f ms", tool.c_str(), median(in_scan));
        if (!alone.empty()) std::printf(", alone %7.1f ms", median(alone));
        std::printf("\n");
    }
}

enum class FakeCard { nvidia, amd_unknown_to_libdrm };

// Stand-in tools that sleep and answer like a machine where every tool runs:
// an NVIDIA card whose driver tool gives no answer, a software renderer in
// OpenGL and Vulkan (so the PCI listing is asked), and a display. On the AMD
// machine the NVIDIA tool is not asked; its card, a Phoenix APU, is newer than
// Debian 12's amdgpu.ids, so the scan reads the whole list before the PCI
// listing: the longest that step can take.
fs::path make_fake_machine(FakeCard fake_card) {
    char pattern[] = "/tmp/voxtane-scan-bench-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    fs::create_directories(dir / "tools");
    const fs::path device = dir / "root/sys/class/drm/card0/device";
    fs::create_directories(device);
    if (fake_card == FakeCard::nvidia) {
        std::ofstream(device / "vendor") << "0x10de\n";
    } else {
        std::ofstream(device / "vendor") << "0x1002\n";
        std::ofstream(device / "device") << "0x15bf\n";
        std::ofstream(device / "revision") << "0xc4\n";
        fs::create_directories(dir / "root/usr/share");
        fs::create_directory_symlink("/usr/share/libdrm", dir / "root/usr/share/libdrm");
    }
    // The system reads are the machine's own.
    fs::create_directory_symlink("/proc", dir / "root/proc");
    fs::create_directory_symlink("/etc", dir / "root/etc");
    const std::map<std::string, std::string> outputs{
        {"nvidia-smi", ""},
        {"glxinfo", "OpenGL renderer string: llvmpipe (LLVM 15.0.6, 256 bits)\n"},
        {"vulkaninfo", "deviceType = PHYSICAL_DEVICE_TYPE_CPU\ndeviceName = llvmpipe (LLVM 15.0.6, 256 bits)\n"},
        {"lspci", "01:00.0 \"VGA compatible controller\" \"NVIDIA Corporation\" \"GA104 [GeForce RTX 3070]\"\n"},
        {"xrandr", "Screen 0: minimum 8 x 8, current 2560 x 1440\n   2560x1440     59.95 +  143.91*\n"},
    };
    for (const auto& [tool, output] : outputs) {
        const fs::path script = dir / "tools" / tool;
        std::ofstream(script) << "#!/bin/sh\nsleep " << fake_tool_ms / 1000 << "\nprintf '%s' '" << output << "'\n"
                              << (output.empty() ? "exit 1\n" : "");
        fs::permissions(script, fs::perms::owner_all);
    }
    return dir;
}

std::vector<std::string> names(const std::map<std::string, ToolLog::Run>& ran) {
    std::vector<std::string> tools;
    for (const auto& [tool, run] : ran) tools.push_back(tool);
    return tools;
}

Sample scan_once(ScanEnv env, std::map<std::string, ToolLog::Run>& ran) {
    ToolLog log;
    env.tool_runner = log.runner();
    const auto start = Clock::now();
    (void)scan_hardware(env);
    const double scan_ms = ms_since(start);
    ran = log.ran();
    Sample sample{scan_ms, 0, 0, 0, names(ran), {}, {}};
    for (const auto& [tool, run] : ran) sample.in_scan_ms[tool] = run.ms;
    return sample;
}

// The AMD name look-up by itself: finding and reading the list, then the
// card's lines, as the scan does when no tool named the card.
void time_amdgpu_ids_lookup(const ScanEnv& env) {
    std::vector<double> times;
    bool found_list = false;
    for (int run = 0; run < 101; ++run) {
        const auto start = Clock::now();
        auto ids = read_amdgpu_ids(env);
        if (ids) (void)amdgpu_ids_name(*ids, 0x15BF, 0xC4);
        times.push_back(ms_since(start));
        found_list = ids.has_value();
    }
    std::printf("  amdgpu.ids look-up alone (median of 101): %.3f ms%s\n", median(times),
                found_list ? "" : " (no amdgpu.ids on this machine)");
}

// Asking the compositor alone, as the scan does first on its display chain;
// 0 without one (WAYLAND_DISPLAY unset) or when it gave no mode.
double time_compositor(const ScanEnv& env) {
    const auto start = Clock::now();
    const bool answered = ask_compositor(env).has_value();
    const double took = ms_since(start);
    return answered ? took : 0;
}

void bench_fake(FakeCard fake_card, int runs) {
    const fs::path dir = make_fake_machine(fake_card);
    ScanEnv env;
    env.root = dir / "root";
    env.search_path = (dir / "tools").string();
    env.data_dirs = "/usr/share";
    std::vector<Sample> samples;
    std::vector<double> alone_paths;
    for (int run = 0; run <= runs; ++run) {
        std::map<std::string, ToolLog::Run> ran;
        Sample sample = scan_once(env, ran);
        std::map<std::string, double> nominal;
        for (const auto& [tool, r] : ran) nominal[tool] = fake_tool_ms;
        sample.sum_ms = sum_ms(nominal);
        // Starting a tool costs time of its own on top of its sleep; timed
        // alone, it shows how much of the gap to the sleeps that is.
        sample.alone_ms = time_alone(ran, env);
        sample.compositor_ms = time_compositor(env);
        sample.path_ms = critical_path_ms(nominal, 0, sample.compositor_ms);
        alone_paths.push_back(critical_path_ms(sample.alone_ms, 0, sample.compositor_ms));
        if (run > 0) samples.push_back(sample);  // the first one warms the file cache
    }
    report(fake_card == FakeCard::nvidia ? "(a) stand-in tools, 200 ms each"
                                         : "(a') stand-in tools, 200 ms each, AMD card unknown to amdgpu.ids",
           "the sleeps on the longest chain", samples);
    alone_paths.erase(alone_paths.begin());
    std::printf("  the longest chain of the same tools timed alone: %.1f ms\n", median(alone_paths));
    if (fake_card == FakeCard::amd_unknown_to_libdrm) time_amdgpu_ids_lookup(env);
    fs::remove_all(dir);
}

void bench_real(int runs) {
    ScanEnv env;
    std::vector<Sample> samples;
    for (int run = 0; run <= runs; ++run) {
        std::map<std::string, ToolLog::Run> ran;
        Sample sample = scan_once(env, ran);
        const auto alone = time_alone(ran, env);
        const auto start = Clock::now();
        (void)read_system_info(env);
        const double system_ms = ms_since(start);
        sample.alone_ms = alone;
        sample.path_ms = critical_path_ms(alone, system_ms);
        sample.sum_ms = sum_ms(alone) + system_ms;
        if (run > 0) samples.push_back(sample);
    }
    report("(b) this machine's tools", "the slowest chain of the same tools timed alone", samples);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (mode == "fake") {
        bench_fake(FakeCard::nvidia, runs);
    } else if (mode == "fake-amd") {
        bench_fake(FakeCard::amd_unknown_to_libdrm, runs);
    } else if (mode == "real") {
        bench_real(runs);
    } else {
        std::fprintf(stderr, "usage: %s fake|fake-amd|real [runs]\n", argv[0]);
        return 2;
    }
    return 0;
}
