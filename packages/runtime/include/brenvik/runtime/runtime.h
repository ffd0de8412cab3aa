// The process's asynchronous runtime: a multi-threaded task executor plus a pool for blocking work.
//
// Tasks (`spawn`) must not block for long: they share a few worker threads with the sync engine, the
// media cache and every command. Device I/O, rendering and other blocking calls go to `spawn_blocking`.
// Asio users reach the executor through brenvik/runtime/asio.h, which only .cpp files may include,
// so that Asio's headers stay out of every public header.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace brenvik::rt {

struct RuntimeThreads;

class Runtime {
 public:
  struct Options {
    unsigned workers = 0;         // 0: one per core, at least 2
    unsigned blocking_threads = 16;
  };
  Runtime();
  explicit Runtime(Options options);
  ~Runtime();  // stops both pools and joins their threads
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> work);

  // Runs `fn` on the blocking pool and hands back its result (or exception) as a future.
  template <class F>
  auto run_blocking(F fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    auto fut = task->get_future();
    spawn_blocking([task] { (*task)(); });
    return fut;
  }

  // True on one of this runtime's task or blocking threads. Whoever may drop the last reference to
  // the runtime's owner from such a thread must hand the destruction to another thread: a runtime
  // cannot join the thread it is destroyed on.
  bool on_runtime_thread() const;

  // Stops both pools: tasks not yet started are dropped; running ones finish. Joins the threads.
  // Idempotent; must not be called from a runtime thread.
  void shutdown();

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<RuntimeThreads> threads_;
};

}  // namespace brenvik::rt
