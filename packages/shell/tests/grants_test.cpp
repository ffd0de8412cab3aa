/*
 * Checks which window may call which command. sample() builds one Grants from two lists, window
 * groups with their commands and plugin commands with their windows, and the Grants tests query it
 * through refusal(), which gives nothing when the call may pass and the refusal text otherwise.
 * The first test covers the window patterns that such lists use.
 */
#include "brenvik/shell/grants.h"

#include <gtest/gtest.h>

namespace brenvik::shell {
namespace {

// A star stands for any run of characters, even none, so receipt-* takes receipt- but not receipt.
// The fixed parts must follow in order: a*b*c takes aXbYbZc and not aXcYb.
TEST(WindowPattern, GlobOverLabels) {
  struct Case {
    std::string_view pattern, label;
    bool matches;
  } cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "", false},
      {"receipt-*", "receipt-", true},
      {"receipt-*", "receipt-7", true},
      {"receipt-*", "receipt-a-b", true},
      {"receipt-*", "receipt", false},
      {"receipt-*", "xreceipt-1", false},
      {"*-display", "customer-display", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXcYb", false},
      {"*", "", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(window_pattern_matches(c.pattern, c.label), c.matches) << c.pattern << " ~ " << c.label;
}

Grants sample() {
  Grants g({{{"main", "receipt-*"}, {"query_local", "sync_status"}}, {{"customer-display"}, {"sync_status"}}},
           {{"plugin:app|version", {"customer-display", "main", "receipt-*"}},
            {"plugin:updater|check", {"main"}},
            {"plugin:fs|read_file", {"main"}, "remote"}});
  // Makes the name governed without granting it to a window, so main is refused it, while a name
  // the sample never mentions, such as nope, passes.
  g.govern("hidden_command");
  return g;
}

TEST(Grants, EachWindowGetsOnlyWhatItIsGranted) {
  const Grants g = sample();
  struct Case {
    std::string_view label, command;
    bool allowed;
  } cases[] = {
      {"main", "query_local", true},
      {"receipt-42", "query_local", true},
      {"customer-display", "query_local", false},
      {"customer-display", "sync_status", true},
      {"stranger", "sync_status", false},
      {"main", "hidden_command", false},  // governed, granted to nobody
      {"main", "plugin:app|version", true},
      {"customer-display", "plugin:app|version", true},
      {"receipt-x", "plugin:updater|check", false},
      {"main", "plugin:updater|check", true},
      {"main", "plugin:window|close", false},  // no grant at all
      {"main", "plugin:fs|read_file", false},  // granted to remote pages only
      {"main", "plugin:app|version ", false},  // keys match exactly
  };
  for (const auto& c : cases) {
    auto refused = g.refusal(c.label, c.command);
    EXPECT_EQ(!refused, c.allowed) << c.label << " calling " << c.command;
    if (refused) {
      EXPECT_EQ(*refused, refusal_text(c.label, c.command));
    }
  }
}

TEST(Grants, UngovernedNamesPassOnForTheDispatcherToAnswer) {
  const Grants g = sample();
  // Passing on holds for plain names: plugin:window|close has no grant either, yet the test above
  // expects it refused.
  EXPECT_FALSE(g.refusal("main", "nope"));
  EXPECT_FALSE(g.refusal("customer-display", "Query_local"));
  EXPECT_EQ(refusal_text("customer-display", "query_local"),
            "Command query_local is not allowed in window customer-display");
}

}  // namespace
}  // namespace brenvik::shell
