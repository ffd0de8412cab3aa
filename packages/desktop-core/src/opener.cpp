/*
 * Opens an address in the desktop's default application on behalf of a window. The command checks
 * the address against a fixed list of prefixes before the launcher sees it, and a launcher's error
 * text is both logged and thrown back to the caller.
 */
#include "brenvik/desktop_core/opener.h"

#include <gio/gio.h>

#include <array>
#include <stdexcept>

#include "brenvik/ipc/command_table.h"
#include "brenvik/logging/log.h"
#include "brenvik/runtime/runtime.h"

namespace brenvik::desktop_core {
namespace {

constexpr std::string_view kLog = "brenvik_desktop_core::opener";

constexpr std::array<std::string_view, 6> kAllowedPrefixes{
    "mailto:", "tel:", "http://", "https://", "data:text/html", "blob:",
};

}  // namespace

bool opener_url_allowed(std::string_view url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F || c == '\\') return false;
  // Something must follow the prefix, so a bare "tel:" is refused.
  for (std::string_view prefix : kAllowedPrefixes)
    if (url.starts_with(prefix) && url.size() > prefix.size()) return true;
  return false;
}

std::optional<std::string> launch_default_for_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  // The message is copied before g_clear_error frees the error that owns it.
  std::string text = error ? error->message : "no application to open the address";
  g_clear_error(&error);
  return text;
}

void register_opener_commands(ipc::CommandTable& table, UriLauncher launch) {
  table.add_async("plugin:opener|open_url", [launch = std::move(launch)](ipc::Invoke inv) {
    // The launcher is copied for each call, so the body can outlive this handler's run on another
    // thread.
    ipc::CommandTable::Body body = [launch](ipc::Invoke& call) -> ipc::Json {
      auto url = ipc::arg<std::string>(call, "url");
      // The address itself stays out of the text: it may carry a sign-in's state or a document.
      if (!opener_url_allowed(url)) throw std::runtime_error("Not allowed to open this address");
      if (auto failure = launch(url)) {
        log::warn(kLog, "opening an address failed: " + *failure);
        throw std::runtime_error("Couldn't open the address: " + *failure);
      }
      return nullptr;
    };
    if (!inv.app) {
      ipc::answer_with(inv, body);
      return;
    }
    // The runtime is reached through inv.app before the arguments are evaluated, so moving inv
    // into the task is in order.
    inv.app->runtime().spawn_blocking(
        [inv = std::move(inv), body = std::move(body)]() mutable { ipc::answer_with(inv, body); });
  });
}

}  // namespace brenvik::desktop_core
