// What a build fixes about updates beyond the application context. A normal build changes nothing; a
// test build of the program (for the screen tests) carries its own version, the update endpoint of
// the backend double at the loopback API base it is started with, and a test public key. Each
// executable links exactly one definition, so that a build of another version recompiles one file.
#pragma once

#include <optional>
#include <string>

namespace brenvik::app {

struct UpdateBuild {
  std::optional<std::string> version;
  bool loopback_endpoint = false;  // the update endpoint on the API base, when that is a loopback http(s) origin
  std::optional<std::string> pubkey;
};

const UpdateBuild& update_build();

}  // namespace brenvik::app
