#include "update/minisign.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace voxtane::update {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::string_view prehashed_algorithm = "ED";
constexpr std::string_view legacy_algorithm = "Ed";
// The same line limits as the minisign tool, so both read a file alike.
constexpr std::size_t untrusted_line_limit = 1024;
constexpr std::size_t trusted_line_limit = 8192;

// Strict standard base64 with padding; the whole text must decode to exactly
// `expected_size` bytes.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text, std::size_t expected_size) {
    std::vector<std::uint8_t> bytes(expected_size + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || length != expected_size)
        return std::nullopt;
    // Erase rather than resize: GCC 14 sees resize's growing path and warns
    // of an impossible memset, though the vector only ever shrinks here.
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(length), bytes.end());
    return bytes;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& target, const std::vector<std::uint8_t>& source, std::size_t offset) {
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(offset), N, target.begin());
}

// Splits into lines at LF, dropping one CR before each LF. The text may end with
// or without a final line end.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto at = text.find('\n');
        auto line = text.substr(0, at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return lines;
}

std::string key_id_text(const KeyId& id) {
    // minisign prints key ids as the little-endian 64-bit number in hex.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (auto it = id.rbegin(); it != id.rend(); ++it) {
        text += digits[*it >> 4];
        text += digits[*it & 0xF];
    }
    return text;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_line) {
    if (sodium_init() < 0) return std::unexpected("The signature library could not start");
    auto bytes = decode_base64(base64_line, 2 + 8 + crypto_sign_PUBLICKEYBYTES);
    if (!bytes) return std::unexpected("The update public key is not a minisign public key");
    if (std::string_view(reinterpret_cast<const char*>(bytes->data()), 2) != legacy_algorithm)
        return std::unexpected("The update public key is not an Ed25519 minisign key");
    PublicKey key;
    copy_into(key.key_id, *bytes, 2);
    copy_into(key.key, *bytes, 10);
    return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
    auto lines = lines_of(text);
    // Blank lines after the fourth are a harmless trailing newline; anything
    // else there means the file is not what the signer wrote.
    while (lines.size() > 4 && lines.back().empty()) lines.pop_back();
    if (lines.size() != 4) return std::unexpected("The update signature does not have its four lines");
    if (!lines[0].starts_with(untrusted_prefix) || lines[0].size() + 1 >= untrusted_line_limit)
        return std::unexpected("The update signature's first line is not an untrusted comment");
    auto signature_bytes = decode_base64(lines[1], 2 + 8 + crypto_sign_BYTES);
    if (!signature_bytes) return std::unexpected("The update signature's signature line is malformed");
    auto algorithm = std::string_view(reinterpret_cast<const char*>(signature_bytes->data()), 2);
    if (algorithm == legacy_algorithm)
        return std::unexpected("The update signature uses the legacy format, which is not accepted");
    if (algorithm != prehashed_algorithm) return std::unexpected("The update signature uses an unknown algorithm");
    if (!lines[2].starts_with(trusted_prefix) || lines[2].size() + 1 >= trusted_line_limit)
        return std::unexpected("The update signature's third line is not a trusted comment");
    auto global_bytes = decode_base64(lines[3], crypto_sign_BYTES);
    if (!global_bytes) return std::unexpected("The update signature's global signature line is malformed");

    Signature signature;
    copy_into(signature.key_id, *signature_bytes, 2);
    copy_into(signature.file_signature, *signature_bytes, 10);
    signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    copy_into(signature.global_signature, *global_bytes, 0);
    return signature;
}

std::expected<void, std::string> verify_signature(const PublicKey& key, const Signature& signature,
                                                  const FileHash& hash) {
    if (sodium_init() < 0) return std::unexpected("The signature library could not start");
    if (signature.key_id != key.key_id)
        return std::unexpected("The update was signed with another key (" + key_id_text(signature.key_id) +
                               ") than this program trusts (" + key_id_text(key.key_id) + ")");
    if (crypto_sign_verify_detached(signature.file_signature.data(), hash.data(), hash.size(), key.key.data()) != 0)
        return std::unexpected("The update's signature does not match the downloaded file");
    return verify_trusted_comment(key, signature);
}

std::expected<void, std::string> verify_trusted_comment(const PublicKey& key, const Signature& signature) {
    if (sodium_init() < 0) return std::unexpected("The signature library could not start");
    if (signature.key_id != key.key_id)
        return std::unexpected("The update was signed with another key (" + key_id_text(signature.key_id) +
                               ") than this program trusts (" + key_id_text(key.key_id) + ")");
    std::vector<std::uint8_t> global_message(signature.file_signature.begin(), signature.file_signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(), global_message.size(),
                                    key.key.data()) != 0)
        return std::unexpected("The update signature's trusted comment is not signed");
    return {};
}

FileHasher::FileHasher() {
    // sodium_init is idempotent and safe from any thread; without it the
    // hash functions may pick an implementation before the CPU was probed.
    [[maybe_unused]] int started = sodium_init();
    crypto_generichash_init(&m_state, nullptr, 0, FileHash{}.size());
}

void FileHasher::add(std::span<const std::uint8_t> data) {
    crypto_generichash_update(&m_state, data.data(), data.size());
}

FileHash FileHasher::finish() {
    FileHash hash;
    crypto_generichash_final(&m_state, hash.data(), hash.size());
    return hash;
}

}  // namespace voxtane::update
