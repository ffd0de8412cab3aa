// Reading a print document. The document object itself is read straight from the text so that the
// first fault in text order is the one reported; labels and blocks are read as buffered values,
// since a block's `type` may stand after its fields.
#include <string>

#include "brenvik/print_core/print_doc.h"
#include "json_node.h"
#include "struct_reader.h"

namespace brenvik::print {
namespace {

using json::Field;
using json::Node;

// read_align and read_size cast the result of the lookup straight to the enum, so the order of
// these names and of the enumerators must stay in step.
const std::vector<std::string_view> kAlignNames = {"left", "center", "right"};
const std::vector<std::string_view> kSizeNames = {"small", "normal", "large", "huge"};
// Positions here are the case numbers in read_block. A new type needs the same index in both
// places, and its name in the error text there, which spells the list out.
const std::vector<std::string_view> kBlockTypes = {"text", "row", "divider", "space", "qr", "barcode", "image"};

TextAlign read_align(const Node& n) { return static_cast<TextAlign>(json::read_unit_enum(n, kAlignNames)); }
TextSize read_size(const Node& n) { return static_cast<TextSize>(json::read_unit_enum(n, kSizeNames)); }

// The field readers capture the local label by reference and fill it while read_fields runs, so
// the label is complete only after that call. The element count in the expected text has to follow
// the number of fields.
Label read_label(const Node& node) {
  if (node.kind != Node::Kind::Object && node.kind != Node::Kind::Array) json::invalid_type(node, "struct Label");
  Label label;
  std::vector<Field> fields = {
      {"heightMm", true, false, [&](const Node& n) { label.height_mm = json::read_uint<std::uint16_t>(n, "u16"); }},
      {"copies", false, false, [&](const Node& n) { label.copies = json::read_uint<std::uint16_t>(n, "u16"); }},
      {"cutEach", false, false, [&](const Node& n) { label.cut_each = json::read_bool(n); }},
      {"widthMm", false, true, [&](const Node& n) { label.width_mm = json::read_uint<std::uint16_t>(n, "u16"); }},
      {"offsetMm", false, true, [&](const Node& n) { label.offset_mm = json::read_uint<std::uint16_t>(n, "u16"); }},
      {"lead", false, false, [&](const Node& n) { label.lead = json::read_bool(n); }},
      {"tail", false, false, [&](const Node& n) { label.tail = json::read_bool(n); }},
  };
  json::read_fields(node, fields, "struct Label with 7 elements");
  return label;
}

// `out` is the same block that the lambdas in `fields` write to, so it is returned only after
// read_fields has run them. `first` is 1 when the node is an array whose first element was the
// tag, otherwise 0.
template <class B>
B read_variant(const Node& node, std::size_t first, std::vector<Field> fields, std::string_view expecting, B& out) {
  json::read_fields(node, fields, expecting, first);
  return out;
}

// Works in two passes over the buffered node: find and check the tag, then read the fields that
// belong to that type. An object may carry its tag at any place, an array only as its first
// element.
Block read_block(const Node& node) {
  if (node.kind != Node::Kind::Object && node.kind != Node::Kind::Array)
    json::invalid_type(node, "internally tagged enum Block");
  // Find the tag: anywhere among an object's keys, or the first element of an array.
  const Node* tag = nullptr;
  std::size_t first = 0;
  if (node.kind == Node::Kind::Object) {
    // The loop goes on after the tag is found, so that a second `type` is refused, at the end of
    // the repeated key.
    for (std::size_t m = 0; m < node.items.size(); ++m) {
      if (node.keys[m] != "type") continue;
      if (tag) throw json::ReadError{"duplicate field `type`", node.key_ends[m]};
      tag = &node.items[m];
    }
  } else if (!node.items.empty()) {
    tag = &node.items[0];
    first = 1;
  }
  // An empty array ends up here too, since it has no first element to serve as the tag.
  if (!tag) json::fail_at(node, "missing field `type`");
  if (tag->kind != Node::Kind::String) json::invalid_type(*tag, "variant identifier");
  // The list's size stands for "not found"; real matches are 0 to 6.
  std::size_t kind = kBlockTypes.size();
  for (std::size_t i = 0; i < kBlockTypes.size(); ++i)
    if (kBlockTypes[i] == tag->text) kind = i;
  if (kind == kBlockTypes.size())
    json::fail_at(*tag, "unknown variant `" + tag->text +
                            "`, expected one of `text`, `row`, `divider`, `space`, `qr`, `barcode`, `image`");

  switch (kind) {
    case 0: {
      TextBlock b;
      return read_variant(node, first,
                          {{"text", true, false, [&](const Node& n) { b.text = json::read_string(n); }},
                           {"align", false, false, [&](const Node& n) { b.align = read_align(n); }},
                           {"bold", false, false, [&](const Node& n) { b.bold = json::read_bool(n); }},
                           {"size", false, false, [&](const Node& n) { b.size = read_size(n); }},
                           {"strike", false, false, [&](const Node& n) { b.strike = json::read_bool(n); }}},
                          "struct variant Block::Text with 5 elements", b);
    }
    case 1: {
      RowBlock b;
      return read_variant(node, first,
                          {{"left", true, false, [&](const Node& n) { b.left = json::read_string(n); }},
                           {"right", true, false, [&](const Node& n) { b.right = json::read_string(n); }},
                           {"bold", false, false, [&](const Node& n) { b.bold = json::read_bool(n); }},
                           {"size", false, false, [&](const Node& n) { b.size = read_size(n); }}},
                          "struct variant Block::Row with 4 elements", b);
    }
    case 2: return DividerBlock{};  // takes no fields; anything else in it is skipped
    case 3: {
      SpaceBlock b;
      return read_variant(
          node, first,
          {{"dots", true, false, [&](const Node& n) { b.dots = json::read_uint<std::uint32_t>(n, "u32"); }}},
          "struct variant Block::Space with 1 element", b);
    }
    case 4: {
      QrBlock b;
      return read_variant(node, first, {{"data", true, false, [&](const Node& n) { b.data = json::read_string(n); }}},
                          "struct variant Block::Qr with 1 element", b);
    }
    case 5: {
      BarcodeBlock b;
      return read_variant(
          node, first,
          {{"data", true, false, [&](const Node& n) { b.data = json::read_string(n); }},
           {"heightDots", false, true,
            [&](const Node& n) { b.height_dots = json::read_uint<std::uint32_t>(n, "u32"); }},
           {"showValue", false, false, [&](const Node& n) { b.show_value = json::read_bool(n); }}},
          "struct variant Block::Barcode with 3 elements", b);
    }
    // Only index 6, "image", reaches this case, because unknown names were refused above.
    default: {
      ImageBlock b;
      return read_variant(
          node, first,
          {{"base64", true, false, [&](const Node& n) { b.base64 = json::read_string(n); }},
           {"widthPct", false, false, [&](const Node& n) { b.width_pct = json::read_uint<std::uint8_t>(n, "u8"); }}},
          "struct variant Block::Image with 2 elements", b);
    }
  }
}

// `blocks`, element by element as they are read.
std::vector<Block> read_blocks(json::Cursor& cur) {
  std::vector<Block> blocks;
  // A value of another kind is parsed whole first, so that the error can describe it; `{}` is
  // reported as a map.
  if (cur.peek() != '[') {
    const Node other = cur.parse_value();
    json::invalid_type(other, "a sequence");
  }
  cur.enter();
  cur.advance();
  // The loop below reads an element before it looks for a closer, so an empty array is handled
  // apart and its bracket eaten here.
  if (cur.peek() == ']') {
    cur.advance();
  } else {
    do {
      // Each block is converted before the next one is parsed. A wrong block is therefore reported
      // ahead of a syntax error further on in the text.
      blocks.push_back(read_block(cur.parse_value()));
    } while (cur.next_or_close(']', "expected `,` or `]`"));
  }
  cur.leave();
  return blocks;
}

// Accepts the document as an object with named keys or as an array with the fields in kKeys order.
// One index links kKeys, seen and the cases of read_field, and the two required fields come first;
// reordering one of them means changing all.
PrintDoc read_doc(json::Cursor& cur) {
  PrintDoc doc;
  bool seen[4] = {false, false, false, false};
  constexpr std::string_view kKeys[4] = {"paperMm", "blocks", "cut", "label"};
  auto read_field = [&](std::size_t f) {
    // Blocks are read directly from the cursor, while the other fields are parsed into a node
    // first.
    if (f == 1) {
      doc.blocks = read_blocks(cur);
      return;
    }
    const Node value = cur.parse_value();
    switch (f) {
      case 0: doc.paper_mm = json::read_uint<std::uint8_t>(value, "u8"); break;
      case 2: doc.cut = json::read_bool(value); break;
      case 3:
        // A null label means no label, yet the key still counts as seen, so a second `label` is
        // refused.
        if (value.kind != Node::Kind::Null) doc.label = read_label(value);
        break;
      default: break;
    }
  };

  const int c = cur.peek();
  if (c == '{') {
    cur.enter();
    cur.advance();
    if (cur.peek() != '}') {
      do {
        const int k = cur.peek();
        // peek() gives -1 at the end of the text, which tells a cut-off object from one with a key
        // that is not a string.
        if (k < 0) cur.fail_here("EOF while parsing an object");
        if (k != '"') cur.fail_here("key must be a string");
        const std::string key = cur.parse_string();
        // Taken straight after the key, while last() is still its closing quote; a duplicate is
        // reported there.
        const std::size_t key_end = cur.last();
        // 4 marks an unknown key. Such keys are not tracked in `seen`, so they may repeat.
        std::size_t f = 4;
        for (std::size_t i = 0; i < 4; ++i)
          if (kKeys[i] == key) f = i;
        if (f < 4 && seen[f]) cur.fail("duplicate field `" + key + "`", key_end);
        cur.expect_colon();
        if (f == 4) {
          (void)cur.parse_value();  // unknown keys are skipped, but must still be JSON
          // In a do-while loop `continue` jumps to the condition, so next_or_close still handles
          // the comma or brace after a skipped value.
          continue;
        }
        seen[f] = true;
        read_field(f);
      } while (cur.next_or_close('}', "expected `,` or `}`"));
    } else {
      cur.advance();
    }
    cur.leave();
    // Only paperMm and blocks are required. When both are missing, paperMm is the one reported.
    for (std::size_t f = 0; f < 2; ++f)
      if (!seen[f]) cur.fail("missing field `" + std::string(kKeys[f]) + "`", cur.last());
    return doc;
  }
  if (c == '[') {
    cur.enter();
    cur.advance();
    std::size_t count = 0;
    if (cur.peek() != ']') {
      do {
        // Elements past the fourth are parsed but dropped, so that the error can give the true
        // length, such as 6. Two or three elements are enough; cut and label then keep their
        // defaults.
        if (count < 4) {
          read_field(count);
        } else {
          (void)cur.parse_value();
        }
        ++count;
      } while (cur.next_or_close(']', "expected `,` or `]`"));
    } else {
      cur.advance();
    }
    cur.leave();
    if (count < 2 || count > 4)
      cur.fail("invalid length " + std::to_string(count) + ", expected struct PrintDoc with 4 elements", cur.last());
    return doc;
  }
  const Node other = cur.parse_value();
  json::invalid_type(other, "struct PrintDoc");
  return doc;
}

}  // namespace

// The one place where reading faults become a Result: a ReadError from the document or from
// trailing text is caught, and its offset is turned into a line and column of the same text.
Result<PrintDoc> read_print_doc(std::string_view json_text) {
  json::Cursor cur(json_text);
  try {
    PrintDoc doc = read_doc(cur);
    cur.expect_end();
    return doc;
  } catch (const json::ReadError& e) {
    return invalid_document_error(e.what + json::position_text(json_text, e.offset));
  }
}

// Only these two paper sizes exist here. Both widths are whole bytes of 8 dots, 48 and 72 a row.
Result<std::uint32_t> paper_width_dots(std::uint8_t paper_mm) {
  if (paper_mm == 58) return std::uint32_t{384};
  if (paper_mm == 80) return std::uint32_t{576};
  // to_string takes the byte as a number, so 70 prints as "70" and not as a character.
  return invalid_document_error("paper width " + std::to_string(paper_mm) + "mm");
}

}  // namespace brenvik::print
