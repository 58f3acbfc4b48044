#pragma once
// The one owner of a file descriptor.

#include <expected>
#include <string>
#include <utility>

namespace voxtane {

// Owns one file descriptor and closes it when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    [[nodiscard]] explicit operator bool() const { return valid(); }
    // Closes what it holds without looking at the outcome, then holds `fd`.
    void reset(int fd = -1);
    // Closes now and reports what close said: on some file systems a failed
    // write only shows up here.
    [[nodiscard]] std::expected<void, std::string> close();

private:
    int m_fd = -1;
};

}  // namespace voxtane
