/*
 * Pins down which JSON texts read_print_doc accepts, the defaults it fills in and the exact
 * wording of its errors. Accepted documents go through read_ok, which hands back the parsed
 * PrintDoc for field checks; refused ones go through read_error, which hands back the message and
 * checks the error code on the way. Messages include the line and column of the fault, so a change
 * in how the reader walks the text can break these tests even when the same documents are still
 * refused.
 */
#include <gtest/gtest.h>

#include "brenvik/print_core/print_doc.h"

namespace brenvik::print {
namespace {

// A failed read is recorded with its message and yields a default PrintDoc, so the calling test
// can go on without touching a missing value. The message is looked up only on failure, since a
// successful result has no error to show.
PrintDoc read_ok(std::string_view text) {
  auto r = read_print_doc(text);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
  return r.ok() ? r.value() : PrintDoc{};
}

// A text that is accepted by mistake comes back as "<read>", which matches none of the expected
// messages, so the caller's comparison fails and shows why. The code and the absent detail are
// checked here so that they hold for each refused text.
std::string read_error(std::string_view text) {
  auto r = read_print_doc(text);
  if (r.ok()) return "<read>";
  EXPECT_EQ(r.error().code, PrinterErrorCode::InvalidDocument);
  EXPECT_FALSE(r.error().detail.has_value());
  return r.error().message;
}

TEST(PrintDocReader, MinimalReceiptTakesTheDefaults) {
  const PrintDoc doc = read_ok(R"({"paperMm": 58, "blocks": []})");
  EXPECT_EQ(doc.paper_mm, 58);
  EXPECT_TRUE(doc.blocks.empty());
  EXPECT_TRUE(doc.cut);
  EXPECT_FALSE(doc.label.has_value());
}

TEST(PrintDocReader, LabelDefaults) {
  // heightMm is the one label key without a default; leaving it out is an error, covered in
  // ErrorTexts.
  const PrintDoc doc = read_ok(R"({"paperMm": 80, "blocks": [], "label": {"heightMm": 30}})");
  ASSERT_TRUE(doc.label);
  EXPECT_EQ(doc.label->height_mm, 30);
  EXPECT_EQ(doc.label->copies, 1);
  EXPECT_FALSE(doc.label->cut_each);
  EXPECT_TRUE(doc.label->lead);
  EXPECT_TRUE(doc.label->tail);
  EXPECT_FALSE(doc.label->width_mm);
  EXPECT_FALSE(doc.label->offset_mm);
  // An explicit null counts the same as leaving the label out.
  EXPECT_FALSE(read_ok(R"({"paperMm": 80, "blocks": [], "label": null})").label);
}

TEST(PrintDocReader, BlocksInEveryFormWithTheirDefaults) {
  // The first block puts "type" second, so the tag must be found wherever it stands in the object.
  // An enumeration may be a plain string or a map with one key, whose value can be null or {}. In
  // array form the tag comes first and the fields follow in fixed order, with defaults for those
  // left off the end. Unknown keys are skipped, even when repeated like "note", whereas a repeated
  // known key is an error.
  const PrintDoc doc = read_ok(R"({"paperMm": 58, "blocks": [
    {"text": "hi", "type": "text", "align": {"center": null}},
    {"type": "text", "text": "a", "align": {"right": {}}, "size": "huge", "bold": true, "strike": true},
    {"type": "row", "left": "Tea", "right": "2.50"},
    {"type": "divider", "x": 1},
    {"type": "space", "dots": 12},
    {"type": "qr", "data": "Q"},
    {"type": "barcode", "data": "A1", "heightDots": null},
    {"type": "image", "base64": "AAAA"},
    ["row", "L", "R", true, "small"],
    ["barcode", "B2", 80],
    ["divider", 1, 2],
    {"type": "text", "text": "x", "note": 1, "note": 2}
  ], "extra": {"deep": [1, 2]}})");
  ASSERT_EQ(doc.blocks.size(), 12u);
  const auto& t0 = std::get<TextBlock>(doc.blocks[0]);
  EXPECT_EQ(t0.text, "hi");
  EXPECT_EQ(t0.align, TextAlign::Center);
  EXPECT_EQ(t0.size, TextSize::Normal);
  EXPECT_FALSE(t0.bold);
  const auto& t1 = std::get<TextBlock>(doc.blocks[1]);
  EXPECT_EQ(t1.align, TextAlign::Right);
  EXPECT_EQ(t1.size, TextSize::Huge);
  EXPECT_TRUE(t1.bold && t1.strike);
  EXPECT_EQ(std::get<RowBlock>(doc.blocks[2]).right, "2.50");
  EXPECT_TRUE(std::holds_alternative<DividerBlock>(doc.blocks[3]));
  EXPECT_EQ(std::get<SpaceBlock>(doc.blocks[4]).dots, 12u);
  EXPECT_EQ(std::get<QrBlock>(doc.blocks[5]).data, "Q");
  const auto& bc = std::get<BarcodeBlock>(doc.blocks[6]);
  // An explicit null leaves the height unset; it is not read as 0.
  EXPECT_FALSE(bc.height_dots);
  EXPECT_TRUE(bc.show_value);
  EXPECT_EQ(std::get<ImageBlock>(doc.blocks[7]).width_pct, 50);
  const auto& row = std::get<RowBlock>(doc.blocks[8]);
  // The array elements after the tag are left, right, bold and size, in that order.
  EXPECT_TRUE(row.bold);
  EXPECT_EQ(row.size, TextSize::Small);
  EXPECT_EQ(std::get<BarcodeBlock>(doc.blocks[9]).height_dots, 80u);
  // The divider has no fields, so its surplus array elements are ignored. The other blocks refuse
  // surplus elements, as the qr and text cases in ErrorTexts show.
  EXPECT_TRUE(std::holds_alternative<DividerBlock>(doc.blocks[10]));
}

