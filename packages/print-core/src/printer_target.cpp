/*
 * Reads which printer to use, either from JSON text or from a value already parsed. Both entries
 * build the same kind of node and share one reader, which finds the `kind` tag and then reads the
 * fields of that kind. Faults travel as ReadError up to the entry function, which returns the
 * error text in place of a target.
 */
#include "brenvik/print_core/printer_target.h"

#include "json_node.h"
#include "struct_reader.h"

namespace brenvik::print {
namespace {

using json::Field;
using json::Node;

PrinterTarget read_target(const Node& node) {
  if (node.kind != Node::Kind::Object && node.kind != Node::Kind::Array)
    json::invalid_type(node, "internally tagged enum PrinterTarget");
  const Node* tag = nullptr;
  // In the array form the tag is element 0, so the fields start at 1; in an object the tag may
  // stand anywhere.
  std::size_t first = 0;
  if (node.kind == Node::Kind::Object) {
    for (std::size_t m = 0; m < node.items.size(); ++m) {
      if (node.keys[m] != "kind") continue;
      // This can only happen for JSON text, since an nlohmann object holds a key once.
      if (tag) throw json::ReadError{"duplicate field `kind`", node.key_ends[m]};
      tag = &node.items[m];
    }
  } else if (!node.items.empty()) {
    tag = &node.items[0];
    first = 1;
  }
  if (!tag) json::fail_at(node, "missing field `kind`");
  if (tag->kind != Node::Kind::String) json::invalid_type(*tag, "variant identifier");
  if (tag->text == "usb") {
    UsbTarget t;
    std::vector<Field> fields = {
        {"name", true, false, [&](const Node& n) { t.name = json::read_string(n); }},
        {"vendorId", false, true, [&](const Node& n) { t.vendor_id = json::read_uint<std::uint16_t>(n, "u16"); }},
        {"productId", false, true, [&](const Node& n) { t.product_id = json::read_uint<std::uint16_t>(n, "u16"); }}};
    json::read_fields(node, fields, "struct variant PrinterTarget::Usb with 3 elements", first);
    return t;
  }
  if (tag->text == "network") {
    NetworkTarget t;
    std::vector<Field> fields = {{"address", true, false, [&](const Node& n) { t.address = json::read_string(n); }}};
    json::read_fields(node, fields, "struct variant PrinterTarget::Network with 1 element", first);
    return t;
  }
  if (tag->text == "ble") {
    BleTarget t;
    std::vector<Field> fields = {{"id", true, false, [&](const Node& n) { t.id = json::read_string(n); }}};
    json::read_fields(node, fields, "struct variant PrinterTarget::Ble with 1 element", first);
    return t;
  }
  json::fail_at(*tag, "unknown variant `" + tag->text + "`, expected one of `usb`, `network`, `ble`");
}

}  // namespace

TargetRead read_printer_target(std::string_view json_text) {
  json::Cursor cur(json_text);
  try {
    const Node node = cur.parse_value();
    // Trailing text is checked before the target is interpreted, so `{} x` is reported for the x
    // and not for its missing `kind`.
    cur.expect_end();
    return read_target(node);
  } catch (const json::ReadError& e) {
    return e.what + json::position_text(json_text, e.offset);
  }
}

TargetRead printer_target_from_json(const nlohmann::json& value) {
  try {
    return read_target(json::from_nlohmann(value));
  } catch (const json::ReadError& e) {
    // Nodes converted from a parsed value have no offsets, so the text is returned without a line
    // and column.
    return e.what;
  }
}

}  // namespace brenvik::print
