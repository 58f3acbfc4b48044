#include "app/commands.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace voxtane {

std::vector<Command> command_table() {
    std::vector<Command> table;
    for (auto part : {app_commands(), storage_commands(), scan_commands(), site_commands(), update_commands()})
        std::move(part.begin(), part.end(), std::back_inserter(table));
    return table;
}

std::string unknown_command_text(std::string_view name) {
    return "command " + std::string(name) + " not found";
}

namespace {

// The host's rejection text when an argument is missing or is not a string.
std::optional<std::string> check_arguments(const Command& command, const Json& arguments) {
    for (auto argument : command.string_arguments) {
        const std::string key(argument);
        if (!arguments.is_object() || !arguments.contains(key))
            return "invalid args `" + key + "` for command `" + std::string(command.name) + "`: missing required key " +
                   key;
        if (!arguments.at(key).is_string())
            return "invalid args `" + key + "` for command `" + std::string(command.name) + "`: expected a string";
    }
    return std::nullopt;
}

Answer answer_of(Result<Json> outcome) {
    if (outcome) return {Answer::Kind::value, std::move(*outcome)};
    return {Answer::Kind::command_error, to_json(outcome.error())};
}

Answer run_guarded(const Command& command, CommandContext& context, const Json& arguments) {
    // A library exception must never take the process down; it ends the call
    // as a server error instead.
    try {
        return answer_of(command.run(context, arguments));
    } catch (const std::exception& e) {
        return answer_of(fail(ErrorCode::server, e.what()));
    }
}

}  // namespace

Dispatcher::Dispatcher(std::vector<Command> table, CommandContext& context, TaskStarter start_task,
                       GuiPoster post_to_gui)
    : m_table(std::move(table)),
      m_context(context),
      m_start_task(std::move(start_task)),
      m_post_to_gui(std::move(post_to_gui)) {}

Taken Dispatcher::dispatch(std::string_view name, Json arguments, AnswerFn answer) {
    auto found = std::find_if(m_table.begin(), m_table.end(), [&](const Command& c) { return c.name == name; });
    if (found == m_table.end()) return Taken::no;
    const Command& command = *found;

    if (auto rejection = check_arguments(command, arguments)) {
        answer({Answer::Kind::host_rejection, *rejection});
        return Taken::yes;
    }
    if (command.kind == CommandKind::sync) {
        answer(run_guarded(command, m_context, arguments));
        return Taken::yes;
    }
    // The task and this call share the answer only until the task has started,
    // so that a task that cannot start is still answered from here.
    auto shared_answer = std::make_shared<AnswerFn>(std::move(answer));
    try {
        m_start_task([&command, &context = m_context, post = m_post_to_gui, arguments = std::move(arguments),
                      shared_answer]() mutable {
            auto outcome = run_guarded(command, context, arguments);
            // Handed over, not copied: the answer owns the page's pending reply,
            // whose WebKit objects must be released on the GUI thread, so the
            // worker must not be left holding the last reference to it.
            post([answer = std::move(shared_answer), outcome = std::move(outcome)] { (*answer)(outcome); });
        });
    } catch (const std::exception& e) {
        // At the user's thread limit no thread can be made; that ends this
        // call, not the program.
        (*shared_answer)(answer_of(fail(ErrorCode::server, std::string("Cannot start the command: ") + e.what())));
    }
    return Taken::yes;
}

}  // namespace voxtane
