#include "brenvik/updater/commands.h"

#include <gtest/gtest.h>

namespace brenvik::updater {
namespace {

TEST(UpdaterCommands, FillsTheEndpointForThisMachine) {
  std::string url = endpoint_for("https://updates.test/update/{{target}}/{{arch}}/{{current_version}}", "0.1.41");
  EXPECT_TRUE(url.starts_with("https://updates.test/update/linux/")) << url;
  EXPECT_TRUE(url.ends_with("/0.1.41")) << url;
  EXPECT_EQ(url.find("{{"), std::string::npos);
}

TEST(UpdaterCommands, TakesHttpsOrPlainHttpOnlyToThisMachine) {
  struct Row {
    const char* url;
    bool allowed;
  };
  for (const auto& r : std::vector<Row>{{"https://updates.brenvik.app/update/linux/x86_64/0.1.41", true},
                                        {"http://127.0.0.1:8787/update-packages/0.1.42.tar", true},
                                        {"http://localhost:9/x", true},
                                        {"http://[::1]:9/x", true},
                                        {"http://updates.brenvik.app/x", false},
                                        {"http://127.1/x", false},
                                        {"http://0x7f.0.0.1/x", false},
                                        {"file:///etc/passwd", false},
                                        {"ftp://127.0.0.1/x", false},
                                        {"not a url", false}})
    EXPECT_EQ(update_address_allowed(r.url), r.allowed) << r.url;
}

}  // namespace
}  // namespace brenvik::updater
