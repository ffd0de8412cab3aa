// The addresses of the outside services the utility commands call.
//
// Each is a base address (scheme, host, optional port and path prefix) read from the environment at
// every call, falling back to the public service; trailing "/" are dropped. Any thread.
#pragma once

#include <string>

namespace brenvik::desktop_core {

// $BRENVIK_SPEEDTEST_URL, else the public speed-test endpoint.
std::string speed_test_base();
// $BRENVIK_GEOCODE_URL, else the public reverse-geocoding service.
std::string geocode_base();

}  // namespace brenvik::desktop_core
