#include "brenvik/ipc/native_events.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace brenvik::ipc {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every source file of the program: the packages' sources and headers and the application's own,
// without tests.
std::map<fs::path, std::string> program_sources() {
  std::map<fs::path, std::string> out;
  const fs::path root = BRENVIK_SOURCE_DIR;
  for (const auto& top : {root / "packages", root / "src"}) {
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
      const auto& p = it->path();
      if (it->is_directory() && (p.filename() == "tests" || p.filename() == "testing")) {
        it.disable_recursion_pending();
        continue;
      }
      if (p.extension() == ".cpp" || p.extension() == ".h") out[p] = read(p);
    }
  }
  return out;
}

// The argument text of the call whose "(" is at `open`.
std::string arguments(const std::string& text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return {};
}

// The names native code sends: the first string literal or k-constant among the arguments of each
// emit / emit_to call. Calls that pass the name on from a parameter (the helpers) have neither.
std::set<std::string> emitted_names(const std::map<fs::path, std::string>& sources) {
  std::map<std::string, std::string> constants;
  const std::regex constant(R"re(\b(k[A-Z]\w*)\s*=\s*"([^"]*)")re");
  for (const auto& [path, text] : sources)
    for (std::sregex_iterator m(text.begin(), text.end(), constant), end; m != end; ++m)
      constants[(*m)[1]] = (*m)[2];

  std::set<std::string> names;
  const std::regex call(R"(\bemit(_to)?\s*\()");
  const std::regex first_name(R"re("([^"\\]*)"|\b(k[A-Z]\w*)\b)re");
  for (const auto& [path, text] : sources) {
    for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
      std::string args = arguments(text, static_cast<std::size_t>(m->position() + m->length() - 1));
      std::smatch name;
      if (!std::regex_search(args, name, first_name)) continue;
      if (name[1].matched) names.insert(name[1]);
      else if (constants.contains(name[2])) names.insert(constants[name[2]]);
      else ADD_FAILURE() << path << ": an emit with the unknown constant " << name[2];
    }
  }
  return names;
}

TEST(NativeEvents, TheListNamesEveryEventNativeCodeSends) {
  auto names = emitted_names(program_sources());
  // The scan itself must see the senders it is meant to see.
  for (const char* known : {"oauth-callback", "sync:status", "media-cached", "deep-link://new-url"})
    EXPECT_TRUE(names.contains(known)) << known;
  for (const auto& name : names) EXPECT_TRUE(is_native_event(name)) << name << " is sent by native code but not listed";
}

TEST(NativeEvents, OnlyExactNamesAreReserved) {
  for (std::string_view name : kNativeEvents) EXPECT_TRUE(is_native_event(name)) << name;
  for (std::string_view name : {"customer-display://snapshot", "customer-display://ready", "oauth-callback ",
                                "OAUTH-CALLBACK", "sync", ""})
    EXPECT_FALSE(is_native_event(name)) << name;
}

}  // namespace
}  // namespace brenvik::ipc
