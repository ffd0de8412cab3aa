/*
 * Answers a call at most once across all copies of a responder. Each answer first claims the
 * shared slot, which marks it answered and moves the sinks out under the lock. The sink then runs
 * unlocked, so it may query the responder without deadlock.
 */
#include "brenvik/ipc/responder.h"

#include <mutex>

namespace brenvik::ipc {

struct Responder::Slot {
  std::mutex mutex;
  Sink sink;
  TextSink text_sink;
  bool answered = false;
};

Responder::Responder(Sink sink, TextSink text_sink) : slot_(std::make_shared<Slot>()) {
  slot_->sink = std::move(sink);
  slot_->text_sink = std::move(text_sink);
}

namespace {
// Takes the sinks out of the slot for the one answer; false when it was already answered.
template <class SlotT>
bool claim(const std::shared_ptr<SlotT>& slot, Responder::Sink& sink, Responder::TextSink& text_sink) {
  // A default-constructed responder has no slot, so its answers go nowhere.
  if (!slot) return false;
  std::lock_guard lock(slot->mutex);
  if (slot->answered) return false;
  slot->answered = true;
  sink = std::move(slot->sink);
  text_sink = std::move(slot->text_sink);
  return true;
}
}  // namespace

void Responder::resolve(Json value) const {
  Sink sink;
  TextSink text_sink;
  if (claim(slot_, sink, text_sink) && sink) sink(true, std::move(value));
}

void Responder::reject(Json error) const {
  Sink sink;
  TextSink text_sink;
  if (claim(slot_, sink, text_sink) && sink) sink(false, std::move(error));
}

void Responder::resolve(JsonText text) const {
  Sink sink;
  TextSink text_sink;
  if (!claim(slot_, sink, text_sink)) return;
  // The text goes out unparsed here; only the fallback below notices invalid JSON.
  if (text_sink) return text_sink(std::move(text));
  if (!sink) return;
  Json value;
  try {
    value = Json::parse(text.text);
  } catch (const Json::parse_error& e) {
    // Uses the local sink because the slot is already claimed and `reject` would do nothing.
    return sink(false, Json(std::string("the answer is not valid JSON: ") + e.what()));
  }
  sink(true, std::move(value));
}

bool Responder::answered() const {
  if (!slot_) return false;
  std::lock_guard lock(slot_->mutex);
  return slot_->answered;
}

}  // namespace brenvik::ipc
