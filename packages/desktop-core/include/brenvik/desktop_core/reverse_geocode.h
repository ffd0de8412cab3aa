// A postal address for a pair of coordinates, from the reverse-geocoding service.
//
// The service's key comes from the caller (the command reads OPENCAGE_API_KEY at every call) and is
// percent-encoded into the query; no text this service returns or logs holds the key or the URL.
// Blocks for the request (call it from the blocking pool); any thread; keeps no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenvik::desktop_core {

// GETs `base` + "/geocode/v1/json?q=<lat>,<lng>&key=<key>" and returns the first result's
// `formatted` text, or "" when `results` is empty, whatever the status. Throws std::runtime_error
// "environment variable not found" (no key; nothing is sent), "environment variable was not valid
// unicode: (value withheld)", or an HttpError for a failed request or a body that is not
// {"results": [{"formatted": text, ...}, ...], ...}.
std::string reverse_geocode(double lat, double lng, const std::string& base,
                            const std::optional<std::string>& key);

// The shortest decimal that reads back as `value`, never in exponent form, without a trailing ".0".
std::string coordinate_text(double value);

// The first `formatted` of a service answer; throws HttpError("error decoding response body: ...").
std::string first_formatted_address(std::string_view body);

}  // namespace brenvik::desktop_core
