/*
 * Measures download speed by timing one HTTP GET of a requested 500,000 bytes and dividing the
 * bytes received by the time taken. The time covers the whole call, connection set-up included.
 */
#include "brenvik/desktop_core/speed_test.h"

#include <chrono>
#include <stdexcept>

#include "brenvik/desktop_core/http_client.h"

namespace brenvik::desktop_core {

nlohmann::ordered_json to_json(const SpeedTestResult& result) {
  return {{"mbps", result.mbps},
          {"bytes_downloaded", result.bytes_downloaded},
          {"duration_ms", result.duration_ms}};
}

SpeedTestResult test_download_speed(const std::string& base) {
  const auto start = std::chrono::steady_clock::now();
  HttpResponse response = http_get(base + "/__down?bytes=500000");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (response.status < 200 || response.status > 299)
    throw std::runtime_error("speed test failed: HTTP status " + std::to_string(response.status));

  SpeedTestResult result;
  result.bytes_downloaded = response.body.size();
  result.duration_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  // Taken from the unrounded time, because `duration_ms` drops fractions and would be 0 for
  // anything under a millisecond. Example: 500,000 bytes in 0.5 s is 4,000,000 bits, or 8 Mbps.
  const double seconds = std::chrono::duration<double>(elapsed).count();
  result.mbps = static_cast<double>(result.bytes_downloaded) * 8.0 / 1'000'000.0 / seconds;
  return result;
}

}  // namespace brenvik::desktop_core
