// The one-shot answer channel of one command call back to its page.
//
// Copies share one slot: the first resolve or reject answers the call, later ones are ignored.
// Thread-safe; may be answered from any thread (the shell moves the answer to its main thread).
//
// A command whose answer is large and already written out as JSON text (rows of a query) resolves
// with that text, which the shell sends as it stands instead of building and writing a tree.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <nlohmann/json.hpp>

namespace brenvik::ipc {

// Answers and event payloads keep the key order they were built in: records such as a status object
// are specified field by field. Values converted from a plain nlohmann::json keep its sorted order.
using Json = nlohmann::ordered_json;

// One compact JSON value already written out as text; whoever makes one vouches that it is valid.
struct JsonText {
  std::string text;
};

class Responder {
 public:
  // `sink(ok, value)`: ok resolves the page's promise with value, !ok rejects it with value.
  using Sink = std::function<void(bool ok, Json value)>;
  // `text_sink(text)` resolves the page's promise with the value `text` holds.
  using TextSink = std::function<void(JsonText text)>;

  Responder() = default;  // answers nowhere
  // Without a text sink, a text answer is parsed and handed to `sink`.
  explicit Responder(Sink sink, TextSink text_sink = nullptr);

  void resolve(Json value) const;
  void resolve(JsonText text) const;
  void reject(Json error) const;
  bool answered() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

}  // namespace brenvik::ipc
