// Download speed of the internet connection: the time to fetch a 500000-byte body from the
// speed-test endpoint, connecting and the TLS handshake included.
//
// Blocks for the whole download (call it from the blocking pool); any thread; keeps no state.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace brenvik::desktop_core {

struct SpeedTestResult {
  double mbps = 0;                     // megabits (10^6 bits) per second
  std::uint64_t bytes_downloaded = 0;  // the body as received
  std::uint64_t duration_ms = 0;       // whole milliseconds, truncated
};

nlohmann::ordered_json to_json(const SpeedTestResult& result);

// GETs `base` + "/__down?bytes=500000". Throws HttpError when the request fails or the body breaks
// off, and std::runtime_error "speed test failed: HTTP status <n>" for a non-success status, whose
// body measures an error page rather than the connection.
SpeedTestResult test_download_speed(const std::string& base);

}  // namespace brenvik::desktop_core
