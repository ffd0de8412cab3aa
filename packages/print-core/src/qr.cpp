// QR Code encoding at level M. The encoder library picks the version and mask; the segment modes
// (numeric, alphanumeric, byte, kanji) are chosen here to make the bit stream as short as possible,
// once per range of versions that share character-count widths.
#include <array>
#include <limits>
#include <string>

#include <qrcodegen/qrcodegen.hpp>

#include "codes.h"

namespace brenvik::print {
namespace {

using qrcodegen::QrCode;
using qrcodegen::QrSegment;

enum Mode { kByte, kAlnum, kNumeric, kKanji, kModes };

bool is_numeric(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_alnum(unsigned char c) {
  return is_numeric(c) || (c >= 'A' && c <= 'Z') || c == ' ' || c == '$' || c == '%' || c == '*' || c == '+' ||
         c == '-' || c == '.' || c == '/' || c == ':';
}
// A byte pair in the Shift JIS double-byte ranges that kanji mode can carry; returns its 13-bit value.
int kanji_value(unsigned char a, unsigned char b) {
  if (b < 0x40 || b > 0xFC || b == 0x7F) return -1;
  int code = (a << 8) | b;
  if (a >= 0x81 && a <= 0x9F) code -= 0x8140;
  else if (a >= 0xE0 && a <= 0xEA) code -= 0xC140;
  else if (a == 0xEB && b <= 0xBF) code -= 0xC140;
  else return -1;
  return (code >> 8) * 0xC0 + (code & 0xFF);
}

const QrSegment::Mode& library_mode(int m) {
  switch (m) {
    case kAlnum: return QrSegment::Mode::ALPHANUMERIC;
    case kNumeric: return QrSegment::Mode::NUMERIC;
    case kKanji: return QrSegment::Mode::KANJI;
    default: return QrSegment::Mode::BYTE;
  }
}

QrSegment make_segment(int mode, std::string_view bytes) {
  const std::string text(bytes);
  switch (mode) {
    case kNumeric: return QrSegment::makeNumeric(text.c_str());
    case kAlnum: return QrSegment::makeAlphanumeric(text.c_str());
    case kKanji: {
      std::vector<bool> bits;
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const int v = kanji_value(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1]));
        for (int b = 12; b >= 0; --b) bits.push_back(((v >> b) & 1) != 0);
      }
      return QrSegment(QrSegment::Mode::KANJI, static_cast<int>(bytes.size() / 2), std::move(bits));
    }
    default: return QrSegment::makeBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
}

// Shortest segmentation for the character-count widths of `version`, costs in sixths of a bit so
// that numeric (10/3 bits a digit) and alphanumeric (11/2 bits a character) stay whole numbers.
std::vector<QrSegment> segments_for(std::string_view data, int version) {
  const std::size_t n = data.size();
  if (n == 0) return {};
  constexpr long kInf = std::numeric_limits<long>::max() / 4;
  std::array<long, kModes> header{};
  for (int m = 0; m < kModes; ++m) header[m] = (4 + library_mode(m).numCharCountBits(version)) * 6;
  // cost[i][m]: bytes 0..i-1 encoded, the last segment in mode m; from[i][m]: the mode before.
  std::vector<std::array<long, kModes>> cost(n + 1);
  std::vector<std::array<int, kModes>> prev_mode(n + 1);
  std::vector<std::array<std::size_t, kModes>> prev_pos(n + 1);
  for (auto& c : cost) c.fill(kInf);
  auto relax = [&](std::size_t from, std::size_t to, int mode, long step) {
    for (int p = -1; p < kModes; ++p) {
      long base;
      if (p < 0) {
        if (from != 0) continue;
        base = header[mode];
      } else {
        if (cost[from][p] >= kInf) continue;
        base = cost[from][p] + (p == mode ? 0 : header[mode]);
      }
      if (base + step < cost[to][mode]) {
        cost[to][mode] = base + step;
        prev_mode[to][mode] = p;
        prev_pos[to][mode] = from;
      }
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    relax(i, i + 1, kByte, 48);
    if (is_alnum(c)) relax(i, i + 1, kAlnum, 33);
    if (is_numeric(c)) relax(i, i + 1, kNumeric, 20);
    if (i + 1 < n && kanji_value(c, static_cast<unsigned char>(data[i + 1])) >= 0) relax(i, i + 2, kKanji, 78);
  }
  int mode = kByte;
  for (int m = 0; m < kModes; ++m)
    if (cost[n][m] < cost[n][mode]) mode = m;
  // Walk back step by step; consecutive steps of one mode are one segment, since continuing a
  // segment never pays a header.
  std::vector<std::pair<int, std::size_t>> steps;  // (mode, first byte), last step first
  for (std::size_t pos = n; pos > 0;) {
    const int p = prev_mode[pos][mode];
    const std::size_t from = prev_pos[pos][mode];
    steps.emplace_back(mode, from);
    pos = from;
    if (p >= 0) mode = p;
  }
  std::vector<QrSegment> segs;
  std::size_t k = 0;
  std::vector<std::pair<int, std::size_t>> runs;  // merged, last first
  for (; k < steps.size(); ++k) {
    if (!runs.empty() && runs.back().first == steps[k].first) runs.back().second = steps[k].second;
    else runs.push_back(steps[k]);
  }
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    const std::size_t next = it + 1 != runs.rend() ? (it + 1)->second : n;
    segs.push_back(make_segment(it->first, data.substr(it->second, next - it->second)));
  }
  return segs;
}

}  // namespace

std::optional<QrMatrix> encode_qr(std::string_view bytes) {
  constexpr std::array<std::pair<int, int>, 3> kRanges = {{{1, 9}, {10, 26}, {27, 40}}};
  for (const auto& [lo, hi] : kRanges) {
    try {
      const QrCode code = QrCode::encodeSegments(segments_for(bytes, hi), QrCode::Ecc::MEDIUM, lo, hi, -1, false);
      QrMatrix m;
      m.version = code.getVersion();
      m.size = code.getSize();
      m.dark.resize(static_cast<std::size_t>(m.size) * m.size);
      for (int r = 0; r < m.size; ++r)
        for (int c = 0; c < m.size; ++c) m.dark[static_cast<std::size_t>(r) * m.size + c] = code.getModule(c, r);
      return m;
    } catch (const qrcodegen::data_too_long&) {
      continue;
    }
  }
  return std::nullopt;
}

}  // namespace brenvik::print
