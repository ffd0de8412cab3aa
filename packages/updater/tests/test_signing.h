// Signing as the release tooling and the backend double do it, for the tests of the checks.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <string>

#include "brenvik/updater/signature.h"

namespace brenvik::updater::testing {

// Owns `pkey` and frees it once, which is why copying is deleted: two copies would free the same
// key.
struct TestKey {
  EVP_PKEY* pkey = nullptr;
  std::array<unsigned char, 8> id{};
  std::string pub_base64;  // the Base64 key file

  // Each run makes a fresh random key pair, while the id is simply `id_byte` eight times, so tests
  // can predict the id but not the signatures.
  explicit TestKey(unsigned char id_byte) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &pkey);
    EVP_PKEY_CTX_free(ctx);
    id.fill(id_byte);
    std::array<unsigned char, 32> raw{};
    std::size_t len = raw.size();
    EVP_PKEY_get_raw_public_key(pkey, raw.data(), &len);
    // The key data is 2 + 8 + 32 = 42 bytes: algorithm, id, raw public key.
    std::string blob = "Ed" + bytes(id) + bytes(raw);
    pub_base64 = base64_encode("untrusted comment: test key\n" + base64_encode(blob) + "\n");
  }
  ~TestKey() { EVP_PKEY_free(pkey); }
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    // The explicit length keeps zero bytes, at which a C string would end.
    return std::string(reinterpret_cast<const char*>(a.data()), N);
  }

  std::string sign_raw(const std::string& message) const {
    std::array<unsigned char, 64> sig{};
    std::size_t len = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 does its own hashing, so no digest is named and the whole message goes in with a
    // single call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey);
    EVP_DigestSign(ctx, sig.data(), &len, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return bytes(sig);
  }

  // The Base64 signature file of `package`; `algorithm` and a comment signed apart can be forged.
  std::string sign(const std::string& package, const std::string& trusted_comment, std::string algorithm = "Ed",
                   const std::string* signed_comment = nullptr) const {
    std::string file_sig = sign_raw(package);
    // The second signature covers the first one followed by the comment, which ties the comment to
    // this package. Given `signed_comment`, it covers that text while the file still shows
    // `trusted_comment`.
    std::string global = sign_raw(file_sig + (signed_comment ? *signed_comment : trusted_comment));
    // `algorithm` is only a label here; the signature behind it is made the same way whatever it
    // says.
    return base64_encode("untrusted comment: signature\n" + base64_encode(algorithm + bytes(id) + file_sig) +
                         "\ntrusted comment: " + trusted_comment + "\n" + base64_encode(global) + "\n");
  }
};

}  // namespace brenvik::updater::testing
