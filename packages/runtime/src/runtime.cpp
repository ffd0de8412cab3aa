/*
 * Starts, feeds and stops two sets of threads: workers that run an io_context for tasks, and a
 * pool for blocking work. Both mark their threads with the owning runtime, and on_runtime_thread
 * compares that mark with itself.
 */
#include "brenvik/runtime/runtime.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "brenvik/runtime/asio.h"

namespace brenvik::rt {
namespace {
thread_local const Runtime* t_current_runtime = nullptr;
using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
}

struct RuntimeThreads {
  std::optional<WorkGuard> guard;
  std::vector<std::thread> workers;
};

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options) : impl_(std::make_unique<Impl>(options.blocking_threads)) {
  // hardware_concurrency may return 0 when the count is unknown; the maximum turns that into 2.
  unsigned n = options.workers ? options.workers : std::max(2u, std::thread::hardware_concurrency());
  threads_ = std::make_unique<RuntimeThreads>();
  // Without the guard, run() would return as soon as the queue was empty and the workers would
  // end.
  threads_->guard.emplace(impl_->io.get_executor());
  for (unsigned i = 0; i < n; ++i)
    threads_->workers.emplace_back([this] {
      t_current_runtime = this;
      impl_->io.run();
    });
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) { boost::asio::post(impl_->io, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> work) {
  boost::asio::post(impl_->blocking, [this, work = std::move(work)] {
    // Asio creates the pool's threads, so the mark is set with each job instead of at thread
    // start.
    t_current_runtime = this;
    work();
  });
}

bool Runtime::on_runtime_thread() const { return t_current_runtime == this; }

void Runtime::shutdown() {
  // A null threads_ marks a finished shutdown, so the destructor can follow an explicit call.
  if (!threads_) return;
  threads_->guard.reset();
  impl_->io.stop();
  for (auto& t : threads_->workers)
    if (t.joinable()) t.join();
  impl_->blocking.join();
  threads_.reset();
}

}  // namespace brenvik::rt
