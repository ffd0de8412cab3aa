/*
 * Checks monitor_key against a table: a name with a visible character is the key byte for byte,
 * while a missing or blank one gives way to size and position.
 */
#include <gtest/gtest.h>

#include "brenvik/displays/monitors.h"

using brenvik::displays::monitor_key;
using brenvik::ipc::Monitor;

TEST(MonitorKey, NameUnlessBlankElseSizeAndPosition) {
  struct Case {
    std::optional<std::string> name;
    Monitor geometry;
    std::string key;
  };
  const Monitor left{std::nullopt, 1920, 1080, -1920, 0};
  const Monitor tall{std::nullopt, 1080, 1920, 0, -300};
  const Case cases[] = {
      {"DP-1", left, "DP-1"},
      {" HDMI-A-1 ", left, " HDMI-A-1 "},  // kept exactly as reported
      {std::nullopt, left, "1920x1080@-1920,0"},
      {"", tall, "1080x1920@0,-300"},
      {" \t\n", left, "1920x1080@-1920,0"},
      {"\xc2\xa0\xe3\x80\x80", left, "1920x1080@-1920,0"},  // no-break and ideographic spaces
      {"\xc2\xa0X", left, "\xc2\xa0X"},
  };
  for (const auto& c : cases) {
    // The name goes into a copy, since the cases are const and several share one geometry.
    Monitor m = c.geometry;
    m.name = c.name;
    EXPECT_EQ(monitor_key(m), c.key) << (c.name ? *c.name : "<none>");
  }
}
