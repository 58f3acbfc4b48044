#pragma once
// The keyring's own question to the user: a Secret Service that must be
// unlocked answers with a prompt object, and shows its password dialog once
// asked to. That is a person's question, so it gets no deadline; it runs on a
// thread of its own, so whoever needs the keyring can wait for it or go on.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace voxtane {

class KeyringPrompt {
public:
    enum class Stage {
        opening,    // asked to show itself, no answer yet
        open,       // shown: the user is being asked
        unlocked,   // the user answered and the keyring is open
        dismissed,  // the user (or the service) closed it without unlocking
        failed,     // it could not be shown, or its service went away
    };

    // Asks the service `owner` (its unique bus name) to show the prompt at
    // `path`. Showing it must be answered within `time_limit`; the answer
    // to the question itself is waited for as long as it takes.
    static std::shared_ptr<KeyringPrompt> show(GDBusConnection* connection, std::string owner, std::string path,
                                               std::chrono::milliseconds time_limit);

    // Returns once the prompt is shown or has ended.
    Stage wait_until_shown();
    // Returns once the prompt has ended.
    Stage wait_for_answer();

private:
    void set(Stage stage);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Stage m_stage = Stage::opening;
};

}  // namespace voxtane
