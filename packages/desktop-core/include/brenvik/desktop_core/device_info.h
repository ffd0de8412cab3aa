// The computer's name and operating system, for the pages.
//
// Any thread; one system query per call; never fails.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brenvik::desktop_core {

struct DeviceInfo {
  std::string device_name;
  std::string os;
};

nlohmann::json to_json(const DeviceInfo& info);

// The host name with every ".local" removed; "Unknown Device" when the system gives no name or one
// that is not UTF-8.
std::string device_name_from(const std::optional<std::string>& host_name);

// The running computer, os "Linux".
DeviceInfo get_device_info();

}  // namespace brenvik::desktop_core
