#pragma once
// The command surface: the table of commands the page may call, and the
// dispatch rules (exact names, argument checks, sync or async, error record).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "app/task_runner.hpp"
#include "common/command_error.hpp"
#include "common/host.hpp"

namespace voxtane {

// Everything a command may reach besides its arguments.
struct CommandContext {
    AppState& state;
    BrowserOpener open_browser;
    BlockingWorker& blocking;
};

enum class CommandKind { sync, async };

struct Command {
    std::string_view name;
    CommandKind kind;
    // Names of the arguments the command needs; each must be a string.
    std::vector<std::string_view> string_arguments;
    // Receives the argument object after its check has passed.
    std::function<Result<Json>(CommandContext&, const Json& arguments)> run;
};

// Each subsystem lists its own commands; the table is their union.
std::vector<Command> app_commands();
std::vector<Command> storage_commands();
std::vector<Command> scan_commands();
std::vector<Command> site_commands();
std::vector<Command> update_commands();
[[nodiscard]] std::vector<Command> command_table();

// Starts get_local_pc_profile's lookup on a worker now; the first call of the
// command answers with its outcome. Called once, as the program starts.
void look_up_local_state_early(AppState& state, const TaskStarter& start_task);

// How a call ends, as the page sees it.
struct Answer {
    enum class Kind {
        value,           // resolves with `payload`
        command_error,   // rejects with `payload` = {"code", "message"}
        host_rejection,  // rejects with `payload` = a plain string; the call never reached a command
    };
    Kind kind;
    Json payload;
};
using AnswerFn = std::function<void(Answer)>;

enum class Taken { no, yes };

// The plain rejection text for a name that is not a command.
[[nodiscard]] std::string unknown_command_text(std::string_view name);

class Dispatcher {
public:
    Dispatcher(std::vector<Command> table, CommandContext& context, TaskStarter start_task, GuiPoster post_to_gui);

    // Called on the GUI thread for every call of the page. A name that matches no
    // command byte for byte is not taken and `answer` is not called; the host
    // rejects it. Otherwise `answer` is called exactly once, on the GUI thread:
    // at once for sync commands, bad arguments and async commands whose task
    // cannot be started, later for the other async commands.
    Taken dispatch(std::string_view name, Json arguments, AnswerFn answer);

private:
    std::vector<Command> m_table;
    CommandContext& m_context;
    TaskStarter m_start_task;
    GuiPoster m_post_to_gui;
};

}  // namespace voxtane
