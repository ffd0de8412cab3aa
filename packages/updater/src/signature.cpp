/*
 * Decodes update keys and signatures and decides whether a package may be installed. The parsers
 * undo two layers of Base64, one around the whole file and one around its second line, and hand
 * fixed-size fields to `verify_package`. That function checks the signed comment first, compares
 * the version it names, and checks the package bytes last. A malformed or mismatched input ends in
 * an UpdateError, and the caller may use the package only when `verify_package` returns.
 */
#include "brenvik/updater/signature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "brenvik/updater/version.h"

namespace brenvik::updater {
namespace {

// A character's position is its six-bit value; encoding and decoding both use this table.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The file's lines without their line ends ("\n" or "\r\n"); a last line may lack its end.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  // "a\nb\n" gives two lines, as nothing is left after the last line end, but a further blank line
  // counts. The views point into `text`, which must outlive them.
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

bool ed25519_verify(const std::array<unsigned char, 32>& key, std::string_view message,
                    const std::array<unsigned char, 64>& signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 does its own hashing, so the digest argument has to be null and the message is passed
  // in one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // OpenSSL reports errors with values other than 1, some of them negative, so only an exact 1
  // counts as a match.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// Copies N bytes without a length check: the caller must have made sure `bytes` holds that many.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

}  // namespace

std::string key_id_hex(const std::array<unsigned char, 8>& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Runs from the last byte to the first: the bytes 01 02 03 04 05 06 07 08 give
  // "0807060504030201".
  for (std::size_t i = id.size(); i-- > 0;) {
    out += kHex[id[i] >> 4];
    out += kHex[id[i] & 15];
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  // Each group of four characters carries 24 bits. "QUI=" has the digits 16, 20, 8 and a padding
  // 0, which make 0x414200; one "=" drops the last byte and leaves "AB". Empty text decodes to an
  // empty string.
  for (std::size_t i = 0; i < text.size(); i += 4) {
    unsigned value = 0;
    int pad = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      unsigned digit = 0;
      if (c == '=') {
        // Padding only at the very end, and at most two.
        if (i + 4 != text.size() || j < 2) return std::nullopt;
        ++pad;
      } else {
        // Refuses a character behind padding, as in "QU=B".
        if (pad) return std::nullopt;
        auto pos = kAlphabet.find(c);
        if (pos == std::string_view::npos) return std::nullopt;
        digit = static_cast<unsigned>(pos);
      }
      value = (value << 6) | digit;
    }
    out += static_cast<char>((value >> 16) & 0xff);
    if (pad < 2) out += static_cast<char>((value >> 8) & 0xff);
    if (pad < 1) out += static_cast<char>(value & 0xff);
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Cast to unsigned char first, since a negative char would spread its sign over the upper
    // bits.
    unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
    std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    if (n > 1) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (n > 2) value |= static_cast<unsigned char>(bytes[i + 2]);
    // n bytes need n + 1 digits, and "=" fills the rest: "AB" has n = 2 and gives "QUI=".
    for (std::size_t j = 0; j < 4; ++j) out += j <= n ? kAlphabet[(value >> (18 - 6 * j)) & 63] : '=';
  }
  return out;
}

// The lines of a Base64 key or signature file, beginning with its untrusted comment, and the decoded
// bytes of its second line when they are `raw_size` long; `bad` otherwise.
static std::pair<std::vector<std::string>, std::string> read_key_file(std::string_view base64_file, std::size_t line_count,
                                                               std::size_t raw_size, const UpdateError& bad) {
  auto file = base64_decode(base64_file);
  if (!file) throw bad;
  auto views = lines_of(*file);
  if (views.size() != line_count || !views[0].starts_with(kUntrusted)) throw bad;
  auto raw = base64_decode(views[1]);
  // The exact size matters to the callers, which cut fields at fixed offsets without checking
  // again.
  if (!raw || raw->size() != raw_size) throw bad;
  // The lines are copied because the views point into `file`, which ends with this function.
  return {std::vector<std::string>(views.begin(), views.end()), std::move(*raw)};
}

PublicKey parse_public_key(std::string_view base64_file) {
  const UpdateError bad("The update key is not valid.");
  // 42 bytes: the two-letter algorithm at 0, the key id at 2, the key at 10.
  const auto [lines, raw] = read_key_file(base64_file, 2, 2 + 8 + 32, bad);
  if (raw.substr(0, 2) != "Ed") throw bad;
  PublicKey key;
  copy_into(key.key_id, std::string_view(raw).substr(2, 8));
  copy_into(key.key, std::string_view(raw).substr(10, 32));
  return key;
}

Signature parse_signature(std::string_view base64_file) {
  const UpdateError bad("The update's signature is not valid.");
  // 74 bytes, laid out like the key but with the 64-byte signature at offset 10.
  const auto [lines, raw] = read_key_file(base64_file, 4, 2 + 8 + 64, bad);
  if (!lines[2].starts_with(kTrusted)) throw bad;
  // "ED" (a pre-hashed file) and anything else is refused: only plain Ed25519 over the file is made here.
  if (raw.substr(0, 2) != "Ed") throw UpdateError("The update uses a signature algorithm this version does not accept.");
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) throw bad;
  Signature sig;
  copy_into(sig.key_id, std::string_view(raw).substr(2, 8));
  copy_into(sig.file_signature, std::string_view(raw).substr(10, 64));
  // The prefix is cut off because the comment's signature covers only the text behind it.
  sig.trusted_comment = lines[2].substr(kTrusted.size());
  copy_into(sig.comment_signature, *global);
  return sig;
}

std::optional<std::string> trusted_version(std::string_view comment) {
  std::optional<std::string> found;
  while (!comment.empty()) {
    // Only a space separates fields: "a:1 version:0.1.42" gives "0.1.42".
    auto end = comment.find(' ');
    std::string_view field = comment.substr(0, end);
    if (field.starts_with("version:")) {
      // With two version fields it would be unclear which one counts, so neither does.
      if (found) return std::nullopt;
      found = std::string(field.substr(8));
    }
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end + 1);
  }
  return found;
}

void verify_package(const PublicKey& key, const Signature& sig, std::string_view package_bytes,
                    std::string_view expected_version, std::string_view running_version) {
  // The id is only a label that allows a clearer message; the signatures below are what prove the
  // key.
  if (sig.key_id != key.key_id)
    throw UpdateError("The update was signed with another key (" + key_id_hex(sig.key_id) + ").");
  // The signed bytes begin with the file's signature, which ties the comment to this one package:
  // a comment taken from another package fails here.
  std::string signed_comment(reinterpret_cast<const char*>(sig.file_signature.data()), sig.file_signature.size());
  signed_comment += sig.trusted_comment;
  if (!ed25519_verify(key.key, signed_comment, sig.comment_signature))
    throw UpdateError("The update's trusted comment is not signed.");
  auto version = trusted_version(sig.trusted_comment);
  if (!version || !is_version(*version)) throw UpdateError("The update's signature names no version.");
  // Compared as text, so the signed version must be written exactly like the announced one.
  if (*version != expected_version)
    throw UpdateError("The update is signed as version " + *version + ", not " + std::string(expected_version) + ".");
  auto order = compare_versions(*version, running_version);
  // A running version that cannot be compared also refuses the update.
  if (!order || *order <= 0)
    throw UpdateError("Version " + *version + " is not newer than the running " + std::string(running_version) + ".");
  // The comment alone proves nothing about the bytes at hand; this check covers the whole package.
  if (!ed25519_verify(key.key, package_bytes, sig.file_signature))
    throw UpdateError("The update's signature does not match its file.");
}

}  // namespace brenvik::updater
