/*
 * Carries one request through its redirects on a single easy handle and builds the response.
 * `open` checks the first address and calls `configure`, which readies the handle for one hop;
 * on_header and on_body judge the answer as it arrives, and `hop_done` either ends the transfer or
 * checks the next address and configures again. A callback that aborts notes its reason in
 * `own_failure_` first, since libcurl would report just a write error. `finish` delivers the
 * response once.
 */
#include "transfer.h"

#include <strings.h>

#include <algorithm>

namespace brenvik::http::detail {
namespace {

using Clock = std::chrono::steady_clock;

bool allowed(const Policy& policy, const std::string& scheme) {
  return std::find(policy.schemes.begin(), policy.schemes.end(), scheme) != policy.schemes.end();
}

std::string joined(const std::vector<std::string>& schemes, const char* separator) {
  std::string out;
  for (const auto& s : schemes) out += (out.empty() ? "" : separator) + s;
  return out;
}

}  // namespace

Transfer::Transfer(Request request, Policy policy, Stream stream, Client::Done done)
    : request_(std::move(request)), policy_(std::move(policy)), stream_(std::move(stream)), done_(std::move(done)) {
  // An empty token counts as none: no header is sent and the token check in `open` does not apply.
  if (request_.bearer_token && request_.bearer_token->empty()) request_.bearer_token.reset();
}

Transfer::~Transfer() {
  if (easy_) curl_easy_cleanup(easy_);
  if (headers_) curl_slist_free_all(headers_);
}

bool Transfer::open() {
  url_ = request_.url;
  auto origin = origin_of(url_);
  if (!origin) {
    fail(Failure::refused, "not an absolute " + joined(policy_.schemes, " or ") + " address");
    return false;
  }
  if (!allowed(policy_, origin->scheme)) {
    fail(Failure::refused, "Protocol \"" + origin->scheme + "\" is not allowed");
    return false;
  }
  if (origin->host.empty()) {
    fail(Failure::refused, "not an absolute " + joined(policy_.schemes, " or ") + " address");
    return false;
  }
  if (request_.bearer_token && !may_carry_token(*origin)) {
    fail(Failure::refused, "an access token is sent only over https or to this machine");
    return false;
  }
  first_origin_ = *origin;
  // A fixed point in time set once, so all hops share the total rather than each getting it anew.
  if (policy_.limits.total) deadline_ = Clock::now() + *policy_.limits.total;
  easy_ = curl_easy_init();
  if (!easy_) {
    fail(Failure::transport, "cannot create an HTTP handle");
    return false;
  }
  return configure();
}

// Rebuilds every option for `url_`, so nothing of the previous hop lingers, such as an
// authorization header dropped in `hop_done`. The reset comes before the list is freed because the
// handle still points at it; it keeps the handle, and connections stay open for reuse.
bool Transfer::configure() {
  curl_easy_reset(easy_);
  if (headers_) curl_slist_free_all(headers_);
  headers_ = nullptr;
  auto add_header = [this](const std::string& line) {
    if (auto* grown = curl_slist_append(headers_, line.c_str())) headers_ = grown;
  };
  for (const auto& [name, value] : request_.headers) add_header(name + ": " + value);
  if (request_.bearer_token) add_header("Authorization: Bearer " + *request_.bearer_token);

  CURL* c = easy_;
  errbuf_[0] = 0;
  curl_easy_setopt(c, CURLOPT_URL, url_.c_str());
  // The policy's schemes also bind libcurl itself, whatever the URL turns into.
  const std::string schemes = joined(policy_.schemes, ",");
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, schemes.c_str());
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, schemes.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed here, hop by hop
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(policy_.limits.connect.count()));
  if (deadline_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
    // Zero would mean no limit to libcurl, so a deadline already passed becomes 1 ms. With a total
    // of 500 ms and 200 ms used, the next hop gets 300.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(left, 1)));
  }
  if (policy_.limits.idle) {
    // libcurl counts this in whole seconds, so the time is rounded up: 1500 ms gives 2. Zero would
    // switch the check off, hence the minimum of 1.
    long seconds = static_cast<long>((policy_.limits.idle->count() + 999) / 1000);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(seconds, 1L));
  }
  // With a `ca_origin` the file applies to that origin alone; the reset above has already dropped
  // it for a hop that leads elsewhere.
  if (policy_.ca_file && (!policy_.ca_origin || origin_of(url_) == origin_of(*policy_.ca_origin)))
    curl_easy_setopt(c, CURLOPT_CAINFO, policy_.ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf_);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(c, CURLOPT_PRIVATE, this);
  if (stream_.on_data) curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  if (headers_) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers_);
  if (request_.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
  } else if (request_.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request_.method.c_str());
  }
  // A POST sets its fields even when empty; otherwise libcurl would ask its read callback for a
  // body, by default from standard input.
  if (request_.method == "POST" || !request_.body.empty()) {
    // libcurl keeps this pointer without copying, so `request_.body` must not change until the hop
    // is done. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request_.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body.size()));
  }
  begin_hop();
  return true;
}

// `own_failure_` is not cleared here: once it is set, `hop_done` ends the transfer and no further
// hop begins.
void Transfer::begin_hop() {
  head_complete_ = false;
  has_location_ = false;
  following_ = false;
  count_ = 0;
  response_.body.clear();
}

