// The signed update package: a public key and a signature in the two-line key format, checked before
// a single byte of the package is unpacked.
//
// Public key file (the application carries it as the Base64 text of the whole file):
//   untrusted comment: <text>
//   Base64( "Ed" | key id (8 bytes) | Ed25519 public key (32 bytes) )
// Signature file (the update endpoint gives it as the Base64 text of the whole file):
//   untrusted comment: <text>
//   Base64( "Ed" | key id (8 bytes) | Ed25519 signature of the package file (64 bytes) )
//   trusted comment: <text carrying "version:<version>">
//   Base64( Ed25519 signature of (the 64-byte file signature followed by the trusted comment text) )
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brenvik::updater {

// A refusal of a key, a signature or a package; `what()` is the text the pages show.
struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> file_signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<unsigned char, 64> comment_signature{};
};

// The key id as the untrusted comment names it: 16 upper-case hexadecimal digits, most significant
// byte last in the file (the order the key files write it).
std::string key_id_hex(const std::array<unsigned char, 8>& id);

// Strict Base64 (standard alphabet, padding required where due, no white space).
std::optional<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::string_view bytes);

// Throws UpdateError: "The update key is not valid." for anything but the format above.
PublicKey parse_public_key(std::string_view base64_file);

// Throws UpdateError("The update's signature is not valid.") when the text is not a signature file,
// or UpdateError("The update uses a signature algorithm this version does not accept.").
Signature parse_signature(std::string_view base64_file);

// The version named in a trusted comment ("version:0.1.42" among space-separated fields); none when
// absent or given twice.
std::optional<std::string> trusted_version(std::string_view trusted_comment);

// Checks, in order, the key id, the signed trusted comment, its version (equal to `expected_version`
// and newer than `running_version`) and the file's signature. Throws UpdateError with the reason.
void verify_package(const PublicKey& key, const Signature& sig, std::string_view package_bytes,
                    std::string_view expected_version, std::string_view running_version);

}  // namespace brenvik::updater
