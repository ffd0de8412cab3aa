// Asio access to the runtime, for .cpp files only: never include this from a public header.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "brenvik/runtime/runtime.h"

namespace brenvik::rt {

struct Runtime::Impl {
  boost::asio::io_context io;
  boost::asio::thread_pool blocking;
  explicit Impl(unsigned blocking_threads) : blocking(blocking_threads) {}
};

// The executor that runs tasks; coroutines are spawned on it with co_spawn.
inline boost::asio::io_context& io_context(Runtime& rt) { return rt.impl().io; }
inline boost::asio::thread_pool& blocking_pool(Runtime& rt) { return rt.impl().blocking; }

}  // namespace brenvik::rt
