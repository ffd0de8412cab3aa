// The stop signal of a shop's tasks: the ActiveShop holds the sending end, the actor and the
// realtime task each a receiving end. Nothing is ever sent; dropping the last StopSender (or calling
// stop) stops every receiver, which then ends its task on its own.
//
// Thread rule: any thread. Receivers may poll `stopped()` or register a std::stop_callback on
// `token()` (it runs on the thread that drops the last sender, or at once when already stopped).
#pragma once

#include <memory>
#include <stop_token>

namespace brenvik::sync {

class StopReceiver {
 public:
  StopReceiver() = default;  // never stops
  explicit StopReceiver(std::stop_token token) : token_(std::move(token)) {}
  bool stopped() const { return token_.stop_requested(); }
  const std::stop_token& token() const { return token_; }

 private:
  std::stop_token token_;
};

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
    ~Owner() { source.request_stop(); }
  };
  std::shared_ptr<Owner> owner_;
};

inline StopSender StopSender::create() {
  StopSender s;
  s.owner_ = std::make_shared<Owner>();
  return s;
}
inline StopReceiver StopSender::subscribe() const {
  return owner_ ? StopReceiver(owner_->source.get_token()) : StopReceiver();
}
inline void StopSender::stop() const {
  if (owner_) owner_->source.request_stop();
}

}  // namespace brenvik::sync
