#pragma once
#include <mutex>
#include <utility>

namespace voxtane {

// A value reachable only through its own lock. Callers copy out what they need
// and let go before doing anything slow.
template <class T>
class Guarded {
public:
    template <class F>
    decltype(auto) with(F&& use) {
        std::scoped_lock hold(m_mutex);
        return std::forward<F>(use)(m_value);
    }

private:
    std::mutex m_mutex;
    T m_value{};
};

}  // namespace voxtane
