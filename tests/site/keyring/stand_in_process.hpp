#pragma once
// The stand-in site as a real child process on loopback, stopped when the test ends.

#include <sys/types.h>

#include <string>

namespace voxtane::test_support {

class StandInProcess {
public:
    // Starts the program at `executable` and waits for the line that names its address.
    explicit StandInProcess(const std::string& executable);
    ~StandInProcess();
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    // "http://127.0.0.1:PORT"
    [[nodiscard]] const std::string& origin() const { return m_origin; }
    [[nodiscard]] int port() const { return m_port; }

private:
    void stop();

    pid_t m_pid = -1;
    std::string m_origin;
    int m_port = -1;
};

}  // namespace voxtane::test_support
