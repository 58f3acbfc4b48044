/*
 * Takes one snapshot of the machine. Display detection and system information run alongside while
 * GPU detection runs on the calling thread, and each result is awaited before it is used. The raw
 * results are then narrowed into the snapshot: counts become positive 32-bit values or stay
 * absent, byte totals become whole mebibytes, and the OS label is built from the distribution's
 * name and version.
 */
#include "scan/scan.hpp"

#include <limits>

#include "common/utf8.hpp"
#include "scan/alongside.hpp"
#include "scan/display_detect.hpp"
#include "scan/gpu_detect.hpp"
#include "scan/system_info.hpp"

namespace voxtane {

namespace {

constexpr std::uint64_t bytes_per_mib = 1024 * 1024;

// Zero, negatives and anything above INT32_MAX give nothing. The sign check comes first, so a
// negative count is never cast to uint64_t and wrapped into a huge one. For example, 16 gives 16
// and 3000000000 gives nothing.
template <class Count>
std::optional<std::int32_t> positive_int32(Count count) {
    if (count <= 0 || static_cast<std::uint64_t>(count) > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(count);
}

// Name "Name" and version "1.0" give "Linux (Name 1.0)", a version without a name gives "Linux
// (unknown 1.0)", and neither gives "Linux".
std::string os_label(const std::optional<std::string>& name, const std::optional<std::string>& version) {
    if (version) return "Linux (" + name.value_or("unknown") + " " + *version + ")";
    if (name) return "Linux (" + *name + ")";
    return "Linux";
}

}  // namespace

Snapshot scan_hardware(const ScanEnv& env) {
    // The three sources share nothing, so none waits for another: the scan
    // takes as long as the slowest of them, not their sum. The display tool
    // runs while the graphics tools do, and the /proc and /etc reads (which
    // may wait on a slow mount) run beside both.
    auto display_probe = start_alongside([&env] { return detect_display(env); });
    auto system_probe = start_alongside([&env] { return read_system_info(env); });
    auto gpu = detect_gpu(env);
    // The system result is awaited first, then the display result; the GPU result is already in
    // hand.
    const SystemInfo system = system_probe.get();
    const auto display = display_probe.get();

    Snapshot snapshot;
    if (system.cpus) {
        if (system.cpus->logical_count > 0 && system.cpus->first_brand) {
            auto brand = trim_unicode_whitespace(*system.cpus->first_brand);
            if (!brand.empty()) snapshot.cpu_name = std::string(brand);
        }
        snapshot.cpu_threads = positive_int32(system.cpus->logical_count);
        // Unlike threads, a core count of zero is kept as 0; only counts beyond INT32_MAX are
        // dropped.
        if (system.cpus->physical_cores <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
            snapshot.cpu_cores = static_cast<std::int32_t>(system.cpus->physical_cores);
    }
    // The division floors to whole MiB before the range check, so less than 1 MiB of memory leaves
    // ram_mb absent.
    if (system.total_memory_bytes) snapshot.ram_mb = positive_int32(*system.total_memory_bytes / bytes_per_mib);

    if (auto disk = choose_disk(system.disks)) {
        // A uint64 divided by 2^20 always fits in int64, so these casts cannot overflow.
        snapshot.storage_total_mb = static_cast<std::int64_t>(disk->total_bytes / bytes_per_mib);
        snapshot.storage_free_mb = static_cast<std::int64_t>(disk->available_bytes / bytes_per_mib);
    }

    snapshot.gpu_name = std::move(gpu.name);
    snapshot.gpu_vendor = std::move(gpu.vendor);
    snapshot.gpu_vram_mb = gpu.vram_mib;

    if (display) {
        snapshot.display_width = display->width;
        snapshot.display_height = display->height;
        snapshot.refresh_hz = display->refresh_hz;
    }

    snapshot.os_name = os_label(system.distribution_name, system.distribution_version);
    snapshot.os_version = system.distribution_version;
    snapshot.scanned_at = env.now();
    return snapshot;
}

}  // namespace voxtane
