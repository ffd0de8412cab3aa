// The strict reader against nlohmann's own parser on the texts it reads most: a 1,000-row table
// page (into nlohmann::json) and a page message (into the ordered tree the commands get). Both
// parsers run in the same process, alternating run by run; reports the median and p95 of each and
// the strict reader's time as a ratio of nlohmann's (1.0: as fast).
//
//   build/bench/json/json_bench [runs]        (default 300 runs of each)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "brenvik/json/parse.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string table_page() {
  std::string out = R"({"table":"products","rows":[)";
  for (int i = 0; i < 1000; ++i) {
    if (i) out += ',';
    const std::string n = std::to_string(i);
    out += R"({"id":"0b6f3c1e-7d2a-4e8b-9c1d-)" + std::string(12 - std::min<std::size_t>(12, n.size()), '0') + n +
           R"(","shop_id":"shop-1","name":"Crème brûlée )" + n + R"(","sku":"SKU-)" + n +
           R"(","price_cents":)" + std::to_string(199 + i * 7) + R"(,"tax_rate":0.19,"stock":)" + std::to_string(i % 40) +
           R"(,"is_active":true,"deleted_at":null,"tags":["fresh","\u00e9t\u00e9"],"updated_at":"2026-12-13T08:56:24.852Z"})";
  }
  out += R"(],"next_cursor":"c-1000","has_more":true})";
  return out;
}

std::string page_message() {
  std::string out = R"({"kind":"invoke","cmd":"execute_local_transaction","args":{"statements":[)";
  for (int i = 0; i < 20; ++i) {
    if (i) out += ',';
    out += R"J({"sql":"INSERT INTO sale_lines (id, sale_id, product_id, qty, price_cents) VALUES (:id, :sale, :product, :qty, :price)","params":{"id":"line-)J" +
           std::to_string(i) + R"(","sale":"sale-9","product":"p-)" + std::to_string(i * 3) + R"(","qty":)" +
           std::to_string(1 + i % 3) + R"(,"price":)" + std::to_string(250 + i) + "}}";
  }
  out += "]}}";
  return out;
}

struct Figures {
  double median_us, p95_us;
};

Figures figures(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 95 / 100)]};
}

void compare(const char* name, std::size_t bytes, int runs, const std::function<void()>& strict,
             const std::function<void()>& lenient) {
  for (int i = 0; i < 10; ++i) strict(), lenient();  // warm the caches and the allocator
  std::vector<double> a, b;
  auto time = [](const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
  };
  for (int i = 0; i < runs; ++i) {
    a.push_back(time(strict));
    b.push_back(time(lenient));
  }
  const Figures s = figures(a), l = figures(b);
  std::printf("%-22s %8zu bytes  strict median %9.1f us  p95 %9.1f us | nlohmann median %9.1f us  p95 %9.1f us | "
              "ratio median %.2f  p95 %.2f\n",
              name, bytes, s.median_us, s.p95_us, l.median_us, l.p95_us, s.median_us / l.median_us, s.p95_us / l.p95_us);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
  const std::string page = table_page();
  const std::string message = page_message();
  if (brenvik::json::parse(page) != nlohmann::json::parse(page) ||
      brenvik::json::parse_ordered(message) != nlohmann::ordered_json::parse(message)) {
    std::fprintf(stderr, "the two parsers disagree\n");
    return 1;
  }
  compare("table page, 1000 rows", page.size(), runs, [&] { (void)brenvik::json::parse(page); },
          [&] { (void)nlohmann::json::parse(page); });
  compare("page message", message.size(), runs * 10, [&] { (void)brenvik::json::parse_ordered(message); },
          [&] { (void)nlohmann::ordered_json::parse(message); });
  return 0;
}
