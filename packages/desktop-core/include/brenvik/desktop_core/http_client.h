// Plain HTTP GET for the utility commands, over the program's HTTP client.
//
// Only http and https are spoken, for the first request and for every redirect (at most 10);
// certificates are checked against the system store; the connection must open within 10 s. Error
// texts never contain the URL, since the URLs of some callers carry a key. Any thread; each call
// blocks until the whole body has arrived, so call it from the runtime's blocking pool.
#pragma once

#include <stdexcept>
#include <string>

namespace brenvik::desktop_core {

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct HttpError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws HttpError: "error sending request: <reason>" when no answer arrived, or
// "error reading response body: <reason>" when the answer broke off.
HttpResponse http_get(const std::string& url);

// `value` with every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) written as %XX.
std::string percent_encode(std::string_view value);

}  // namespace brenvik::desktop_core
