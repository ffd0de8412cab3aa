/*
 * Signs a small package with keys made on the spot and sends the result through parse_public_key,
 * parse_signature and verify_package, comparing exact error texts where the reason for a refusal
 * matters. The test key can also produce signatures that are wrong in one chosen respect. The
 * version order is tested directly at the end, including text that is no version.
 */
#include "brenvik/updater/signature.h"

#include <gtest/gtest.h>

#include "brenvik/updater/version.h"
#include "test_signing.h"

namespace brenvik::updater {
namespace {

using testing::TestKey;

// The version in this text plays no part: the "older version" case signs the same bytes as 0.1.40.
const std::string kPackage = "package bytes of version 0.1.42";

struct Case {
  const char* name;
  // A function rather than a string, because the table is built before the keys exist. It gets
  // both keys so that a case can sign with the wrong one.
  std::function<std::string(const TestKey& mine, const TestKey& other)> signature;
  std::string package = kPackage;
  const char* error;  // nullptr: accepted
};

TEST(Signature, ChecksKeyCommentVersionAndFile) {
  // The comment signed in place of the one shown. The package signature stays valid, so only the
  // check of the comment's own signature can catch the swap.
  const std::string forged = "timestamp:1 version:0.1.99";
  const std::vector<Case> cases = {
      {"accepted", [](auto& k, auto&) { return k.sign(kPackage, "timestamp:1 file:p.tar version:0.1.42"); }, kPackage,
       nullptr},
      {"tampered package", [](auto& k, auto&) { return k.sign(kPackage, "version:0.1.42"); }, kPackage + "!",
       "The update's signature does not match its file."},
      {"another key", [](auto&, auto& o) { return o.sign(kPackage, "version:0.1.42"); }, kPackage,
       "The update was signed with another key (0202020202020202)."},
      {"older version", [](auto& k, auto&) { return k.sign(kPackage, "version:0.1.40"); }, kPackage,
       "The update is signed as version 0.1.40, not 0.1.42."},
      {"trusted comment changed after signing",
       [&](auto& k, auto&) { return k.sign(kPackage, "version:0.1.42", "Ed", &forged); }, kPackage,
       "The update's trusted comment is not signed."},
      {"no version in the comment", [](auto& k, auto&) { return k.sign(kPackage, "timestamp:1"); }, kPackage,
       "The update's signature names no version."},
      {"version twice", [](auto& k, auto&) { return k.sign(kPackage, "version:0.1.42 version:0.1.43"); }, kPackage,
       "The update's signature names no version."},
      {"pre-hashed algorithm", [](auto& k, auto&) { return k.sign(kPackage, "version:0.1.42", "ED"); }, kPackage,
       "The update uses a signature algorithm this version does not accept."},
      {"not a signature file", [](auto&, auto&) { return base64_encode("hello\n"); }, kPackage,
       "The update's signature is not valid."},
  };
  // The argument fills all eight id bytes, which is why the "another key" error names
  // 0202020202020202.
  TestKey mine(1), other(2);
  const PublicKey key = parse_public_key(mine.pub_base64);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Parsing and verifying share one try block, since a case may be refused at either step.
    // Getting past both is right only for a case without an error text.
    try {
      Signature sig = parse_signature(c.signature(mine, other));
      verify_package(key, sig, c.package, "0.1.42", "0.1.41");
      EXPECT_EQ(c.error, nullptr);
    } catch (const UpdateError& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

TEST(Signature, RefusesAVersionNotNewerThanTheRunningOne) {
  TestKey k(1);
  const PublicKey key = parse_public_key(k.pub_base64);
  // The signature is valid and names the offered version, so only the comparison with the running
  // one can refuse: first an equal version, then a newer one.
  for (const char* running : {"0.1.42", "0.2.0"}) {
    Signature sig = parse_signature(k.sign(kPackage, "version:0.1.42"));
    EXPECT_THROW(verify_package(key, sig, kPackage, "0.1.42", running), UpdateError) << running;
  }
}

TEST(Signature, ReadsTheShippedKeyFileForm) {
  // A key file as the build carries it: two lines, the id in the comment in reading order.
  const std::string file =
      "untrusted comment: public key B47CCB84C0AFD2E9\nRWTp0q/AhMt8tCk8WvlPZZNfbP4WhLxksw9E+Y95QPIASg6b4tt36tmB\n";
  // The two-line file is wrapped in Base64 once more as a whole, the same form TestKey builds for
  // its own key.
  auto key = parse_public_key(base64_encode(file));
  EXPECT_EQ(key_id_hex(key.key_id), "B47CCB84C0AFD2E9");
  for (const char* bad : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"})
    EXPECT_THROW(parse_public_key(bad), UpdateError) << bad;
}

TEST(Version, ComparesAsSemanticVersions) {
  struct Row {
    const char* a;
    const char* b;
    std::optional<int> want;
  };
  // Numbers compare by value (9 before 10, beta.2 before beta.11), and a pre-release comes before
  // its release. Where one side does not parse, for a leading zero, a missing part or an empty
  // pre-release, there is no order at all.
  for (const auto& r : std::vector<Row>{{"0.1.42", "0.1.41", 1},
                                        {"0.1.41", "0.1.41", 0},
                                        {"0.1.9", "0.1.10", -1},
                                        {"1.0.0-beta.2", "1.0.0", -1},
                                        {"1.0.0-beta.11", "1.0.0-beta.2", 1},
                                        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
                                        {"01.0.0", "1.0.0", std::nullopt},
                                        {"1.0", "1.0.0", std::nullopt},
                                        {"../1.0.0", "1.0.0", std::nullopt},
                                        {"1.0.0-", "1.0.0", std::nullopt}})
    EXPECT_EQ(compare_versions(r.a, r.b), r.want) << r.a << " vs " << r.b;
}

}  // namespace
}  // namespace brenvik::updater
