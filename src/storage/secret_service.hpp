#pragma once
// One item of the desktop's Secret Service, found by its "service" and
// "username" attributes alone, so that it is the same item other standard
// clients (secret-tool, password managers) see under those names.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

namespace voxtane {

// Each call to the service gives up after this long. A service that is
// missing fails at once; this limit is for one that is on the bus but does not
// answer. The keyring's own password prompt is not bounded: it waits for a
// person, and every caller waits on a worker, never on the window's thread.
inline constexpr auto secret_service_time_limit = std::chrono::milliseconds{5000};

// What to do when reading needs the keyring unlocked and no prompt is open yet.
enum class PromptPolicy {
    wait,    // show the prompt and wait for the user's answer
    report,  // show the prompt and answer "asking" at once; the next read waits for it
};

// Why the service gave no answer.
enum class SecretTrouble {
    no_service,  // no Secret Service on this desktop: the file store is the place
    asking,      // the keyring is asking the user for its password now
    unreadable,  // a service is there but did not answer, refused, or its prompt was dismissed
};

struct SecretFailure {
    SecretTrouble trouble;
    std::string message;  // the service's description (never the secret)
};

template <class T>
using SecretResult = std::expected<T, SecretFailure>;

class SecretEntry {
public:
    SecretEntry(std::string service, std::string username);

    // The secret as text; nothing when there is no such item.
    [[nodiscard]] SecretResult<std::optional<std::string>> secret(PromptPolicy policy = PromptPolicy::wait) const;
    // Creates or replaces the item in the default collection.
    [[nodiscard]] SecretResult<void> set_secret(const std::string& secret) const;
    // Removes every item with these attributes; having none is not an error.
    [[nodiscard]] SecretResult<void> remove() const;

private:
    std::string m_service;
    std::string m_username;
};

}  // namespace voxtane
