// The one-shot answer channel of one command call back to its page.
//
// Copies share one slot: the first resolve or reject answers the call, later ones are ignored.
// Thread-safe; may be answered from any thread (the shell moves the answer to its main thread).
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

namespace brenvik::ipc {

// Answers and event payloads keep the key order they were built in: records such as a status object
// are specified field by field. Values converted from a plain nlohmann::json keep its sorted order.
using Json = nlohmann::ordered_json;

class Responder {
 public:
  // `sink(ok, value)`: ok resolves the page's promise with value, !ok rejects it with value.
  using Sink = std::function<void(bool ok, Json value)>;

  Responder() = default;  // answers nowhere
  explicit Responder(Sink sink);

  void resolve(Json value) const;
  void reject(Json error) const;
  bool answered() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

}  // namespace brenvik::ipc
