// The sign-in loopback server: the identity provider sends the browser back to
// http://localhost:<port>/callback, where this server serves the sign-in page once; the page hands
// the redirect's result back as GET /token?<result>, which becomes the event `oauth-callback`.
//
// Thread rule: `start_oauth_server` binds on the calling thread and returns at once; each server then
// runs on a detached thread of its own, which waits on all its sockets at once (poll) so that its
// connections are heard side by side; it shares only the application handle.
// Lifetime: a server ends after the callback or after its time limit, whichever comes first, and its
// port is free again; the core keeps no record of running servers (at most one per port).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace brenvik::ipc {
class AppHandle;
}

namespace brenvik::desktop_core {

struct OAuthServerOptions {
  std::vector<std::uint16_t> ports{47821, 47822, 47823};  // tried in this order
  // Long enough for a person to finish a provider's sign-in, two-step checks included.
  std::chrono::milliseconds time_limit = std::chrono::minutes(10);
  // How long one connection may stay silent before it is dropped: a browser's speculative
  // connection that never carries a request must not hold up the one that does.
  std::chrono::milliseconds request_wait = std::chrono::seconds(5);
};

// Binds the first port free on both 127.0.0.1 and [::1] (the redirect names localhost, which a
// browser may try over either; without an IPv6 loopback, 127.0.0.1 alone) and starts the server
// thread; returns the port. Throws std::runtime_error "no free sign-in port" when none can be bound
// (no thread is started).
std::uint16_t start_oauth_server(std::shared_ptr<ipc::AppHandle> app, const OAuthServerOptions& options = {});

// The page served at /callback (UTF-8 HTML, no external resource).
std::string_view sign_in_page();

}  // namespace brenvik::desktop_core
