#include "brenvik/ipc/responder.h"

#include <mutex>

namespace brenvik::ipc {

struct Responder::Slot {
  std::mutex mutex;
  Sink sink;
  bool answered = false;
};

Responder::Responder(Sink sink) : slot_(std::make_shared<Slot>()) { slot_->sink = std::move(sink); }

namespace {
template <class SlotT>
void answer(const std::shared_ptr<SlotT>& slot, bool ok, Json value) {
  if (!slot) return;
  Responder::Sink sink;
  {
    std::lock_guard lock(slot->mutex);
    if (slot->answered) return;
    slot->answered = true;
    sink = std::move(slot->sink);
  }
  if (sink) sink(ok, std::move(value));
}
}  // namespace

void Responder::resolve(Json value) const { answer(slot_, true, std::move(value)); }
void Responder::reject(Json error) const { answer(slot_, false, std::move(error)); }

bool Responder::answered() const {
  if (!slot_) return false;
  std::lock_guard lock(slot_->mutex);
  return slot_->answered;
}

}  // namespace brenvik::ipc
