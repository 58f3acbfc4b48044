#pragma once
// state.json: what the program remembers between runs, except the token.
// There is no copy in memory; every command loads the file again.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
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
    // The snapshot the site accepted at `last_sync_at`, so that a later start
    // can tell whether the site's picture of this PC is still true. Last, and
    // empty unless named, so that records written out member by member still read.
    std::optional<Snapshot> synced_snapshot = std::nullopt;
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
    // Where a token is, or would be kept if the PC were linked now; none when not known.
    std::optional<TokenPlace> token_home;
    // Set when no token was found because the keyring could not say: the PC
    // may be linked, and the page must not offer to link it again.
    std::optional<KeyringAnswer> keyring_trouble;
};

[[nodiscard]] Json to_json(const Account& account);
[[nodiscard]] Json to_json(const LocalState& state);

// The record held by the text of a state file, or why the text counts as
// damaged: not UTF-8, not strict JSON, not of the record's shape, or with an
// install id that is neither empty nor 32 lowercase hex digits. An empty
// install id is read as it stands; the load replaces it.
[[nodiscard]] std::expected<Stored, std::string> parse_stored(std::string_view text);
// The text the state file is written as: one member per line, two spaces per
// level, no line break at the end; `syncedSnapshot` last, which versions that
// do not know it skip. Throws Json::exception only for strings
// that are not UTF-8, which parse_stored never gives.
[[nodiscard]] std::string state_file_text(const Stored& stored);

// The data folder (created private if missing) followed by "state.json".
[[nodiscard]] Result<std::filesystem::path> state_file_path();

// The page's view of `stored`. `token_place` is where the caller last found the
// device token, none when it found none: building the view talks to nobody.
[[nodiscard]] LocalState local_state_of(const Stored& stored, std::optional<TokenPlace> token_place);
// The page's view of `stored` after `search`.
[[nodiscard]] LocalState local_state_of(const Stored& stored, const TokenSearch& search);

// The only way into state.json. Every writer goes through change(), which
// holds the file's own lock around load, edit and save, so no writer drops
// the members another changed meanwhile; nothing else can save.
class StateFile {
public:
    // Loads the file; a missing, unreadable or damaged file starts afresh with
    // a new install id, saved at once. A data folder that others can write
    // fails with "storage", for loads and saves alike. Takes no lock: the file is always
    // replaced whole, so a load sees the old content or the new.
    [[nodiscard]] Result<Stored> load() const;
    // Load, `edit`, save, all under the lock: `edit` changes only the members
    // its caller owns. Answers the saved record. Never hold it across a
    // request, a secret-store call or a scan.
    [[nodiscard]] Result<Stored> change(const std::function<void(Stored&)>& edit);

private:
    std::mutex m_lock;
};

}  // namespace voxtane
