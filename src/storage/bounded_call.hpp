#pragma once
// One asynchronous GLib call, waited for on a private main context of the
// calling thread for at most a fixed time, whatever the call does afterwards.

#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "common/glib_handles.hpp"

namespace voxtane {

using AsyncStart = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

// How a call to the Secret Service ended when it gave no answer.
enum class CallFailure {
    absent,     // nothing serves the name, or there is no session bus: the service does not exist here
    refused,    // it answered with an error
    timed_out,  // it did not answer in time
};

struct CallError {
    CallFailure failure;
    std::string message;
};

// What becomes of a call still running at its time limit.
enum class AtTimeLimit {
    cancel,   // cancelled, and abandoned if it has not ended a moment later
    abandon,  // abandoned at once, never cancelled: for calls that cannot be
};

// Starts the call and waits for its result. At `time_limit` the call is
// cancelled; a call that still has not finished a moment later (one that
// ignores its cancellation, as a library that completes its task with no
// error can) is abandoned: nothing is returned and the context it would
// finish on is never run again, so it can write nowhere. With
// AtTimeLimit::abandon the call gets no cancellable at all and is abandoned
// at `time_limit`.
[[nodiscard]] GObjectPtr<GAsyncResult> run_bounded(const AsyncStart& start, std::chrono::milliseconds time_limit,
                                                   AtTimeLimit at_limit = AtTimeLimit::cancel);

// A method call on the session bus to `destination`, bounded like run_bounded.
[[nodiscard]] std::expected<GVariantPtr, CallError> call_bounded(GDBusConnection* connection, const char* destination,
                                                                 const char* path, const char* interface,
                                                                 const char* method, GVariant* parameters,
                                                                 const GVariantType* reply_type,
                                                                 std::chrono::milliseconds time_limit);

// What a GLib error from the bus says about the service.
[[nodiscard]] CallError call_error_of(const GError* error);

}  // namespace voxtane
