#pragma once
// One item of the desktop's Secret Service, found by its "service" and
// "username" attributes alone, so that it is the same item other standard
// clients (secret-tool, password managers) see under those names.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace voxtane {

// Each call gives up after this long. A service that is missing fails at once;
// this limit is for one that is on the bus but does not answer, so that the
// window (which asks on its own thread) is never held for the bus's own 25 s.
inline constexpr auto secret_service_time_limit = std::chrono::seconds{10};

class SecretEntry {
public:
    SecretEntry(std::string service, std::string username);

    // The secret as text; nothing when there is no such item. The error is the
    // service's description of why it could not answer (never the secret).
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> secret() const;
    // Creates or replaces the item in the default collection.
    [[nodiscard]] std::expected<void, std::string> set_secret(const std::string& secret) const;
    // Removes every item with these attributes; having none is not an error.
    [[nodiscard]] std::expected<void, std::string> remove() const;

private:
    std::string m_service;
    std::string m_username;
};

}  // namespace voxtane
