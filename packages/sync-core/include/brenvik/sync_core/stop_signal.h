// The stop signal of a shop's tasks: the ActiveShop holds the sending end, the actor and the
// realtime task each a receiving end. Nothing is ever sent; dropping the last StopSender (or calling
// stop) stops every receiver, which then ends its task on its own.
//
// A receiver's writes that must not land after a stop (a page's commit, a stored position) run
// through `unless_stopped`: the stop waits for one that is running, and none starts once it has
// fired, so when `stop()` or the drop of the last sender returns, nothing more of them is written.
//
// Thread rule: any thread. Receivers may poll `stopped()` or register a std::stop_callback on
// `token()` (it runs on the thread that drops the last sender, or at once when already stopped).
// Never drop or stop a sender from inside `unless_stopped`.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stop_token>
#include <utility>

namespace brenvik::sync {

// Thrown inside the actor once its stop signal has fired: whatever it was doing is abandoned (an open
// transaction rolls back) and the actor ends.
struct ActorStopped {};

class StopReceiver {
 public:
  StopReceiver() = default;  // never stops
  StopReceiver(std::stop_token token, std::shared_ptr<std::shared_mutex> gate)
      : token_(std::move(token)), gate_(std::move(gate)) {}
  bool stopped() const { return token_.stop_requested(); }
  const std::stop_token& token() const { return token_; }

  // Runs `fn` unless the signal has fired, holding the stop off until `fn` returns. False (and `fn`
  // not run) once stopped.
  template <class F>
  bool unless_stopped(F&& fn) const {
    std::shared_lock<std::shared_mutex> lock;
    if (gate_) lock = std::shared_lock(*gate_);
    if (token_.stop_requested()) return false;
    std::forward<F>(fn)();
    return true;
  }

 private:
  std::stop_token token_;
  std::shared_ptr<std::shared_mutex> gate_;
};

// `unless_stopped`, throwing ActorStopped when the signal has fired.
template <class F>
void run_unless_stopped(const StopReceiver& stop, F&& fn) {
  if (!stop.unless_stopped(std::forward<F>(fn))) throw ActorStopped{};
}

class StopSender {
 public:
  // A new signal, not stopped.
  static StopSender create();
  StopSender() = default;
  StopReceiver subscribe() const;
  // Stops every receiver now, whoever else still holds a copy.
  void stop() const;
  explicit operator bool() const { return owner_ != nullptr; }

 private:
  struct Owner {
    std::stop_source source;
    std::shared_ptr<std::shared_mutex> gate = std::make_shared<std::shared_mutex>();
    void stop() {
      std::unique_lock lock(*gate);
      source.request_stop();
    }
    ~Owner() { stop(); }
  };
  std::shared_ptr<Owner> owner_;
};

inline StopSender StopSender::create() {
  StopSender s;
  s.owner_ = std::make_shared<Owner>();
  return s;
}
inline StopReceiver StopSender::subscribe() const {
  return owner_ ? StopReceiver(owner_->source.get_token(), owner_->gate) : StopReceiver();
}
inline void StopSender::stop() const {
  if (owner_) owner_->stop();
}

}  // namespace brenvik::sync
