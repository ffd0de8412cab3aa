#include <gtest/gtest.h>

#include "brenvik/displays/pole_display.h"

using brenvik::displays::display_line;
using brenvik::displays::fit_line;
using brenvik::displays::pole_display_port;
using brenvik::displays::PoleDisplayProfile;
using brenvik::ipc::Json;

TEST(PoleDisplayProfile, ReadsTheObjectOrTheArrayForm) {
  auto object = Json::parse(R"({"port_name":"/dev/ttyUSB0","baud_rate":9600,"line_width":20,"line_count":2,
    "clear_command":[12],"line_break_command":[13,10],"enabled":true,"brand":"ignored"})");
  auto array = Json::parse(R"(["/dev/ttyUSB0",9600,20,2,[12],[13,10],true])");
  for (const auto& json : {object, array}) {
    auto p = json.get<PoleDisplayProfile>();
    EXPECT_EQ(p.port_name, "/dev/ttyUSB0");
    EXPECT_EQ(p.baud_rate, 9600u);
    EXPECT_EQ(p.line_width, 20);
    EXPECT_EQ(p.line_count, 2);
    EXPECT_EQ(p.clear_command, std::vector<std::uint8_t>{12});
    EXPECT_EQ(p.line_break_command, (std::vector<std::uint8_t>{13, 10}));
    EXPECT_TRUE(p.enabled);
  }
}

TEST(PoleDisplayProfile, RefusesValuesOutsideTheirTypes) {
  const auto good = Json::parse(R"({"port_name":"p","baud_rate":9600,"line_width":20,"line_count":2,
    "clear_command":[],"line_break_command":[],"enabled":false})");
  struct Case {
    const char* key;
    Json value;
    const char* error;
  };
  const Case cases[] = {
      {"line_width", 256, "field `line_width`: invalid value 256, expected u8"},
      {"line_count", -1, "field `line_count`: invalid value -1, expected u8"},
      {"baud_rate", 4294967296, "field `baud_rate`: invalid value 4294967296, expected u32"},
      {"baud_rate", 9600.5, "field `baud_rate`: invalid value 9600.5, expected u32"},
      {"clear_command", Json::array({12, 256}), "field `clear_command`: invalid value 256, expected a byte (0-255)"},
      {"line_break_command", "\r\n", "field `line_break_command`: invalid value \"\\r\\n\", expected an array of bytes"},
      {"port_name", 3, "field `port_name`: invalid value 3, expected a string"},
      {"enabled", 1, "field `enabled`: invalid value 1, expected a boolean"},
  };
  for (const auto& c : cases) {
    Json json = good;
    json[c.key] = c.value;
    try {
      json.get<PoleDisplayProfile>();
      ADD_FAILURE() << c.key << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
  Json missing = good;
  missing.erase("enabled");
  EXPECT_THROW(missing.get<PoleDisplayProfile>(), std::invalid_argument);
  EXPECT_THROW(Json::parse(R"(["p",9600,20,2,[],[]])").get<PoleDisplayProfile>(), std::invalid_argument);
}

TEST(PoleDisplayPort, NameBeforeTheParenthesisWithoutSurroundingSpace) {
  const std::pair<const char*, const char*> cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"  /dev/ttyUSB0 (USB Serial Device)", "/dev/ttyUSB0"},
      {"ttyS0 (a) (b)", "ttyS0"},
      {"ttyS0(no space)", "ttyS0(no space)"},
      {"\xc2\xa0ttyACM0\xe3\x80\x80", "ttyACM0"},
      {" (label only)", ""},
  };
  for (auto [name, port] : cases) EXPECT_EQ(pole_display_port(name), port) << name;
}

TEST(PoleDisplayLine, PaddedOrCutToTheWidthInCharacters) {
  struct Case {
    std::string line;
    std::size_t width;
    std::string shown;
  };
  const Case cases[] = {
      {"Total 1234.5", 20, "Total 1234.5        "},
      {"Thank you for coming!", 20, "Thank you for coming"},
      {"Caf\xc3\xa9", 20, "Caf\xc3\xa9                "},  // 20 characters, 21 bytes
      {"\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9"},  // never cut inside a character
      {"anything", 0, ""},
      {"", 3, "   "},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_line(c.line, c.width), c.shown) << c.line;
  EXPECT_EQ(fit_line("Caf\xc3\xa9", 20).size(), 21u);
}

// Display lines come from product names the server sends: every control character goes before the
// line is fitted, so none reaches the device and none takes a character of the width.
TEST(PoleDisplayLine, ControlCharactersAreLeftOutBeforeFitting) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x1b[2JMilk", "[2JMilk   "},          // ESC: the rest of a sequence is plain text
      {"\xc2\x9b" "31mMilk", "31mMilk   "},  // C1 CSI, as UTF-8
      {"Mi\x9blk", "Milk      "},            // a lone C1 byte, which is no UTF-8 at all
      {"Mi\xc0\x9blk", "Milk      "},        // an overlong form of the same
      {"\a\aBell", "Bell      "},
      {std::string("N\0U\0L", 5), "NUL       "},
      {"\tTab\tbed", "Tabbed    "},
      {"two\r\nlines\x7f", "twolines  "},
      {"\xc2\x85" "Caf\xc3\xa9 \xe2\x82\xac" "1", "Caf\xc3\xa9 \xe2\x82\xac" "1   "},  // NEL goes, é and € stay
      {std::string(12, '') + "0123456789", "0123456789"},
  };
  for (const auto& [line, shown] : cases) EXPECT_EQ(display_line(line, 10), shown) << line;
}
