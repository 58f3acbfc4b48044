// The minisign readers: the public key line and the signature file, and the
// trusted comment's binding to a release. Input: the key line, a line feed,
// then the signature text. Whatever is read is written back in minisign's
// form and must read again the same; a signature made here over a comment
// taken from the input verifies and binds exactly as the reader says.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/minisign.hpp"
#include "update/release_binding.hpp"

namespace {

using namespace voxtane::update;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

template <class... Parts>
std::vector<std::uint8_t> joined(const Parts&... parts) {
    std::vector<std::uint8_t> bytes;
    (bytes.insert(bytes.end(), std::begin(parts), std::end(parts)), ...);
    return bytes;
}

// Lines end in CR LF: the reader drops one CR before each LF, so a comment
// that itself ends in CR comes back whole.
std::string signature_text(const Signature& signature) {
    const char algorithm[] = {'E', 'D'};
    return "untrusted comment: fuzz\r\n" + base64(joined(algorithm, signature.key_id, signature.file_signature)) +
           "\r\ntrusted comment: " + signature.trusted_comment + "\r\n" + base64(joined(signature.global_signature)) +
           "\r\n";
}

struct SigningKey {
    PublicKey public_key;
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
    SigningKey() {
        require(sodium_init() >= 0);
        std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
        crypto_sign_seed_keypair(public_key.key.data(), secret.data(), seed.data());
        public_key.key_id = {1, 2, 3, 4, 5, 6, 7, 8};
    }
    Signature sign(const FileHash& hash, std::string_view trusted_comment) const {
        Signature signature;
        signature.key_id = public_key.key_id;
        signature.trusted_comment = std::string(trusted_comment);
        crypto_sign_detached(signature.file_signature.data(), nullptr, hash.data(), hash.size(), secret.data());
        std::vector<std::uint8_t> global(signature.file_signature.begin(), signature.file_signature.end());
        global.insert(global.end(), trusted_comment.begin(), trusted_comment.end());
        crypto_sign_detached(signature.global_signature.data(), nullptr, global.data(), global.size(), secret.data());
        return signature;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const SigningKey signer;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\n');
    const std::string_view key_line = input.substr(0, split);
    const std::string_view signature_file = split == input.npos ? std::string_view() : input.substr(split + 1);

    FileHasher hasher;
    hasher.add({data, size});
    const FileHash hash = hasher.finish();

    auto key = parse_public_key(key_line);
    if (key) {
        const char algorithm[] = {'E', 'd'};
        auto again = parse_public_key(base64(joined(algorithm, key->key_id, key->key)));
        require(again && again->key_id == key->key_id && again->key == key->key);
    }
    auto signature = parse_signature(signature_file);
    if (signature) {
        require(signature->trusted_comment.find('\n') == std::string::npos);
        auto again = parse_signature(signature_text(*signature));
        require(again && again->key_id == signature->key_id && again->file_signature == signature->file_signature &&
                again->trusted_comment == signature->trusted_comment &&
                again->global_signature == signature->global_signature);
        (void)check_release_binding(signature->trusted_comment, "0.2.0");
        if (key) (void)verify_signature(*key, *signature, hash);
    }

    // A comment line from the input, signed here: what verifies is exactly what binds.
    std::string_view comment =
        signature_file.substr(0, std::min(signature_file.find_first_of("\r\n"), std::size_t{4096}));
    auto made = parse_signature(signature_text(signer.sign(hash, comment)));
    require(made && made->trusted_comment == comment);
    require(verify_signature(signer.public_key, *made, hash).has_value());
    FileHash other = hash;
    other[0] ^= 1;
    require(!verify_signature(signer.public_key, *made, other).has_value());
    if (comment.find('\t') == std::string_view::npos)
        require(check_release_binding(release_trusted_comment(comment), comment).has_value());
    return 0;
}
