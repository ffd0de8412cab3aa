#include <gtest/gtest.h>

#include <cstdlib>

#include "lib/app.h"

namespace brenvik::app {
namespace {

using Sources = std::vector<std::string>;

TEST(PagePolicy, TheBackendsOriginsForHttpAndItsRealtimeSocket) {
  struct Case {
    const char* api_base;
    Sources sources;
  } cases[] = {
      {"http://127.0.0.1:9999", {"http://127.0.0.1:9999", "ws://127.0.0.1:9999"}},
      {"http://127.0.0.1:9999/v1/", {"http://127.0.0.1:9999", "ws://127.0.0.1:9999"}},
      {"https://API.Example.test", {"https://api.example.test", "wss://api.example.test"}},
      {"https://api.example.test:443/x?y=1", {"https://api.example.test", "wss://api.example.test"}},
      {"https://api.example.test:8443", {"https://api.example.test:8443", "wss://api.example.test:8443"}},
      {"http://localhost:80", {"http://localhost", "ws://localhost"}},
      {"http://[::1]:8080", {"http://[::1]:8080", "ws://[::1]:8080"}},
      {"http://user:secret@127.0.0.1:9", {"http://127.0.0.1:9", "ws://127.0.0.1:9"}},
      // Nothing a page policy could misread: no other scheme, no stray text, no directive of its own.
      {"ftp://127.0.0.1:21", {}},
      {"ws://127.0.0.1:9999", {}},
      {"127.0.0.1:9999", {}},
      {"", {}},
      {"http://a;script-src *", {}},
      {"http://a b", {}},
      {"http://a%3Bb/", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(backend_sources(c.api_base), c.sources) << c.api_base;
}

TEST(PagePolicy, SourcesJoinTheEndOfConnectSrcOnce) {
  const std::string policy = "default-src 'self'; connect-src 'self' ipc: https://a.test; img-src 'self'";
  EXPECT_EQ(with_connect_sources(policy, {"http://127.0.0.1:9", "ws://127.0.0.1:9"}),
            "default-src 'self'; connect-src 'self' ipc: https://a.test http://127.0.0.1:9 ws://127.0.0.1:9; "
            "img-src 'self'");
  // Already named, or named twice in the list: not again. A longer source is not a match.
  EXPECT_EQ(with_connect_sources(policy, {"https://a.test", "https://a.tes", "https://a.tes"}),
            "default-src 'self'; connect-src 'self' ipc: https://a.test https://a.tes; img-src 'self'");
  EXPECT_EQ(with_connect_sources("connect-src 'self'", {"ws://h"}), "connect-src 'self' ws://h");
  EXPECT_EQ(with_connect_sources("default-src 'self'", {"ws://h"}), "default-src 'self'");
  EXPECT_EQ(with_connect_sources(policy, {}), policy);
}

TEST(PagePolicy, TheMediaCdnIsNamedOnlyAsAnHttpsOrigin) {
  struct Case {
    const char* media_base;
    Sources sources;
  } cases[] = {
      {"https://127.0.0.1:8443", {"https://127.0.0.1:8443"}},
      {"https://Media.Example.test/cdn/", {"https://media.example.test"}},
      {"http://127.0.0.1:8443", {}},
      {"https://a;img-src *", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(media_sources(c.media_base), c.sources) << c.media_base;
  EXPECT_EQ(with_sources("img-src 'self'; media-src 'self' blob:", "media-src", {"https://m.test"}),
            "img-src 'self'; media-src 'self' blob: https://m.test");
}

class ShellConfigOfAStart : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("BRENVIK_API_BASE", "http://127.0.0.1:9999", 1); }
  void TearDown() override { ::unsetenv("BRENVIK_API_BASE"); }
};

TEST_F(ShellConfigOfAStart, EveryPagePolicyNamesTheBackendTheStartWasGiven) {
  AppContext ctx;
  ctx.page_policies = {{"/index.html", "default-src 'self'; connect-src 'self' ipc:; img-src 'self'"},
                       {"/dashboard.html", "connect-src 'self'"}};
  auto config = shell_config(ctx, false);
  EXPECT_EQ(config.page_policies.at("/index.html"),
            "default-src 'self'; connect-src 'self' ipc: http://127.0.0.1:9999 ws://127.0.0.1:9999; img-src "
            "'self'");
  EXPECT_EQ(config.page_policies.at("/dashboard.html"),
            "connect-src 'self' http://127.0.0.1:9999 ws://127.0.0.1:9999");
  EXPECT_EQ(config.page_config.at("apiBase"), "http://127.0.0.1:9999");

  auto with_hooks = shell_config(ctx, true);
  EXPECT_EQ(with_hooks.page_policies.at("/dashboard.html"),
            "connect-src 'self' http://127.0.0.1:9999 ws://127.0.0.1:9999 brenvik-test:");
}

// The compiled-in policies come from the web build, which cannot know the backend of a start: none of
// them may keep a backend of its own beside the one the start adds.
TEST_F(ShellConfigOfAStart, TheBuiltPoliciesNameOnlyTheStartsBackend) {
  AppContext ctx = build_app_context();
  if (ctx.page_policies.empty()) GTEST_SKIP() << "built without the web application";
  for (const auto& [path, policy] : shell_config(ctx, false).page_policies) {
    EXPECT_NE(policy.find(" http://127.0.0.1:9999 ws://127.0.0.1:9999"), std::string::npos) << path;
    EXPECT_EQ(policy.find("127.0.0.1:8787"), std::string::npos) << path;
  }
}

TEST_F(ShellConfigOfAStart, OnlyAnAutomationStartTellsThePages) {
  AppContext ctx;
  auto plain = shell_config(ctx, true);
  EXPECT_FALSE(plain.page_config.contains("automation"));
  EXPECT_FALSE(plain.default_rendering);
  auto driven = shell_config(ctx, false, true);
  EXPECT_EQ(driven.page_config.at("automation"), true);
  EXPECT_TRUE(driven.default_rendering);
}

TEST_F(ShellConfigOfAStart, AMediaCdnGivenToTheStartReachesThePagesAndTheirPolicies) {
  AppContext ctx;
  ctx.page_policies = {{"/index.html", "connect-src 'self'; img-src 'self' data:; media-src 'self' blob:"}};
  EXPECT_FALSE(shell_config(ctx, false).page_config.contains("mediaBase"));
  ::setenv("BRENVIK_MEDIA_BASE", "https://127.0.0.1:8443", 1);
  auto config = shell_config(ctx, false);
  ::unsetenv("BRENVIK_MEDIA_BASE");
  EXPECT_EQ(config.page_config.at("mediaBase"), "https://127.0.0.1:8443");
  EXPECT_EQ(config.page_policies.at("/index.html"),
            "connect-src 'self' http://127.0.0.1:9999 ws://127.0.0.1:9999; img-src 'self' data: "
            "https://127.0.0.1:8443; media-src 'self' blob: https://127.0.0.1:8443");
}

TEST(TestSettings, TheMediaAuthorityIsTrustedOnlyWithTheTestHooks) {
  ::setenv("BRENVIK_TEST_CA_FILE", "/tmp/ca.pem", 1);
  ::unsetenv("BRENVIK_TEST_HOOKS");
  EXPECT_EQ(test_ca_file(), std::nullopt);
  ::setenv("BRENVIK_TEST_HOOKS", "1", 1);
  EXPECT_EQ(test_ca_file(), "/tmp/ca.pem");
  ::unsetenv("BRENVIK_TEST_HOOKS");
  ::unsetenv("BRENVIK_TEST_CA_FILE");
}

TEST(TestSettings, ALocalMediaServersAuthorityIsTrustedForItsOwnOriginAloneWithoutTheTestHooks) {
  ::unsetenv("BRENVIK_TEST_HOOKS");
  ::unsetenv("BRENVIK_TEST_CA_FILE");
  ::setenv("BRENVIK_MEDIA_CA_FILE", "/run/media/ca.pem", 1);
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
      {"https://127.0.0.1:8443/media/", "https://127.0.0.1:8443"},
      {"https://localhost", "https://localhost:443"},
      {"https://[::1]:9000", "https://[::1]:9000"},
      {"http://127.0.0.1:8443", std::nullopt},         // nothing to vouch for without TLS
      {"https://cdn.example.com", std::nullopt},       // a real CDN keeps the system's trust
      {"https://127.1:8443", std::nullopt},            // not this machine as written
      {"https://127.0.0.1.example.com", std::nullopt},  // a name that merely starts like it
      {"", std::nullopt},
  };
  for (const auto& [base, origin] : cases) {
    ::setenv("BRENVIK_MEDIA_BASE", base, 1);
    auto trust = media_trust();
    EXPECT_EQ(trust.has_value(), origin.has_value()) << base;
    if (trust && origin) {
      EXPECT_EQ(trust->ca_file, "/run/media/ca.pem");
      EXPECT_EQ(trust->origin, origin) << base;
    }
  }
  // The screen tests' setting keeps standing for every address, and only with the test hooks.
  ::setenv("BRENVIK_TEST_CA_FILE", "/tmp/ca.pem", 1);
  ::setenv("BRENVIK_TEST_HOOKS", "1", 1);
  ::setenv("BRENVIK_MEDIA_BASE", "https://cdn.example.com", 1);
  ASSERT_TRUE(media_trust());
  EXPECT_EQ(media_trust()->ca_file, "/tmp/ca.pem");
  EXPECT_EQ(media_trust()->origin, std::nullopt);
  ::unsetenv("BRENVIK_TEST_HOOKS");
  ::unsetenv("BRENVIK_TEST_CA_FILE");
  ::unsetenv("BRENVIK_MEDIA_CA_FILE");
  ::unsetenv("BRENVIK_MEDIA_BASE");
}

}  // namespace
}  // namespace brenvik::app
