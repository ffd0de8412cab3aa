#include <gtest/gtest.h>

#include "commands.h"
#include "lib/app.h"

namespace brenvik::app {
namespace {

bool allowed(const shell::Grants& g, std::string_view label, std::string_view command) {
  return !g.refusal(label, command);
}

TEST(ContextGrants, WithoutAWebBuildMainGetsTheWholeTableAndNoOtherWindowAnything) {
  AppContext bare;  // no grants: a program built without the web application
  auto table = build_command_table({.test_hooks = true});
  auto grants = command_grants_for(bare, table);
  for (const auto& name : table.names()) {
    // Plugin commands come only with the context's plugin grants, which a bare build lacks.
    EXPECT_EQ(allowed(*grants, "main", name), !name.starts_with("plugin:")) << name;
    // The test hooks serve every window a test opens; everything else is the till's alone.
    EXPECT_EQ(allowed(*grants, "customer-display", name), name.starts_with("__test_")) << name;
  }
  EXPECT_FALSE(allowed(*grants, "main", "plugin:app|version"));
  EXPECT_TRUE(allowed(*grants, "customer-display", "nope")) << "unknown names are the dispatcher's to answer";
}

TEST(ContextGrants, ContextGrantsRuleAndTableCommandsTheyOmitAreRefusedEverywhere) {
  AppContext ctx;
  ctx.command_grants = {{{"main", "receipt-*"}, {"query_local", "sync_status"}},
                        {{"customer-display"}, {"sync_status"}}};
  ctx.permission_grants = {{"plugin:app|version", {"customer-display", "main", "receipt-*"}}};
  auto table = build_command_table({});
  auto grants = command_grants_for(ctx, table);
  struct Case {
    std::string_view label, command;
    bool allowed;
  } cases[] = {
      {"main", "query_local", true},          {"receipt-x", "query_local", true},
      {"customer-display", "query_local", false}, {"customer-display", "sync_status", true},
      {"main", "hydrate_catalog", false},     // in the table, granted to nobody
      {"other", "sync_status", false},        {"receipt-x", "plugin:app|version", true},
      {"main", "plugin:window|close", false},
  };
  for (const auto& c : cases) EXPECT_EQ(allowed(*grants, c.label, c.command), c.allowed) << c.label << " " << c.command;
}

// The context compiled into this build: when it came from the web build, its grants cover the whole
// table, the customer display has only what its page calls, and every page has its policy.
TEST(ContextGrants, TheBuiltContextIsConsistentWithTheTableAndThePages) {
  AppContext ctx = build_app_context();
  if (ctx.command_grants.empty()) GTEST_SKIP() << "built without the web application";
  auto table = build_command_table({});
  auto grants = command_grants_for(ctx, table);
  for (const auto& name : table.names()) EXPECT_TRUE(allowed(*grants, "main", name)) << name;
  for (auto sql : {"query_local", "execute_local", "execute_local_transaction"})
    EXPECT_TRUE(allowed(*grants, "receipt-1", sql));
  // Pictures are prepared for upload in the till's own window only.
  EXPECT_FALSE(allowed(*grants, "receipt-1", "encode_webp"));
  // The customer display draws what the till sends it, with pictures from the media cache: it writes
  // no shop rows (sync_ingest), switches no database (db_use_user) and calls nothing else of the
  // application's own. Plugin commands follow the plugin grants, which name every window pattern.
  for (const auto& name : table.names())
    EXPECT_EQ(allowed(*grants, "customer-display", name), name == "resolve_media" || name.starts_with("plugin:")) << name;
  EXPECT_FALSE(allowed(*grants, "stranger", "get_device_info"));
  EXPECT_TRUE(allowed(*grants, "main", "plugin:updater|check"));
  EXPECT_FALSE(allowed(*grants, "main", "plugin:window|close"));

  const auto& updater = ctx.plugin_settings.at("updater");
  EXPECT_EQ(updater.at("endpoints").size(), 1u);
  EXPECT_TRUE(updater.at("endpoints")[0].get<std::string>().ends_with("/update/{{target}}/{{arch}}/{{current_version}}"));
  EXPECT_EQ(updater.at("pubkey").get<std::string>().size(), 152u);
  ASSERT_NE(ctx.assets, nullptr);
  EXPECT_EQ(ctx.assets->find("/app-context.json"), nullptr) << "the context is compiled in, not served";
  EXPECT_EQ(ctx.page_policies.size(), 13u);
  for (const auto& [path, policy] : ctx.page_policies) {
    EXPECT_NE(ctx.assets->find(path), nullptr) << path;
    EXPECT_NE(policy.find("script-src 'self' 'unsafe-inline' 'sha256-"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace brenvik::app
