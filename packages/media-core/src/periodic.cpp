#include "periodic.h"

// Asio's executor comparison trips this warning once inlined; the code it points at is Asio's.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include <boost/asio/steady_timer.hpp>
#include <memory>

#include "brenvik/runtime/asio.h"

namespace brenvik::media {
namespace {

struct Ticker : std::enable_shared_from_this<Ticker> {
  Ticker(rt::Runtime& r, std::chrono::milliseconds p, std::function<void()> w)
      : runtime(r), timer(rt::io_context(r)), period(p), work(std::move(w)) {}

  void arm() {
    timer.expires_at(next_due);
    timer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec) return;
      self->next_due += self->period;
      self->runtime.spawn_blocking([self] {
        try {
          self->work();
        } catch (const std::exception&) {
          // the work logs its own failures; an unforeseen one must not end the schedule
        }
        self->arm();
      });
    });
  }

  rt::Runtime& runtime;
  boost::asio::steady_timer timer;
  std::chrono::milliseconds period;
  std::function<void()> work;
  std::chrono::steady_clock::time_point next_due = std::chrono::steady_clock::now();
};

}  // namespace

void start_periodic(rt::Runtime& runtime, std::chrono::milliseconds period, std::function<void()> work,
                    std::function<void()> before_first) {
  auto ticker = std::make_shared<Ticker>(runtime, period, std::move(work));
  if (!before_first) {
    ticker->arm();
    return;
  }
  runtime.spawn_blocking([ticker, before_first = std::move(before_first)] {
    before_first();
    ticker->next_due = std::chrono::steady_clock::now();
    ticker->arm();
  });
}

}  // namespace brenvik::media
