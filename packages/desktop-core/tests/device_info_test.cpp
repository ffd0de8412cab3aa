/*
 * Checks how a host name becomes the device name shown to the user, and that the command delivers
 * it. The first test feeds fixed names to the pure function; the second goes through the command
 * table.
 */
#include "brenvik/desktop_core/device_info.h"

#include <gtest/gtest.h>

#include "brenvik/desktop_core/utility_commands.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/platform/device.h"

namespace brenvik::desktop_core {
namespace {

TEST(DeviceName, EveryLocalIsRemovedAndBadNamesAreUnknown) {
  struct Case {
    std::optional<std::string> host;
    std::string name;
  };
  // Byte FF can never occur in UTF-8, so that name is replaced as a whole, while C3 BC is a valid
  // two-byte letter and passes untouched.
  const Case cases[] = {
      {"till-1.local", "till-1"},
      {"shop.localnet", "shopnet"},  // in the middle, the rest joined together
      {"a.local.local", "a"},
      {"x.lo.locallcal", "x.lolcal"},  // one pass: what is left is not searched again
      {"Till.LOCAL", "Till.LOCAL"},    // case-sensitive
      {"kasse-\xC3\xBC", "kasse-\xC3\xBC"},
      {"bad\xFFname", "Unknown Device"},
      {std::nullopt, "Unknown Device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host.value_or("<none>"));
    EXPECT_EQ(device_name_from(c.host), c.name);
  }
}

TEST(DeviceInfoCommand, AnswersInlineWithTheHostNameAndLinux) {
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_utility_commands(table);
  auto answer = app->call(table, "get_device_info");
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.answered_on_calling_thread);
  // The expected name is worked out from the machine's own, so the test does not depend on where
  // it runs.
  EXPECT_EQ(answer.value,
            (ipc::Json{{"device_name", device_name_from(platform::computer_name())}, {"os", "Linux"}}));
  EXPECT_FALSE(answer.value["device_name"].get<std::string>().empty());
}

}  // namespace
}  // namespace brenvik::desktop_core
