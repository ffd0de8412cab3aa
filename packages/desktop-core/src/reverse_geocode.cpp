/*
 * Turns a latitude and longitude into one address text by asking a geocoding service over HTTP. A
 * request needs a key that is present and valid UTF-8; both checks come before the URL is built,
 * so a bad key costs no network call. The body then goes through one strict parser, where any
 * departure from the expected shape ends in an HttpError naming the spot.
 */
#include "brenvik/desktop_core/reverse_geocode.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "brenvik/desktop_core/http_client.h"
#include "brenvik/json/parse.h"
#include "utf8.h"

namespace brenvik::desktop_core {
namespace {

[[noreturn]] void decoding_error(const std::string& reason) {
  throw HttpError("error decoding response body: " + reason);
}

}  // namespace

// Fixed notation gives the shortest decimal digits that read back as the same double, without an
// exponent: 52.5 becomes "52.5" and 1e-7 becomes "0.0000001". The longest finite doubles need well
// over 300 characters in this form, hence the large buffer.
std::string coordinate_text(double value) {
  char buffer[512];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) throw std::runtime_error("coordinate out of range");
  return std::string(buffer, end);
}

std::string first_formatted_address(std::string_view body) {
  auto parsed = json::try_parse(body);
  if (!parsed) decoding_error("not JSON");
  const nlohmann::json& doc = *parsed;
  if (!doc.is_object()) decoding_error("expected an object");
  auto results = doc.find("results");
  if (results == doc.end()) decoding_error("missing field `results`");
  if (!results->is_array()) decoding_error("`results` is not an array");
  const auto& list = results->get_ref<const nlohmann::json::array_t&>();
  // Every result must be well formed, not only the first one that is read.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& result = list[i];
    if (!result.is_object()) decoding_error("result " + std::to_string(i) + " is not an object");
    auto formatted = result.find("formatted");
    if (formatted == result.end())
      decoding_error("result " + std::to_string(i) + ": missing field `formatted`");
    if (!formatted->is_string())
      decoding_error("result " + std::to_string(i) + ": `formatted` is not a text");
  }
  // No results is a valid answer and gives an empty string, not an error. The loop has already
  // proved that `formatted` exists and is a text.
  return list.empty() ? std::string() : list.front().at("formatted").get<std::string>();
}

std::string reverse_geocode(double lat, double lng, const std::string& base,
                            const std::optional<std::string>& key) {
  if (!key) throw std::runtime_error("environment variable not found");
  // The value itself is the service's key: it stays out of the answer.
  if (!is_valid_utf8(*key))
    throw std::runtime_error("environment variable was not valid unicode: (value withheld)");
  const std::string url = base + "/geocode/v1/json?q=" + coordinate_text(lat) + "," + coordinate_text(lng) +
                          "&key=" + percent_encode(*key);
  HttpResponse response = http_get(url);
  return first_formatted_address(response.body);
}

}  // namespace brenvik::desktop_core
