/*
 * Turns newline-delimited JSON seed files into typed catalog records, and encodes tag lists as
 * JSON text. A public reader hands its path to read_ndjson, which loads the file through
 * read_whole, cuts it into lines and gives the non-blank ones to parse_seed_line. Fields<Record>
 * joins the two halves: defs() tells the parser which fields to expect and make() picks the values
 * up by position, so both must keep the same order. A bad line ends the reading with a SeedError,
 * and the records read before it are dropped.
 */
#include "brenvik/catalog/seed.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "brenvik/sync_host/text.h"
#include "seed_line.h"

namespace brenvik::catalog {
namespace {

using detail::FieldKind;
using detail::FieldDef;
using detail::FieldValue;

// Moves the string out, so make() may take each position once. A position whose kind is not Text
// would throw std::bad_variant_access.
std::string text_of(FieldValue& v) { return std::move(std::get<std::string>(v)); }

template <class Record>
struct Fields;

template <>
struct Fields<ParentCategory> {
  static const std::vector<FieldDef>& defs() {
    // Static because the parser keeps a reference to the list while it works on a line.
    static const std::vector<FieldDef> f = {
        {"id", FieldKind::Text}, {"name", FieldKind::Text}, {"slug", FieldKind::Text}, {"last_updated_at", FieldKind::Text}};
    return f;
  }
  static ParentCategory make(std::vector<FieldValue>& v) {
    return {text_of(v[0]), text_of(v[1]), text_of(v[2]), text_of(v[3])};
  }
};

template <>
struct Fields<Subcategory> {
  static const std::vector<FieldDef>& defs() {
    static const std::vector<FieldDef> f = {{"id", FieldKind::Text},   {"parent_category_id", FieldKind::Text},
                                             {"name", FieldKind::Text}, {"slug", FieldKind::Text},
                                             {"last_updated_at", FieldKind::Text}};
    return f;
  }
  static Subcategory make(std::vector<FieldValue>& v) {
    return {text_of(v[0]), text_of(v[1]), text_of(v[2]), text_of(v[3]), text_of(v[4])};
  }
};

template <>
struct Fields<Brand> {
  // A brand line has the same four text fields in the same order as a parent category line, so the
  // list is shared.
  static const std::vector<FieldDef>& defs() { return Fields<ParentCategory>::defs(); }
  static Brand make(std::vector<FieldValue>& v) { return {text_of(v[0]), text_of(v[1]), text_of(v[2]), text_of(v[3])}; }
};

template <>
struct Fields<Product> {
  static const std::vector<FieldDef>& defs() {
    static const std::vector<FieldDef> f = {
        {"id", FieldKind::Text},   {"brand_id", FieldKind::Text},        {"subcategory_id", FieldKind::Text},
        {"name", FieldKind::Text}, {"normalized_name", FieldKind::Text}, {"slug", FieldKind::Text},
        {"tags", FieldKind::TextList}, {"last_updated_at", FieldKind::Text}};
    return f;
  }
  static Product make(std::vector<FieldValue>& v) {
    return {text_of(v[0]), text_of(v[1]), text_of(v[2]), text_of(v[3]), text_of(v[4]), text_of(v[5]),
            std::move(std::get<std::vector<std::string>>(v[6])), text_of(v[7])};
  }
};

std::string read_whole(const std::filesystem::path& file) {
  auto failed = [&](const std::string& why) { return SeedError("Failed to read " + file.string() + ": " + why); };
  std::ifstream in(file, std::ios::binary);
  if (!in) throw failed(std::generic_category().message(errno));
  std::ostringstream text;
  // An empty file sets failbit on `text`, not on `in`, and so passes the check below and gives an
  // empty string.
  text << in.rdbuf();
  if (in.bad()) throw failed(std::generic_category().message(errno));
  std::string s = text.str();
  std::error_code ec;
  // Some platforms let a directory be opened as a stream that yields no text; without this check
  // it would pass for an empty seed file. With `ec`, a failed lookup counts as "not a directory"
  // instead of throwing.
  if (std::filesystem::is_directory(file, ec)) throw failed(std::generic_category().message(EISDIR));
  // Checked over the whole file before any line is parsed, so one bad byte near the end refuses
  // the good lines too.
  if (!sync_host::is_valid_utf8(s)) throw failed("stream did not contain valid UTF-8");
  return s;
}

// The generic reader behind the four read_*_ndjson functions.
template <class Record>
std::vector<Record> read_ndjson(const std::filesystem::path& file) {
  std::string text = read_whole(file);
  std::vector<Record> records;
  std::size_t start = 0;
  // The bound includes text.size() because a final newline leaves `start` there: "a\n" gives the
  // line "a", then an empty one at 2, where no newline is found and the loop breaks.
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Columns in error messages count from the trimmed line, and the line number stays 1 because
    // the parser sees one line at a time.
    line = sync_host::trim_unicode_space(line);
    if (!line.empty()) {
      auto values = detail::parse_seed_line(line, Fields<Record>::defs());
      records.push_back(Fields<Record>::make(values));
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return records;
}

}  // namespace

std::vector<ParentCategory> read_parent_categories_ndjson(const std::filesystem::path& f) {
  return read_ndjson<ParentCategory>(f);
}
std::vector<Subcategory> read_subcategories_ndjson(const std::filesystem::path& f) { return read_ndjson<Subcategory>(f); }
std::vector<Brand> read_brands_ndjson(const std::filesystem::path& f) { return read_ndjson<Brand>(f); }
std::vector<Product> read_products_ndjson(const std::filesystem::path& f) { return read_ndjson<Product>(f); }

std::string encode_tags(const std::vector<std::string>& tags) {
  std::string out = "[";
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (i) out.push_back(',');
    out.push_back('"');
    // Read as unsigned so that UTF-8 bytes from 0x80 up are not taken for control characters; they
    // are copied unchanged.
    for (unsigned char c : tags[i]) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
    }
    out.push_back('"');
  }
  out.push_back(']');
  return out;
}

}  // namespace brenvik::catalog
