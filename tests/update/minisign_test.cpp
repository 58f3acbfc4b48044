#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support/temp_tree.hpp"
#include "update/release_binding.hpp"
#include "update/update_fixtures.hpp"

namespace voxtane::update {
namespace {

using test_support::MinisignKey;
using test_support::read_file;
using test_support::SignatureForm;
using test_support::TempTree;

std::string file_of_size(std::size_t size) {
    std::string content(size, '\0');
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + 7) % 251);
    return content;
}

bool our_verdict(const std::string& public_line, const std::string& content, const std::string& signature_text) {
    auto key = parse_public_key(public_line);
    auto signature = parse_signature(signature_text);
    if (!key || !signature) return false;
    FileHasher hasher;
    hasher.add(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
    return verify_signature(*key, *signature, hasher.finish()).has_value();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string join_lines(const std::vector<std::string>& lines, const std::string& end = "\n") {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

std::vector<std::uint8_t> from_base64(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.size());
    std::size_t length = 0;
    sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    bytes.resize(length);
    return bytes;
}

std::string to_base64(const std::vector<std::uint8_t>& bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

class SignatureVerifier : public ::testing::Test {
protected:
    TempTree tree;
    MinisignKey ours{tree.path("ours")};
    MinisignKey other{tree.path("other")};
    std::string comment = release_trusted_comment("1.2.3");

    std::filesystem::path write(const std::string& name, const std::string& content) {
        return tree.file(name, content);
    }
};

TEST_F(SignatureVerifier, AcceptsWhatMinisignAcceptsAcrossBlockBoundaries) {
    for (std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 131071u, 131072u, 131073u}) {
        SCOPED_TRACE(size);
        auto content = file_of_size(size);
        auto file = write("file-" + std::to_string(size), content);
        auto signature = ours.sign(file, comment);
        EXPECT_TRUE(ours.tool_accepts(file, signature));
        EXPECT_TRUE(our_verdict(ours.public_line(), content, signature));
    }
}

TEST_F(SignatureVerifier, AgreesWithMinisignOnAlteredFilesAndSignatures) {
    const auto content = file_of_size(65537);
    const auto file = write("package", content);
    const auto good = ours.sign(file, comment);
    const auto lines = split_lines(good);
    ASSERT_EQ(lines.size(), 4u);

    auto with_line = [&](std::size_t index, const std::string& replacement) {
        auto changed = lines;
        changed[index] = replacement;
        return join_lines(changed);
    };
    auto flipped = [&](std::size_t at) {
        auto changed = content;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        return changed;
    };
    auto other_signature_with_our_id = [&] {
        auto foreign = split_lines(other.sign(file, comment));
        auto bytes = from_base64(foreign[1]);
        auto our_bytes = from_base64(lines[1]);
        std::copy_n(our_bytes.begin() + 2, 8, bytes.begin() + 2);  // key id
        foreign[1] = to_base64(bytes);
        return join_lines(foreign);
    };

    struct Case {
        const char* name;
        std::string content;
        std::string signature;
        bool accepted;
    };
    const Case cases[] = {
        {"untouched", content, good, true},
        {"rewritten untrusted comment", content, with_line(0, "untrusted comment: anything at all"), true},
        {"CRLF line ends", content, join_lines(lines, "\r\n"), true},
        {"no final line end", content, good.substr(0, good.size() - 1), true},
        {"first byte flipped", flipped(0), good, false},
        {"middle byte flipped", flipped(content.size() / 2), good, false},
        {"last byte flipped", flipped(content.size() - 1), good, false},
        {"one byte missing", content.substr(0, content.size() - 1), good, false},
        {"one byte added", content + "x", good, false},
        {"edited trusted comment", content, with_line(2, "trusted comment: " + release_trusted_comment("9.9.9")),
         false},
        {"signed by another key", content, other.sign(file, comment), false},
        {"another key's signature with our key id", content, other_signature_with_our_id(), false},
        {"legacy signature", content, ours.sign(file, comment, SignatureForm::legacy), false},
        {"empty", content, "", false},
        {"only two lines", content, join_lines({lines[0], lines[1]}), false},
        {"no global signature", content, join_lines({lines[0], lines[1], lines[2]}), false},
        {"truncated signature line", content, with_line(1, lines[1].substr(0, lines[1].size() - 4)), false},
        {"truncated global signature", content, with_line(3, lines[3].substr(0, lines[3].size() - 4)), false},
        {"overlong signature line", content, with_line(1, lines[1] + "AAAA"), false},
        {"overlong global signature", content, with_line(3, lines[3] + "AAAA"), false},
        {"overlong untrusted comment", content, with_line(0, "untrusted comment: " + std::string(2000, 'c')), false},
        {"garbled signature line", content, with_line(1, "*" + lines[1].substr(1)), false},
        {"garbled global signature", content, with_line(3, "*" + lines[3].substr(1)), false},
        {"no untrusted comment prefix", content, with_line(0, "comment: x"), false},
        {"no trusted comment prefix", content, with_line(2, lines[2].substr(std::string("trusted ").size())), false},
        {"lines swapped", content, join_lines({lines[0], lines[3], lines[2], lines[1]}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto checked = write("checked", c.content);
        EXPECT_EQ(ours.tool_accepts(checked, c.signature), c.accepted) << "minisign -VH disagrees with the table";
        EXPECT_EQ(our_verdict(ours.public_line(), c.content, c.signature), c.accepted);
    }
}

TEST_F(SignatureVerifier, RefusesTextAfterTheFourLinesThatMinisignIgnores) {
    // minisign reads four lines and stops; we refuse a file that carries more,
    // since nothing we sign ever does.
    const auto content = file_of_size(100);
    const auto file = write("package", content);
    const auto good = ours.sign(file, comment);
    EXPECT_TRUE(our_verdict(ours.public_line(), content, good + "\n\n"));
    EXPECT_TRUE(ours.tool_accepts(file, good + "extra\n"));
    EXPECT_FALSE(our_verdict(ours.public_line(), content, good + "extra\n"));
}

TEST(PublicKey, TakesOnlyAMinisignEd25519KeyLine) {
    TempTree tree;
    MinisignKey key(tree.path("key"));
    auto line = key.public_line();
    ASSERT_TRUE(parse_public_key(line));
    auto bytes = from_base64(line);
    auto legacy_tag = bytes;
    legacy_tag[1] = 'D';
    const std::string refused[] = {"",
                                   line.substr(1),
                                   line + "AA",
                                   line + "==",
                                   "untrusted comment: minisign public key",
                                   to_base64(legacy_tag),
                                   " " + line};
    for (const auto& text : refused) EXPECT_FALSE(parse_public_key(text)) << text;
}

}  // namespace
}  // namespace voxtane::update