bool Transfer::head_ended() {
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200) return true;  // an interim answer; the real head follows
  head_complete_ = true;
  // With `max_redirects` at 0 a 302 is an ordinary final answer, body included. The hop count is
  // compared later, in `hop_done`.
  following_ = policy_.max_redirects > 0 && is_redirect_status(static_cast<unsigned>(code)) && has_location_;
  // Leaving here keeps a followed redirect away from the stream and from the size limit.
  if (following_) return true;
  // Stays -1 when the answer declares no length; the limit then rests on the count in `on_body`.
  curl_off_t declared = -1;
  curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
  std::optional<std::uint64_t> length;
  if (declared >= 0) length = static_cast<std::uint64_t>(declared);
  if (stream_.on_head) {
    if (auto refusal = stream_.on_head(static_cast<unsigned>(code), length)) {
      own_failure_ = Failure::stopped;
      own_text_ = std::move(*refusal);
      return false;
    }
  }
  if (length && policy_.max_body_bytes && *length > *policy_.max_body_bytes) {
    own_failure_ = Failure::too_large;
    own_text_ = "the answer is larger than its limit";
    return false;
  }
  return true;
}

size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) {
  auto& t = *static_cast<Transfer*>(self);
  std::string_view line(data, size * count);
  // Each status line starts a new head, so a location seen in an interim answer does not carry
  // over to the real one.
  if (line.starts_with("HTTP/")) {
    t.head_complete_ = false;
    t.has_location_ = false;
  } else if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) {
    // A Location header with nothing but blanks counts as absent, which makes the answer final.
    t.has_location_ = line.find_first_not_of(" \t\r\n", 9) != std::string_view::npos;
  } else if (line == "\r\n" || line == "\n") {
    // Returning fewer bytes than were given makes libcurl abort the transfer.
    if (!t.head_ended()) return 0;
  }
  return size * count;
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) {
  auto& t = *static_cast<Transfer*>(self);
  const size_t n = size * count;
  // The redirect's body is read and dropped, not refused, so the connection can serve the next
  // hop.
  if (t.following_) return n;
  t.count_ += n;
  // Tested before the bytes are passed on or stored. With a limit of 10, exactly 10 bytes pass and
  // the 11th ends the transfer.
  if (t.policy_.max_body_bytes && t.count_ > *t.policy_.max_body_bytes) {
    t.own_failure_ = Failure::too_large;
    t.own_text_ = "the answer is larger than its limit";
    return 0;
  }
  if (t.stream_.on_data) {
    if (auto refusal = t.stream_.on_data(std::string_view(data, n))) {
      t.own_failure_ = Failure::stopped;
      t.own_text_ = std::move(*refusal);
      return 0;
    }
    return n;
  }
  t.response_.body.append(data, n);
  return n;
}

bool Transfer::hop_done(CURLcode result) {
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  response_.status = static_cast<unsigned>(code);
  // Comes before `result`, which after an abort by our own callbacks would hide the real reason.
  if (own_failure_) {
    fail(*own_failure_, own_text_);
    return false;
  }
  if (result != CURLE_OK) {
    // The completed head divides the two: a timeout before it is a transport failure, one after it
    // a body failure.
    fail(head_complete_ ? Failure::body : Failure::transport, errbuf_[0] ? errbuf_ : curl_easy_strerror(result));
    return false;
  }
  if (!following_) {
    // A body of no bytes: the head was still checked when it ended.
    return false;
  }
  char* location = nullptr;
  curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &location);
  // libcurl has resolved the location against the current URL, so "/final" arrives absolute. It is
  // copied because the pointer belongs to the handle that `configure` resets.
  std::string next = location ? location : "";
  if (hops_ >= policy_.max_redirects) {
    fail(Failure::refused, "too many redirects");
    return false;
  }
  auto origin = origin_of(next);
  if (!origin || !allowed(policy_, origin->scheme) || origin->host.empty()) {
    fail(Failure::refused, "redirect to an address that is not " + joined(policy_.schemes, " or "));
    return false;
  }
  // Compared with the first origin, not the previous hop. What is removed here stays removed, even
  // if a later hop leads back.
  if (!(*origin == first_origin_)) {
    if (policy_.same_origin_redirects) {
      fail(Failure::refused, "redirect to another origin");
      return false;
    }
    // The token stays with the origin it was given for, also when the caller wrote the header.
    request_.bearer_token.reset();
    std::erase_if(request_.headers, [](const auto& h) { return strcasecmp(h.first.c_str(), "authorization") == 0; });
  }
  // As browsers do: a 303, and a 301 or 302 after a POST, go on as a GET without the body.
  if (code == 303 || ((code == 301 || code == 302) && request_.method == "POST")) {
    request_.method = "GET";
    request_.body.clear();
  }
  ++hops_;
  url_ = std::move(next);
  return configure();
}

void Transfer::fail(Failure failure, std::string text) {
  response_.failure = failure;
  response_.error = std::move(text);
}

void Transfer::watch(const std::stop_token& stop, std::function<void()> wake) {
  if (!stop.stop_possible()) return;
  // The mark is set before the wake-up, so the woken loop finds it. If `stop` has already fired,
  // this runs inside `emplace`.
  on_stop_.emplace(stop, [this, wake = std::move(wake)] {
    abandoned_ = true;
    wake();
  });
}

void Transfer::finish() {
  if (finished_) return;
  finished_ = true;
  // A failed response never carries a partial body.
  if (response_.failure != Failure::none) response_.body.clear();
  auto done = std::move(done_);
  try {
    if (done) done(std::move(response_));
  } catch (...) {
    // A caller's failure must not end the client's thread.
  }
}

}  // namespace brenvik::http::detail
