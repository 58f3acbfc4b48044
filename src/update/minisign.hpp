#pragma once
// Checking minisign signatures of release packages with libsodium. Only the
// prehashed form ("ED": Ed25519 over the BLAKE2b-512 hash of the file) is
// accepted; the legacy form would need the whole file in memory and is refused.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace voxtane::update {

using KeyId = std::array<std::uint8_t, 8>;
using FileHash = std::array<std::uint8_t, 64>;  // BLAKE2b-512

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
    KeyId key_id{};
    std::array<std::uint8_t, crypto_sign_BYTES> file_signature{};
    std::string trusted_comment;  // without its "trusted comment: " prefix
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

// The base64 key line of a minisign public key file (its second line).
[[nodiscard]] std::expected<PublicKey, std::string> parse_public_key(std::string_view base64_line);

// The whole text of a .minisig file: untrusted comment, signature, trusted
// comment, global signature. Lines may end in LF or CRLF.
[[nodiscard]] std::expected<Signature, std::string> parse_signature(std::string_view text);

// Checks, in this order, that the signature was made by `key` (key id), that it
// signs `hash`, and that the global signature covers the trusted comment. Only a
// signature that passes all three may be believed, trusted comment included.
[[nodiscard]] std::expected<void, std::string> verify_signature(const PublicKey& key, const Signature& signature,
                                                                const FileHash& hash);

// Checks that the signature was made by `key` and that its global signature
// covers its trusted comment: enough to believe the trusted comment before
// the file it signs has been downloaded.
[[nodiscard]] std::expected<void, std::string> verify_trusted_comment(const PublicKey& key, const Signature& signature);

// BLAKE2b-512 over data given in pieces, as minisign hashes a file.
class FileHasher {
public:
    FileHasher();
    void add(std::span<const std::uint8_t> data);
    [[nodiscard]] FileHash finish();

private:
    crypto_generichash_state m_state;
};

}  // namespace voxtane::update
