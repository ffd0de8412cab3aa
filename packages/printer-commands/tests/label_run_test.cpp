// Label runs as the web application builds them (the fixtures its tests keep in step), printed through
// printer_print on the ESC/POS emulator: the raster the printer receives must have the label's height,
// the bar code's module width, height and place, and the lead and tail feeds of the run. The numbers
// in kHand were worked out by hand from the print format; the whole job is then held as golden data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "brenvik/ipc/command_table.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/print_transport/testing/printer_emulator.h"
#include "brenvik/printer_commands/printer_commands.h"
#include "test_support.h"

namespace brenvik::printer_commands {
namespace {

using ipc::Json;
using print::testing::PrinterEmulator;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// What one job put on paper: the feeds around the labels and each label's rows.
struct Job {
  std::uint32_t lead = 0;
  std::uint32_t tail = 0;
  std::uint32_t bytes_per_row = 0;
  std::vector<Bytes> rows;  // every raster row of the job, in order
  bool final_cut = false;   // GS V 1 after the tail
};

Job read_job(const Bytes& b) {
  Job job;
  std::size_t i = 0;
  EXPECT_TRUE(b.size() >= 2 && b[0] == 0x1B && b[1] == 0x40) << "the job starts with ESC @";
  i = 2;
  while (i < b.size()) {
    if (b[i] == 0x1B && i + 2 < b.size() && b[i + 1] == 0x4A) {
      (job.rows.empty() ? job.lead : job.tail) += b[i + 2];
      i += 3;
    } else if (b[i] == 0x1D && i + 8 <= b.size() && b[i + 1] == 0x76 && b[i + 2] == 0x30 && b[i + 3] == 0) {
      EXPECT_EQ(job.tail, 0u) << "a raster after the tail feed";
      const std::uint32_t bpr = b[i + 4] | (b[i + 5] << 8);
      const std::uint32_t n = b[i + 6] | (b[i + 7] << 8);
      job.bytes_per_row = bpr;
      i += 8;
      for (std::uint32_t r = 0; r < n && i + bpr <= b.size(); ++r, i += bpr) job.rows.emplace_back(b.begin() + i, b.begin() + i + bpr);
    } else if (b[i] == 0x1D && i + 2 < b.size() && b[i + 1] == 0x56 && b[i + 2] == 0x01) {
      job.final_cut = true;
      i += 3;
      EXPECT_EQ(i, b.size()) << "bytes after the final cut";
    } else {
      ADD_FAILURE() << "unexpected byte " << int(b[i]) << " at " << i;
      break;
    }
  }
  return job;
}

bool dot(const Bytes& row, std::uint32_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

// The bar code of one label: the first row with many bar edges, its span, narrowest run and height.
struct Bars {
  std::uint32_t x = 0;
  std::uint32_t width = 0;
  std::uint32_t module = 0;
  std::uint32_t height = 0;
};

std::optional<Bars> find_bars(const std::vector<Bytes>& label) {
  for (std::size_t y = 0; y < label.size(); ++y) {
    const Bytes& row = label[y];
    const std::uint32_t w = static_cast<std::uint32_t>(row.size() * 8);
    std::vector<std::uint32_t> runs;
    std::uint32_t first = w, last = 0, run = 0;
    bool prev = false;
    for (std::uint32_t x = 0; x < w; ++x) {
      const bool on = dot(row, x);
      if (on) first = std::min(first, x), last = x;
      if (x > 0 && on != prev && first < x) runs.push_back(run), run = 0;
      if (first <= x) ++run;
      prev = on;
    }
    if (runs.size() < 40) continue;  // text rows have far fewer edges than a bar code
    Bars bars{first, last - first + 1, *std::min_element(runs.begin(), runs.end()), 0};
    while (y + bars.height < label.size() && label[y + bars.height] == row) ++bars.height;
    if (bars.height >= 16) return bars;  // bars are at least 16 rows of the same row; text never is
  }
  return std::nullopt;
}

std::uint64_t fnv1a(const Bytes& b) {
  std::uint64_t h = 14695981039346656037ull;
  for (auto c : b) h = (h ^ c) * 1099511628211ull;
  return h;
}

void save_pbm(const std::vector<Bytes>& rows, const std::string& name) {
  fs::create_directories(PRINTER_OUTPUT_DIR);
  std::ofstream out(fs::path(PRINTER_OUTPUT_DIR) / (name + ".pbm"), std::ios::binary);
  out << "P4\n" << rows.at(0).size() * 8 << " " << rows.size() << "\n";
  for (const auto& r : rows) out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
}

// By hand, for the two labels of each run: the first (13-digit bar code, 2 copies) leads, the second
// (8 digits, 1 copy) tails. H = height × 8. Bars: M = 11 × digits + 35 modules (178 and 123); the
// module is the widest of 3, 2, 1 with module × M ≤ W − 8, where W is 384, 576 or 464 (a 58 mm roll on
// an 80 mm head), and the bars start at the label's left gap, floor((576 − 464) / 16) × 8 = 56 dots on
// the wider head, plus floor((W − module × M) / 2). Feeds with offset o: h = o × 8 mod H, lead =
// (H − h) mod H, tail the least of h + k × H at least 96 (160 without an offset).
struct Hand {
  const char* run;
  std::uint32_t bytes_per_row, height, bar_height;
  std::uint32_t lead, tail;
  std::uint32_t module1, x1, module2, x2;
};

constexpr Hand kHand[] = {
    // run        bpr  H    bars  lead tail  13 digits  8 digits
    {"price-58", 48, 240, 32, 0, 240, 2, 14, 3, 7},      // no offset
    {"price-80", 72, 240, 32, 120, 120, 2, 110, 3, 103},  // o 15: h 120
    {"shelf-58", 48, 320, 48, 280, 360, 2, 14, 3, 7},     // o 5: h 40, tail 40 + 320
    {"shelf-80", 72, 320, 48, 0, 320, 2, 110, 3, 103},
    {"barcode-58", 48, 160, 32, 0, 160, 2, 14, 3, 7},
    {"barcode-80", 72, 160, 32, 40, 120, 2, 110, 3, 103},  // o 15: h 120 mod 160
    {"pack-80", 72, 400, 48, 304, 96, 3, 21, 3, 103},      // o 12: h 96; W 576
};

// Test names and failures name the run, not its bytes.
void PrintTo(const Hand& hand, std::ostream* os) { *os << hand.run; }

PrinterCommandOptions fast_options() {
  PrinterCommandOptions options;
  options.net.connect_timeout = 2s;
  options.net.retry_pause_1 = 10ms;
  options.net.retry_pause_2 = 10ms;
  return options;
}

class LabelRun : public ::testing::TestWithParam<Hand> {};

TEST_P(LabelRun, RasterOnTheEmulatorHasTheHandWorkedGeometry) {
  const Hand& hand = GetParam();
  const Json docs = Json::parse(testing::read_text(fs::path(PRINTER_TEST_DIR) / "labels" / (std::string(hand.run) + ".json")));
  ASSERT_EQ(docs.size(), 2u);

  PrinterEmulator printer;
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_printer_commands(table, fast_options());
  for (const auto& doc : docs) {
    const auto answer = app->call(table, "printer_print", {{"target", {{"kind", "network"}, {"address", printer.address()}}}, {"doc", doc.dump()}});
    ASSERT_TRUE(answer.ok) << answer.value.dump();
  }
  ASSERT_TRUE(printer.wait_finished(2));
  const auto sessions = printer.sessions();

  std::ostringstream golden;
  for (std::size_t d = 0; d < 2; ++d) {
    SCOPED_TRACE(std::string(hand.run) + " label " + std::to_string(d + 1));
    const Bytes& bytes = sessions.at(d).job;
    const Job job = read_job(bytes);
    const std::uint32_t copies = d == 0 ? 2 : 1;
    EXPECT_EQ(job.bytes_per_row, hand.bytes_per_row);
    ASSERT_EQ(job.rows.size(), copies * hand.height) << "every label is the label's height";
    EXPECT_EQ(job.lead, d == 0 ? hand.lead : 0u);
    EXPECT_EQ(job.tail, d == 1 ? hand.tail : 0u);
    EXPECT_EQ(job.final_cut, d == 1);

    const std::vector<Bytes> label(job.rows.begin(), job.rows.begin() + hand.height);
    const auto bars = find_bars(label);
    ASSERT_TRUE(bars.has_value()) << "no bar code on the label";
    EXPECT_EQ(bars->module, d == 0 ? hand.module1 : hand.module2);
    EXPECT_EQ(bars->width, bars->module * (d == 0 ? 178u : 123u));
    EXPECT_EQ(bars->x, d == 0 ? hand.x1 : hand.x2);
    EXPECT_EQ(bars->height, hand.bar_height);
    for (std::uint32_t c = 1; c < copies; ++c) {
      EXPECT_TRUE(std::equal(label.begin(), label.end(), job.rows.begin() + c * hand.height)) << "copy " << c + 1 << " differs";
    }
    // The content is centred on the label: white above and below it shows that it fitted whole.
    auto inked = [](const Bytes& r) { return std::any_of(r.begin(), r.end(), [](std::uint8_t b) { return b != 0; }); };
    const auto top = static_cast<std::uint32_t>(std::find_if(label.begin(), label.end(), inked) - label.begin());
    const auto bottom = static_cast<std::uint32_t>(std::find_if(label.rbegin(), label.rend(), inked) - label.rbegin());
    EXPECT_GT(top, 0u) << "the content fills the label: it may have lost its bottom rows";
    EXPECT_GT(bottom, 0u);
    save_pbm(label, std::string(hand.run) + "-" + std::to_string(d + 1));
    golden << hand.run << " label " << d + 1 << ": " << bytes.size() << " bytes, fnv1a " << std::hex << fnv1a(bytes) << std::dec
           << ", ink rows " << top << " to " << hand.height - bottom - 1 << "\n";
  }

  const fs::path path = fs::path(PRINTER_TEST_DIR) / "labels" / (std::string(hand.run) + ".golden");
  if (std::getenv("PRINT_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << golden.str();
  EXPECT_EQ(testing::read_text(path), golden.str()) << "the job's bytes changed; PRINT_UPDATE_GOLDEN=1 rewrites them after an intended change";
}

INSTANTIATE_TEST_SUITE_P(BuiltInDesigns, LabelRun, ::testing::ValuesIn(kHand), [](const auto& param_info) {
  std::string name = param_info.param.run;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

}  // namespace
}  // namespace brenvik::printer_commands
