/*
 * Starts tasks on detached threads, and runs blocking jobs in order on one thread, started by the
 * first job, that drains a locked queue until the destructor stops and joins it.
 */
#include "app/task_runner.hpp"

namespace voxtane {

void start_detached_task(std::function<void()> task) {
    std::thread(std::move(task)).detach();
}

BlockingWorker::~BlockingWorker() {
    {
        std::scoped_lock hold(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void BlockingWorker::enqueue(std::function<void()> job) {
    {
        std::scoped_lock hold(m_mutex);
        m_jobs.push_back(std::move(job));
        if (!m_thread.joinable()) m_thread = std::thread([this] { loop(); });
    }
    m_wake.notify_one();
}

void BlockingWorker::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock hold(m_mutex);
            m_wake.wait(hold, [this] { return m_stopping || !m_jobs.empty(); });
            // Returns only when stopping with an empty queue, so jobs queued before destruction
            // still run first.
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

}  // namespace voxtane
