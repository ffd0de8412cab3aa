#include "brenvik/desktop_core/device_info.h"

#include "brenvik/platform/device.h"
#include "utf8.h"

namespace brenvik::desktop_core {

nlohmann::json to_json(const DeviceInfo& info) {
  return {{"device_name", info.device_name}, {"os", info.os}};
}

std::string device_name_from(const std::optional<std::string>& host_name) {
  if (!host_name || !is_valid_utf8(*host_name)) return "Unknown Device";
  // Removed wherever it stands, in one left-to-right pass (what is left is not searched again).
  constexpr std::string_view kLocal = ".local";
  std::string out;
  std::string_view rest = *host_name;
  for (std::size_t at; (at = rest.find(kLocal)) != std::string_view::npos;
       rest.remove_prefix(at + kLocal.size()))
    out.append(rest.substr(0, at));
  out.append(rest);
  return out;
}

DeviceInfo get_device_info() { return {device_name_from(platform::computer_name()), "Linux"}; }

}  // namespace brenvik::desktop_core
