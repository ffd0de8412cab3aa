/*
 * Passes messages from senders to one receiver through a queue guarded by one mutex and condition
 * variable. Each side's destructor sets a flag that the other side reads. `wait` only reports why
 * it woke; the message itself is taken with `try_receive`.
 */
#include "brenvik/sync_core/inbox.h"

namespace brenvik::sync {

detail::InboxSenders::~InboxSenders() {
  {
    std::lock_guard lock(queue->mutex);
    queue->senders_gone = true;
  }
  queue->changed.notify_all();
}

bool InboxSender::send(ActorMsg message) const {
  if (!senders_) return false;
  auto& q = *senders_->queue;
  {
    std::lock_guard lock(q.mutex);
    if (!q.receiver_gone) {
      q.messages.push_back(std::move(message));
      q.changed.notify_all();
      return true;
    }
  }
  // Dropped outside the lock: a ResolveConflict's reply answers its command from here.
  return false;
}

bool InboxSender::closed() const {
  if (!senders_) return true;
  std::lock_guard lock(senders_->queue->mutex);
  return senders_->queue->receiver_gone;
}

InboxReceiver::~InboxReceiver() {
  if (!queue_) return;
  // Declared outside the locked block, so the dropped messages are destroyed after the unlock and
  // their destructors cannot run under the mutex.
  std::deque<ActorMsg> dropped;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->receiver_gone = true;
    dropped.swap(queue_->messages);
  }
}

std::optional<ActorMsg> InboxReceiver::try_receive() {
  std::lock_guard lock(queue_->mutex);
  if (queue_->messages.empty()) return std::nullopt;
  ActorMsg m = std::move(queue_->messages.front());
  queue_->messages.pop_front();
  return m;
}

InboxReceiver::Wake InboxReceiver::wait(const std::stop_token& stop) {
  auto q = queue_;
  // Registered before the lock is taken: on an already stopped token it runs here at once.
  std::stop_callback on_stop(stop, [q] {
    // Notifying under the lock keeps the stop from falling between the receiver's check and its
    // sleep, where it would be lost.
    std::lock_guard lock(q->mutex);
    q->changed.notify_all();
  });
  // Declared after `on_stop`, so it unlocks first on return. Destroying the callback may wait for
  // it to finish, and it needs this mutex.
  std::unique_lock lock(q->mutex);
  for (;;) {
    if (stop.stop_requested()) return Wake::Stopped;
    // Tested before `senders_gone`, so messages still queued are delivered before Closed is
    // reported.
    if (!q->messages.empty()) return Wake::Message;
    if (q->woken) {
      // One flag covers any number of wakes, so several calls before a wait are reported once.
      q->woken = false;
      return Wake::Woken;
    }
    if (q->senders_gone) return Wake::Closed;
    q->changed.wait(lock);
  }
}

std::function<void()> InboxReceiver::waker() const {
  // A waker that outlives the queue does nothing.
  std::weak_ptr<detail::InboxQueue> weak = queue_;
  return [weak] {
    auto q = weak.lock();
    if (!q) return;
    {
      std::lock_guard lock(q->mutex);
      q->woken = true;
    }
    q->changed.notify_all();
  };
}

std::pair<InboxSender, InboxReceiver> make_inbox() {
  auto queue = std::make_shared<detail::InboxQueue>();
  InboxSender sender;
  sender.senders_ = std::make_shared<detail::InboxSenders>();
  sender.senders_->queue = queue;
  InboxReceiver receiver;
  receiver.queue_ = std::move(queue);
  return {std::move(sender), std::move(receiver)};
}

}  // namespace brenvik::sync
