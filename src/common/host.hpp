#pragma once
// What commands need from the host, as plain callables so that the core runs
// the same under the window, under --scan and in tests.

#include <functional>
#include <optional>
#include <string>

namespace voxtane {

// Hands an address to the user's default browser. Answers nothing on success,
// or the opener's description of the failure.
using BrowserOpener = std::function<std::optional<std::string>(const std::string& address)>;

// Runs a task on the GUI thread at its next idle moment; callable from any thread.
using GuiPoster = std::function<void(std::function<void()>)>;

// Starts an independent task on a worker thread and returns at once.
using TaskStarter = std::function<void(std::function<void()>)>;

}  // namespace voxtane
