#pragma once
// state.json: what the program remembers between runs, except the token.
// There is no copy in memory; every command loads the file again.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/command_error.hpp"
#include "scan/snapshot.hpp"
#include "storage/token_store.hpp"

namespace voxtane {

// What an account summary may hold, checked when the site sends one: a name
// shown on one line and the address of a small picture. Nothing longer is kept.
inline constexpr std::size_t max_display_name_chars = 256;
inline constexpr std::size_t max_avatar_url_chars = 512;

struct Account {
    std::string display_name;
    std::optional<std::string> avatar_url;
    friend bool operator==(const Account&, const Account&) = default;
};

struct Stored {
    std::string install_id;  // 32 lowercase hex digits; never empty once loaded
    std::optional<Snapshot> snapshot;
    std::optional<std::uint64_t> last_sync_at;  // Unix ms
    std::optional<Account> account;
    friend bool operator==(const Stored&, const Stored&) = default;
};

// The view of the stored state the page receives; never written to the file.
struct LocalState {
    std::optional<Snapshot> snapshot;
    std::optional<std::uint64_t> last_sync_at;
    std::optional<Account> account;
    bool linked = false;  // a device token exists for the install id
    // Where that token is, so the page can say so truthfully; none when not linked.
    std::optional<TokenPlace> token_place;
};

[[nodiscard]] Json to_json(const Account& account);
[[nodiscard]] Json to_json(const LocalState& state);

// The record held by the text of a state file, or why the text counts as
// damaged: not UTF-8, not strict JSON, or not of the record's shape. An empty
// install id is read as it stands; the load replaces it.
[[nodiscard]] std::expected<Stored, std::string> parse_stored(std::string_view text);
// The text the state file is written as: one member per line, two spaces per
// level, no line break at the end. Throws Json::exception only for strings
// that are not UTF-8, which parse_stored never gives.
[[nodiscard]] std::string state_file_text(const Stored& stored);

// The data folder (created private if missing) followed by "state.json".
[[nodiscard]] Result<std::filesystem::path> state_file_path();
// Loads the file; a missing, unreadable or damaged file starts afresh with a new install id, saved at once.
[[nodiscard]] Result<Stored> load_stored();
// Replaces the whole file at once (a new file beside it, flushed, renamed over
// it): a load running without the lock sees the old content or the new, never
// a part that it would take for damage. A record whose text would be larger
// than a load reads back fails with "storage" and leaves the file as it was.
[[nodiscard]] Result<void> save_stored(const Stored& stored);
// Never fails; asks the token store whether the PC is linked.
[[nodiscard]] LocalState local_state_of(const Stored& stored);

// The load-change-save pattern under `state_lock`: `change` edits only the
// members its caller owns. Answers the saved record.
template <class Change>
Result<Stored> change_stored(std::mutex& state_lock, Change&& change) {
    std::scoped_lock hold(state_lock);
    auto stored = load_stored();
    if (!stored) return std::unexpected(stored.error());
    change(*stored);
    if (auto saved = save_stored(*stored); !saved) return std::unexpected(saved.error());
    return stored;
}

}  // namespace voxtane
