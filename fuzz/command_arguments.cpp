// The dispatcher's argument checks with any argument object the page could send.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands.hpp"

namespace {

// Each command's handler returns its arguments as they came, so an answer's payload shows exactly
// what reached the handler; "two" needs both "locale" and "path".
std::vector<voxtane::Command> probe_table() {
    using namespace voxtane;
    auto echo = [](CommandContext&, const Json& arguments) -> Result<Json> { return arguments; };
    return {{"one", CommandKind::sync, {"path"}, echo}, {"two", CommandKind::sync, {"locale", "path"}, echo}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxtane;
    static AppState state;
    static BlockingWorker blocking;
    static CommandContext context{state, [](const std::string&) { return std::optional<std::string>(); }, blocking};
    // Both callables run their work at once on the calling thread, which lets the answers be
    // counted right after dispatch returns.
    static Dispatcher dispatcher(
        probe_table(), context, [](auto task) { task(); }, [](auto work) { work(); });

    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The input is the command name, then a line feed, then the argument text; without a line feed
    // the whole input is the name and the argument text is empty, which the non-throwing parse
    // turns into a discarded value.
    auto split = text.find('\n');
    std::string name(text.substr(0, split));
    Json arguments = Json::parse(split == text.npos ? "" : text.substr(split + 1), nullptr, false);
    int answers = 0;
    auto taken = dispatcher.dispatch(name, arguments, [&](Answer answer) {
        ++answers;
        // A command runs only with every argument present as a string.
        if (answer.kind == Answer::Kind::value)
            for (const auto& [key, value] : answer.payload.items())
                if ((key == "path" || key == "locale") && !value.is_string()) __builtin_trap();
    });
    // A taken call must answer exactly once, and a refused one never.
    if ((taken == Taken::yes) != (answers == 1)) __builtin_trap();
    return 0;
}
