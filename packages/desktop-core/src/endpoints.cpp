/*
 * Base addresses of two web services, read from the environment at every call; an unset or empty
 * variable gives the built-in address, and trailing slashes go because callers append paths
 * starting with "/".
 */
#include "brenvik/desktop_core/endpoints.h"

#include <cstdlib>

namespace brenvik::desktop_core {
namespace {

std::string base_from_env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  std::string base = (value && *value) ? value : fallback;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}

}  // namespace

std::string speed_test_base() {
  return base_from_env("BRENVIK_SPEEDTEST_URL", "https://speed.cloudflare.com");
}
std::string geocode_base() { return base_from_env("BRENVIK_GEOCODE_URL", "https://api.opencagedata.com"); }

}  // namespace brenvik::desktop_core