TEST(PrintDocReader, ArrayFormOfTheDocumentAndLabel) {
  // The document array holds paperMm, blocks, cut and label. The label array starts with heightMm,
  // copies, cutEach, widthMm and offsetMm, so null here is the width and 15 the offset. Its two
  // remaining slots are left off and take their defaults.
  const PrintDoc doc = read_ok(R"([80, [["qr", "x"]], false, [40, 3, true, null, 15]])");
  EXPECT_EQ(doc.paper_mm, 80);
  EXPECT_FALSE(doc.cut);
  ASSERT_TRUE(doc.label);
  EXPECT_EQ(doc.label->copies, 3);
  EXPECT_TRUE(doc.label->cut_each);
  EXPECT_FALSE(doc.label->width_mm);
  EXPECT_EQ(doc.label->offset_mm, 15);
  EXPECT_TRUE(doc.label->tail);
}

TEST(PrintDocReader, PaperWidthRule) {
  EXPECT_EQ(paper_width_dots(58).value(), 384u);
  EXPECT_EQ(paper_width_dots(80).value(), 576u);
  // This rule is separate from reading: the reader takes any paperMm that fits in 0 to 255, and an
  // unsupported width such as 57 is refused when the dots are worked out.
  EXPECT_EQ(paper_width_dots(57).error().message, "The receipt could not be prepared (paper width 57mm).");
  EXPECT_EQ(paper_width_dots(0).error().code, PrinterErrorCode::InvalidDocument);
}

struct ErrorCase {
  const char* doc;
  // Only the part inside the parentheses; the loop in ErrorTexts adds the fixed sentence around
  // it.
  const char* reason;
};

