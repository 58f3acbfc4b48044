#pragma once
// Runs a probe on a thread of its own while the caller goes on with another.

#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace voxtane {

// Starts `probe` now on a new thread and answers its future; the future's
// destructor waits for the thread, so a probe never outlives the scope that
// holds its future, whatever that scope throws. When no thread can be had, the
// probe runs later on the caller's own thread, when its result is asked for:
// the scan is then slower, but it still never fails.
template <class Probe>
[[nodiscard]] std::future<std::invoke_result_t<Probe&>> start_alongside(Probe probe) {
    try {
        return std::async(std::launch::async, probe);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(probe));
    }
}

}  // namespace voxtane
