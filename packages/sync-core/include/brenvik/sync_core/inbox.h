// The actor's inbox: an unbounded channel of ActorMsg with many senders (commands through the
// manager, the realtime task) and the actor as its one receiver.
//
// Thread rule: any thread may send; only the actor receives. Sending never waits. A send fails
// (the message is dropped, a ResolveConflict's reply with it) once the receiver is gone. The inbox
// counts as closed for the receiver once every copy of its sender has been dropped.
// Lifetime: senders and the receiver share the queue; messages still queued when the receiver is
// destroyed are dropped unhandled.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>

#include "brenvik/sync_core/actor_msg.h"

namespace brenvik::sync {

namespace detail {
struct InboxQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<ActorMsg> messages;
  bool receiver_gone = false;
  bool senders_gone = false;
  bool woken = false;
};
struct InboxSenders {
  std::shared_ptr<InboxQueue> queue;
  ~InboxSenders();
};
}  // namespace detail

class InboxReceiver;

class InboxSender {
 public:
  InboxSender() = default;  // a sender of nothing: every send fails
  // True when the inbox took the message; false (message dropped) when the actor's end is gone.
  bool send(ActorMsg message) const;
  // True once the actor's end is gone.
  bool closed() const;

 private:
  friend std::pair<InboxSender, InboxReceiver> make_inbox();
  std::shared_ptr<detail::InboxSenders> senders_;
};

class InboxReceiver {
 public:
  enum class Wake { Message, Woken, Stopped, Closed };

  InboxReceiver(InboxReceiver&&) noexcept = default;
  InboxReceiver& operator=(InboxReceiver&&) noexcept = default;
  ~InboxReceiver();

  std::optional<ActorMsg> try_receive();
  // Waits until a message is queued (Message; it stays queued), `wake` was called since the last
  // wait (Woken), `stop` is requested (Stopped) or every sender is gone with nothing queued (Closed).
  Wake wait(const std::stop_token& stop);
  // A function that ends the current or next wait with Woken; harmless once the inbox is gone
  // (timers hold it).
  std::function<void()> waker() const;

 private:
  friend std::pair<InboxSender, InboxReceiver> make_inbox();
  InboxReceiver() = default;
  std::shared_ptr<detail::InboxQueue> queue_;
};

std::pair<InboxSender, InboxReceiver> make_inbox();

}  // namespace brenvik::sync
