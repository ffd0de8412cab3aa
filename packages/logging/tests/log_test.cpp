/*
 * Tests the target and level filter, the record layout and the size limit of the log file. The
 * file tests pass no limit to init_file_output, so they pin its default of 40000 bytes. The sink
 * is global to the process, so the fixture closes it after each test and gives each one its own
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "brenvik/logging/log.h"

namespace fs = std::filesystem;
using brenvik::log::Level;

// The near misses at the end of the table pin the prefix rule: a target equals an application name
// or goes on with "::" and at least one more character.
TEST(LogFilter, AppTargetsPassAtInfoOthersOnlyAtWarn) {
  struct Case {
    const char* target;
    Level level;
    bool passes;
  } cases[] = {
      {"brenvik_media_core::store", Level::Info, false},
      {"brenvik_print_core::net", Level::Info, false},
      {"brenvik_media_core::store", Level::Warn, true},
      {"brenvik_print_core::net", Level::Error, true},
      {"brenvik_sync_core::actor", Level::Info, true},
      {"app_lib::commands::pole_display", Level::Info, true},
      {"brenvik_sync_core", Level::Info, true},
      {"brenvik_desktop_core::media", Level::Info, true},
      {"brenvik_sync_host", Level::Info, true},
      {"brenvik_sync_core::actor", Level::Debug, false},
      {"brenvik_sync_corex", Level::Info, false},
      {"brenvik_sync_core:", Level::Info, false},
      {"app_lib::", Level::Info, false},
      {"app_libs::x", Level::Info, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(brenvik::log::LogFilter::passes(c.target, c.level), c.passes) << c.target;
}

TEST(LogRecord, LayoutIsBracketedUtcDateTimeTargetLevel) {
  // Built from calendar parts as UTC, so the expected text holds in whatever time zone the test
  // runs. The one-digit values show the zero padding.
  auto when = std::chrono::sys_days{std::chrono::year{2026} / 3 / 7} + std::chrono::hours{4} +
              std::chrono::minutes{5} + std::chrono::seconds{9};
  EXPECT_EQ(brenvik::log::format_record(when, "app_lib", Level::Warn, "hello"),
            "[2026-03-07][04:05:09][app_lib][WARN] hello");
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes that run side by side out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("brenvik_log_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    brenvik::log::close_file_output();
    fs::remove_all(dir_);
  }
  // Must run before init_file_output, which reads the size only at open. The record written over a
  // prefilled file has no 'x', so finding none proves the old content is gone.
  void prefill(std::size_t bytes) {
    std::ofstream(dir_ / "Brenvik POS.log", std::ios::binary) << std::string(bytes, 'x');
  }
  std::uintmax_t size() { return fs::file_size(dir_ / "Brenvik POS.log"); }
  fs::path dir_;
};

TEST_F(LogFileTest, FileOfExactlyTheLimitIsRestartedAtOpen) {
  prefill(40000);
  brenvik::log::init_file_output(dir_, "Brenvik POS.log");
  EXPECT_EQ(size(), 0u);
}

TEST_F(LogFileTest, FileJustUnderTheLimitIsKeptUntilAWriteWouldPassIt) {
  prefill(39999);
  brenvik::log::init_file_output(dir_, "Brenvik POS.log");
  // One byte under the limit survives the open; 39999 plus the record is over 40000, so the write
  // restarts the file.
  EXPECT_EQ(size(), 39999u);
  brenvik::log::write("app_lib", Level::Warn, "one record");
  // The record would take the file past 40000 bytes: the file restarts holding only that record.
  std::ifstream in(dir_ / "Brenvik POS.log");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(content.find("[app_lib][WARN] one record\n"), std::string::npos);
  EXPECT_EQ(content.find('x'), std::string::npos);
}

TEST_F(LogFileTest, RecordsThatFitAreAppendedAndFilteredOnesAreNotWritten) {
  prefill(100);
  brenvik::log::init_file_output(dir_, "Brenvik POS.log");
  brenvik::log::write("brenvik_media_core::store", Level::Info, "dropped");
  EXPECT_EQ(size(), 100u);
  brenvik::log::write("brenvik_sync_core::actor", Level::Info, "kept");
  EXPECT_GT(size(), 100u);
}

TEST_F(LogFileTest, MissingFolderIsCreated) {
  brenvik::log::init_file_output(dir_ / "logs", "Brenvik POS.log");
  brenvik::log::write("app_lib", Level::Error, "x");
  EXPECT_TRUE(fs::exists(dir_ / "logs" / "Brenvik POS.log"));
}
