/*
 * Turns text into the bars and spaces of a Code 128 set B symbol, one bool per module.
 * code128b_modules checks all bytes before building anything, then uses append for the start,
 * data, check and stop symbols while it keeps a running checksum.
 */
#include <cstdint>

#include "codes.h"

namespace brenvik::print {
namespace {

// Bar and space widths of the 106 symbols, bar first; each sums to 11 modules.
constexpr const char* kPatterns[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232"};
constexpr const char* kStop = "2331112";  // the stop symbol and its final bar: 13 modules
constexpr int kStartB = 104;

// Widths alternate from a bar: "212222" adds two bar modules, one space, two bar and so on.
// Six-width symbols end in a space, so the next one can start with a bar.
void append(std::vector<bool>& out, const char* widths) {
  bool bar = true;
  for (const char* w = widths; *w; ++w) {
    out.insert(out.end(), static_cast<std::size_t>(*w - '0'), bar);
    bar = !bar;
  }
}

}  // namespace

std::optional<std::vector<bool>> code128b_modules(std::string_view data) {
  if (data.empty()) return std::nullopt;
  for (char c : data) {
    const auto b = static_cast<unsigned char>(c);
    // This range also keeps the table index below within 0 to 94.
    if (b < 0x20 || b > 0x7E) return std::nullopt;
  }
  std::vector<bool> out;
  // 11 modules for each symbol plus 13 for the stop: one character takes 46.
  out.reserve(11 * (data.size() + 2) + 13);
  append(out, kPatterns[kStartB]);
  std::uint64_t check = kStartB;
  std::uint64_t weight = 1;
  for (char c : data) {
    const int value = static_cast<unsigned char>(c) - 0x20;
    append(out, kPatterns[value]);
    // Reducing the weight first keeps the product small without changing the remainder. For "AB":
    // 104 + 33 × 1 + 34 × 2 = 205, which leaves 102.
    check = (check + static_cast<std::uint64_t>(value) * (weight++ % 103)) % 103;
  }
  append(out, kPatterns[check % 103]);
  append(out, kStop);
  return out;
}

}  // namespace brenvik::print
