#include "storage/state_file.hpp"

#include <array>
#include <cerrno>

#include "common/os_error.hpp"
#include "common/random_hex.hpp"
#include "common/strict_json.hpp"
#include "common/utf8.hpp"
#include "storage/data_folder.hpp"
#include "storage/file_io.hpp"
#include "storage/install_id.hpp"

namespace voxtane {

namespace {

template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? to_json(*value) : Json(nullptr);
}

Json or_null(const std::optional<std::uint64_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

using Refusal = std::string;

std::expected<Account, Refusal> account_from_json(const Json& value) {
    if (!value.is_object()) return std::unexpected(Refusal("account is not an object"));
    auto name = value.find("displayName");
    if (name == value.end()) return std::unexpected(Refusal("account lacks displayName"));
    if (!name->is_string()) return std::unexpected(Refusal("displayName is not a string"));
    Account account{name->get<std::string>(), std::nullopt};
    if (auto avatar = value.find("avatarUrl"); avatar != value.end() && !avatar->is_null()) {
        if (!avatar->is_string()) return std::unexpected(Refusal("avatarUrl is not a string"));
        account.avatar_url = avatar->get<std::string>();
    }
    return account;
}

// Members with other names are skipped; the four known ones must have their
// shape, and a duplicate anywhere has already been refused by the parser.
std::expected<Stored, Refusal> stored_from_text(std::string_view text) {
    auto parsed = parse_json_strict(text);
    if (!parsed) return std::unexpected(parsed.error());
    const Json& value = *parsed;
    if (!value.is_object()) return std::unexpected(Refusal("state is not an object"));

    Stored stored;
    auto id = value.find("installId");
    if (id == value.end()) return std::unexpected(Refusal("installId is missing"));
    if (!id->is_string()) return std::unexpected(Refusal("installId is not a string"));
    stored.install_id = id->get<std::string>();
    // Empty is the one other value the program itself treats as "no id yet".
    if (!stored.install_id.empty() && !is_install_id(stored.install_id))
        return std::unexpected(Refusal("installId is not 32 lowercase hex digits"));

    if (auto snapshot = value.find("snapshot"); snapshot != value.end() && !snapshot->is_null()) {
        auto read = snapshot_from_json(*snapshot);
        if (!read) return std::unexpected(read.error());
        stored.snapshot = std::move(*read);
    }
    if (auto synced = value.find("lastSyncAt"); synced != value.end() && !synced->is_null()) {
        stored.last_sync_at = json_uint64(*synced);
        if (!stored.last_sync_at) return std::unexpected(Refusal("lastSyncAt is not a non-negative integer"));
    }
    if (auto account = value.find("account"); account != value.end() && !account->is_null()) {
        auto read = account_from_json(*account);
        if (!read) return std::unexpected(read.error());
        stored.account = std::move(*read);
    }
    if (auto synced = value.find("syncedSnapshot"); synced != value.end() && !synced->is_null()) {
        auto read = snapshot_from_json(*synced);
        // Only a hint of what the site holds: a bad one means "send again",
        // not a damaged file that would cost the install id and the link.
        if (read) stored.synced_snapshot = std::move(*read);
    }
    return stored;
}

constexpr const char* state_file_name = "state.json";

// The data folder, created private if missing, open for lookups in it. One that
// others can write is refused: its state.json may be anyone's, and whatever is
// read from it or written into it could be swapped or redirected by them.
Result<UniqueFd> open_state_file_folder() {
    auto folder = app_data_folder();
    if (!folder) return fail(ErrorCode::storage, "unknown path");
    if (auto created = create_private_folders(*folder); !created) return fail(ErrorCode::storage, created.error());
    auto opened = open_private_folder(*folder);
    if (!opened) return fail(ErrorCode::storage, opened.error());
    return std::move(*opened);
}

// A random version-4 UUID as 32 lowercase hex digits, without hyphens.
Result<std::string> new_install_id() {
    std::array<unsigned char, 16> bytes{};
    if (auto filled = fill_random(bytes); !filled) return fail(ErrorCode::storage, os_error_text(filled.error()));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    std::string id = to_hex(bytes);
    return id;
}

// Replaces the whole file at once (a new file beside it, flushed, renamed over
// it): a load running without the lock sees the old content or the new, never
// a part that it would take for damage. A record whose text would be larger
// than a load reads back fails with "storage" and leaves the file as it was.
Result<void> save_stored(const Stored& stored) {
    std::string text;
    try {
        text = state_file_text(stored);
    } catch (const Json::exception& e) {
        // Only text that is not UTF-8 can make the writer fail.
        return fail(ErrorCode::storage, e.what());
    }
    // Written, it would count as damaged on the next load, which would start
    // afresh with a new install id and lose the link.
    if (text.size() > max_read_file_bytes)
        return fail(ErrorCode::storage, "The state is too large to be saved (over " +
                                            std::to_string(max_read_file_bytes / (1024 * 1024)) + " MiB)");
    auto folder = open_state_file_folder();
    if (!folder) return std::unexpected(folder.error());
    // Loads run without the state lock; writing in place would let one of them
    // read half a file, count it as damaged and replace everything with a new id.
    // Private when new, whatever the umask; an existing file keeps the mode its user gave it.
    if (auto replaced = replace_file_at(folder->get(), state_file_name, text, mode_t{0600}, ReplacedMode::keep);
        !replaced)
        return fail(ErrorCode::storage, replaced.error());
    return {};
}

}  // namespace

std::string state_file_text(const Stored& stored) {
    Json object = Json::object();
    object["installId"] = stored.install_id;
    object["snapshot"] = or_null(stored.snapshot);
    object["lastSyncAt"] = or_null(stored.last_sync_at);
    object["account"] = or_null(stored.account);
    object["syncedSnapshot"] = or_null(stored.synced_snapshot);
    return object.dump(2);
}

std::expected<Stored, std::string> parse_stored(std::string_view text) {
    if (!is_valid_utf8(text)) return std::unexpected(std::string("state is not UTF-8 text"));
    return stored_from_text(text);
}

Json to_json(const Account& account) {
    Json object = Json::object();
    object["displayName"] = account.display_name;
    object["avatarUrl"] = account.avatar_url ? Json(*account.avatar_url) : Json(nullptr);
    return object;
}

Json to_json(const LocalState& state) {
    Json object = Json::object();
    object["snapshot"] = or_null(state.snapshot);
    object["lastSyncAt"] = or_null(state.last_sync_at);
    object["account"] = or_null(state.account);
    object["linked"] = state.linked;
    object["tokenLocation"] = state.token_place ? Json(std::string(to_string(*state.token_place))) : Json(nullptr);
    object["tokenHome"] = state.token_home ? Json(std::string(to_string(*state.token_home))) : Json(nullptr);
    Json keyring(nullptr);
    if (state.keyring_trouble == KeyringAnswer::asking) keyring = "asking";
    if (state.keyring_trouble == KeyringAnswer::unreadable) keyring = "unreadable";
    object["keyring"] = keyring;
    return object;
}

Result<std::filesystem::path> state_file_path() {
    auto folder = app_data_folder();
    if (!folder) return fail(ErrorCode::storage, "unknown path");
    if (auto created = create_private_folders(*folder); !created) return fail(ErrorCode::storage, created.error());
    return *folder / state_file_name;
}

Result<Stored> StateFile::load() const {
    auto folder = open_state_file_folder();
    if (!folder) return std::unexpected(folder.error());

    // Anything that cannot be read or understood starts afresh: nothing of a damaged file is kept.
    Stored stored;
    if (auto text = read_whole_file_at(folder->get(), state_file_name)) {
        if (auto parsed = parse_stored(*text)) stored = std::move(*parsed);
    }
    if (!stored.install_id.empty()) return stored;

    auto id = new_install_id();
    if (!id) return std::unexpected(id.error());
    stored.install_id = std::move(*id);
    if (auto saved = save_stored(stored); !saved) return std::unexpected(saved.error());
    return stored;
}

Result<Stored> StateFile::change(const std::function<void(Stored&)>& edit) {
    std::scoped_lock hold(m_lock);
    auto stored = load();
    if (!stored) return std::unexpected(stored.error());
    edit(*stored);
    if (auto saved = save_stored(*stored); !saved) return std::unexpected(saved.error());
    return stored;
}

LocalState local_state_of(const Stored& stored, std::optional<TokenPlace> token_place) {
    return LocalState{
        .snapshot = stored.snapshot,
        .last_sync_at = stored.last_sync_at,
        .account = stored.account,
        .linked = token_place.has_value(),
        .token_place = token_place,
        .token_home = token_place,
        .keyring_trouble = std::nullopt,
    };
}

LocalState local_state_of(const Stored& stored, const TokenSearch& search) {
    auto state = local_state_of(stored, place_of(search.found));
    state.token_home = token_home(search);
    if (!search.found && (search.keyring == KeyringAnswer::asking || search.keyring == KeyringAnswer::unreadable))
        state.keyring_trouble = search.keyring;
    return state;
}

}  // namespace voxtane
