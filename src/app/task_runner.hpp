#pragma once
// The asynchronous side of the command bridge: any number of independent tasks,
// plus one worker set aside for blocking scan work.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace voxtane {

// Starts every task on a thread of its own. Tasks are independent and may
// block on a request for up to its time limit, so a fixed pool would let a few
// slow requests hold up the rest. Threads are detached: the process exits when
// the window closes without waiting for them. Throws std::system_error when
// no thread can be made (at the user's process limit); the task is then
// dropped unrun, on the calling thread.
void start_detached_task(std::function<void()> task);

// One thread that runs blocking jobs one after another, so that the probing
// tools of two scans never run side by side.
class BlockingWorker {
public:
    BlockingWorker() = default;
    BlockingWorker(const BlockingWorker&) = delete;
    BlockingWorker& operator=(const BlockingWorker&) = delete;
    ~BlockingWorker();

    // Queues `job`; the future carries its result, or the exception it threw.
    template <class F>
    auto run(F job) -> std::future<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        auto result = task->get_future();
        enqueue([task] { (*task)(); });
        return result;
    }

private:
    void enqueue(std::function<void()> job);
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;  // started with the first job
};

}  // namespace voxtane
