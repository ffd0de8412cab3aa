#include "http_fetch.h"

#include "brenvik/http/reason_phrase.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace brenvik::media {
namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/136.0.0.0 Safari/537.36";

struct Transfer {
  CURL* curl = nullptr;
  const std::string* url = nullptr;
  std::int64_t limit = 0;
  const std::filesystem::path* temp = nullptr;
  std::FILE* file = nullptr;
  std::int64_t count = 0;
  bool head_checked = false;
  std::string error;  // our own reason for stopping the transfer
};

// The checks that wait for the final response head: its status, the announced length, then the
// temporary file is made.
bool accept_head(Transfer& t) {
  t.head_checked = true;
  long code = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200 || code > 299) {
    t.error = "HTTP " + status_with_reason(code) + " for " + *t.url;
    return false;
  }
  curl_off_t announced = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced >= 0 && announced > t.limit) {
    t.error = *t.url + " is larger than the cache limit";
    return false;
  }
  t.file = std::fopen(t.temp->c_str(), "wb");
  if (!t.file) {
    t.error = std::strerror(errno);
    return false;
  }
  return true;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t len = size * n;
  if (!t.head_checked && !accept_head(t)) return 0;
  if (len == 0) return 0;
  t.count += static_cast<std::int64_t>(len);
  if (t.count > t.limit) {
    t.error = *t.url + " is larger than the cache limit";
    return 0;
  }
  if (std::fwrite(data, 1, len, t.file) != len) {
    t.error = std::strerror(errno);
    return 0;
  }
  return len;
}

// One share for every download, so that transfers to the same host reuse connections and DNS answers.
struct SharedClient {
  CURLSH* share = nullptr;
  std::mutex locks[CURL_LOCK_DATA_LAST];
};

SharedClient& shared_client() {
  static SharedClient client;
  return client;
}

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<SharedClient*>(user)->locks[data].lock();
}

void unlock_share(CURL*, curl_lock_data data, void* user) { static_cast<SharedClient*>(user)->locks[data].unlock(); }

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::string status_with_reason(long code) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03ld", code);
  std::string_view phrase = http::reason_phrase(static_cast<unsigned>(code));
  return std::string(digits) + " " + (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

void init_http_client() {
  static std::once_flag once;
  static CURLcode rc = CURLE_OK;
  std::call_once(once, [] {
    rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) return;
    SharedClient& client = shared_client();
    client.share = curl_share_init();
    if (!client.share) {
      rc = CURLE_OUT_OF_MEMORY;
      return;
    }
    curl_share_setopt(client.share, CURLSHOPT_LOCKFUNC, lock_share);
    curl_share_setopt(client.share, CURLSHOPT_UNLOCKFUNC, unlock_share);
    curl_share_setopt(client.share, CURLSHOPT_USERDATA, &client);
    curl_share_setopt(client.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(client.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(client.share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  });
  if (rc != CURLE_OK) throw std::runtime_error(std::string("HTTP client: ") + curl_easy_strerror(rc));
}

std::int64_t fetch_to_file(const std::string& url, std::int64_t limit, const std::filesystem::path& temp,
                           const FetchOptions& options) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw FetchError("HTTP client could not be created");
  std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "accept: */*"));
  Transfer t;
  t.curl = curl.get();
  t.url = &url;
  t.limit = limit;
  t.temp = &temp;
  char errbuf[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only web addresses may be fetched, also after a redirect: a stored URL must never make the till
  // read a local file or speak another protocol.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.read_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  if (shared_client().share) curl_easy_setopt(c, CURLOPT_SHARE, shared_client().share);

  CURLcode rc = curl_easy_perform(c);
  auto close_file = [&t]() -> bool {
    if (!t.file) return true;
    bool ok = std::fflush(t.file) == 0;
    ok = std::fclose(t.file) == 0 && ok;
    t.file = nullptr;
    return ok;
  };
  if (rc != CURLE_OK) {
    close_file();
    if (!t.error.empty()) throw FetchError(t.error);
    throw FetchError(errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc)));
  }
  // A body of no bytes never reached the write callback: check its head now.
  if (!t.head_checked && !accept_head(t)) {
    close_file();
    throw FetchError(t.error);
  }
  if (!close_file()) throw FetchError(std::strerror(errno));
  return t.count;
}

}  // namespace brenvik::media
