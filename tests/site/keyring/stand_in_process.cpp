#include "stand_in_process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace voxtane::test_support {

StandInProcess::StandInProcess(const std::string& executable) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        execl(executable.c_str(), executable.c_str(), "--port", "0", static_cast<char*>(nullptr));
        // If exec fails the child exits with 127, its write end closes, fgets in the parent sees
        // end of file, and the constructor throws.
        _exit(127);
    }
    close(pipe_ends[1]);
    FILE* output = fdopen(pipe_ends[0], "r");
    char line[256] = {};
    const bool got_line = output && std::fgets(line, sizeof line, output);
    if (output) std::fclose(output);
    const std::string text = got_line ? line : "";
    const std::string prefix = "listening on http://127.0.0.1:";
    if (text.rfind(prefix, 0) != 0) {
        // A constructor that throws runs no destructor, so the child is stopped here.
        stop();
        throw std::runtime_error("the stand-in site did not start: " + text);
    }
    m_port = std::stoi(text.substr(prefix.size()));
    m_origin = "http://127.0.0.1:" + std::to_string(m_port);
}

StandInProcess::~StandInProcess() {
    stop();
}

void StandInProcess::stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

}  // namespace voxtane::test_support