// Compares whole messages, so both the wording and the position are fixed. Each text has one fault
// to report, except where the order of two faults is the point: 300 in paperMm is reported
// although the array after it is never closed, so values have to be checked while the text is
// being read, not after it has been parsed.
TEST(PrintDocReader, ErrorTexts) {
  // A column is the last byte taken when the fault is noticed. In {"paperMm":300 the number fills
  // columns 12 to 14, so the error says 14; a repeated key is reported at its closing quote. A
  // missing field can only be known at the closing bracket, so {"paperMm":58} gives column 14, the
  // brace. Empty text gives column 0, as nothing was taken.
  const ErrorCase cases[] = {
      // Structure-level faults are reported at the closing bracket.
      {R"({"paperMm":58,"blocks":[{"type":"text"}]})", "missing field `text` at line 1 column 39"},
      {R"({"paperMm":58})", "missing field `blocks` at line 1 column 14"},
      {R"({"blocks":[]})", "missing field `paperMm` at line 1 column 13"},
      {R"({"paperMm":58,"blocks":[{"text":"a"}]})", "missing field `type` at line 1 column 36"},
      {R"({"paperMm":58,"blocks":[[]]})", "missing field `type` at line 1 column 26"},
      {R"({"paperMm":58,"blocks":[],"label":{}})", "missing field `heightMm` at line 1 column 36"},
      // Duplicates: known keys at any level, `type` included, at the repeated key.
      {R"({"paperMm":58,"paperMm":58,"blocks":[]})", "duplicate field `paperMm` at line 1 column 23"},
      {R"({"paperMm":58,"blocks":[{"type":"qr","type":"qr","data":""}]})",
       "duplicate field `type` at line 1 column 43"},
      {R"({"paperMm":58,"blocks":[{"type":"qr","data":"","data":""}]})", "duplicate field `data` at line 1 column 53"},
      {R"({"paperMm":58,"blocks":[],"label":{"heightMm":30,"copies":1,"copies":2}})",
       "duplicate field `copies` at line 1 column 68"},
      // Unknown names.
      {R"({"paperMm":58,"blocks":[{"type":"box"}]})",
       "unknown variant `box`, expected one of `text`, `row`, `divider`, `space`, `qr`, `barcode`, `image` at line 1 "
       "column 37"},
      {R"({"paperMm":58,"blocks":[{"type":"text","text":"a","align":"middle"}]})",
       "unknown variant `middle`, expected one of `left`, `center`, `right` at line 1 column 66"},
      {R"({"paperMm":58,"blocks":[{"type":"row","left":"a","right":"b","size":{"tiny":null}}]})",
       "unknown variant `tiny`, expected one of `small`, `normal`, `large`, `huge` at line 1 column 81"},
      // Enumerations of the wrong shape.
      {R"({"paperMm":58,"blocks":[{"type":"text","text":"a","size":2}]})",
       "invalid type: integer `2`, expected string or map at line 1 column 58"},
      {R"({"paperMm":58,"blocks":[{"type":"text","text":"a","align":{"left":null,"right":null}}]})",
       "invalid value: map, expected map with a single key at line 1 column 84"},
      {R"({"paperMm":58,"blocks":[{"type":"text","text":"a","align":{}}]})",
       "invalid value: map, expected map with a single key at line 1 column 60"},
      // Numbers.
      {R"({"paperMm":300,"blocks":[]})", "invalid value: integer `300`, expected u8 at line 1 column 14"},
      {R"({"paperMm":-58,"blocks":[]})", "invalid value: integer `-58`, expected u8 at line 1 column 14"},
      {R"({"paperMm":58.0,"blocks":[]})", "invalid type: floating point `58.0`, expected u8 at line 1 column 15"},
      {R"({"paperMm":58,"blocks":[{"type":"space","dots":4294967296}]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 57"},
      {R"({"paperMm":58,"blocks":[],"label":{"heightMm":70000}})",
       "invalid value: integer `70000`, expected u16 at line 1 column 51"},
      // Null only where a field says so.
      {R"({"paperMm":58,"blocks":[],"cut":null})", "invalid type: null, expected a boolean at line 1 column 36"},
      {R"({"paperMm":58,"blocks":[{"type":"text","text":"a","bold":null}]})",
       "invalid type: null, expected a boolean at line 1 column 61"},
      {R"({"paperMm":58,"blocks":[{"type":"text","text":"a","align":null}]})",
       "invalid type: null, expected string or map at line 1 column 62"},
      {R"({"paperMm":58,"blocks":[{"type":"qr","data":null}]})",
       "invalid type: null, expected a string at line 1 column 48"},
      // Wrong JSON types for whole structures.
      {R"("receipt")", "invalid type: string \"receipt\", expected struct PrintDoc at line 1 column 9"},
      {R"({"paperMm":58,"blocks":{}})", "invalid type: map, expected a sequence at line 1 column 25"},
      {R"({"paperMm":58,"blocks":[7]})", "invalid type: integer `7`, expected internally tagged enum Block at line 1 column 25"},
      {R"({"paperMm":58,"blocks":[],"label":true})", "invalid type: boolean `true`, expected struct Label at line 1 column 38"},
      // Array forms that are too short or too long.
      {R"([58])", "invalid length 1, expected struct PrintDoc with 4 elements at line 1 column 4"},
      {R"([58,[],true,null,1])", "invalid length 5, expected struct PrintDoc with 4 elements at line 1 column 19"},
      {R"({"paperMm":58,"blocks":[],"label":[]})", "invalid length 0, expected struct Label with 7 elements at line 1 column 36"},
      {R"({"paperMm":58,"blocks":[["text"]]})", "invalid length 0, expected struct variant Block::Text with 5 elements at line 1 column 32"},
      {R"({"paperMm":58,"blocks":[["text","a","left",false,"small",false,1]]})",
       "invalid length 6, expected struct variant Block::Text with 5 elements at line 1 column 65"},
      {R"({"paperMm":58,"blocks":[["row","a"]]})", "invalid length 1, expected struct variant Block::Row with 4 elements at line 1 column 35"},
      {R"({"paperMm":58,"blocks":[["space"]]})", "invalid length 0, expected struct variant Block::Space with 1 element at line 1 column 33"},
      {R"({"paperMm":58,"blocks":[["qr","a","b"]]})", "invalid length 2, expected struct variant Block::Qr with 1 element at line 1 column 38"},
      {R"({"paperMm":58,"blocks":[["barcode"]]})", "invalid length 0, expected struct variant Block::Barcode with 3 elements at line 1 column 35"},
      {R"({"paperMm":58,"blocks":[["image"]]})", "invalid length 0, expected struct variant Block::Image with 2 elements at line 1 column 33"},
      // Positions count lines from 1 and bytes within the line.
      {"{\n  \"paperMm\": 58,\n  \"blocks\": [\n    {\"type\": \"text\"}\n  ]\n}",
       "missing field `text` at line 4 column 20"},
      // The first fault in text order wins over a later syntax fault.
      {R"({"paperMm":300,"blocks":[)", "invalid value: integer `300`, expected u8 at line 1 column 14"},
      // Syntax.
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"paperMm":58,"blocks":[]} x)", "trailing characters at line 1 column 28"},
      {R"({"paperMm":58,"blocks":[],})", "trailing comma at line 1 column 27"},
      {R"({"paperMm":58 "blocks":[]})", "expected `,` or `}` at line 1 column 15"},
      {R"({"paperMm":58,"blocks":[)", "EOF while parsing a value at line 1 column 24"},
      {R"({"paperMm":58,"blocks":[],"x":"\ud800"})", "unexpected end of hex escape at line 1 column 38"},
      {"{\"paperMm\":58,\"blocks\":[{\"type\":\"text\",\"text\":\"\xff\"}]}", "invalid unicode code point at line 1 column 48"},
      {R"({"paperMm":58,"blocks":[],"x":-1e999})", "number out of range at line 1 column 36"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_error(c.doc), std::string("The receipt could not be prepared (") + c.reason + ").") << c.doc;
  }
}

TEST(PrintDocReader, DeepNestingIsRefusedNotOverflowed) {
  // The brackets sit under an unknown key, so the depth limit has to cover skipped values as well.
  // They are never closed, so the limit must also strike before the end of the text is reached;
  // otherwise the message would be about EOF.
  const std::string deep = R"({"paperMm":58,"blocks":[],"x":)" + std::string(100000, '[');
  EXPECT_NE(read_error(deep).find("recursion limit exceeded"), std::string::npos);
}

}  // namespace
}  // namespace brenvik::print
