// Runs the sign-in page's script under Node with a stand-in document, address and fetch, for each
// way the hand-back can end. Skipped where Node is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "brenvik/desktop_core/oauth_server.h"
#include "brenvik/ipc/responder.h"

namespace brenvik::desktop_core {
namespace {

// Takes the script's path and a JSON triple as arguments. The script runs as a function whose
// parameters document, window and fetch hide the real globals. An outcome of 'network' rejects,
// 'ok' resolves with ok true, and another word, such as 'status', resolves with ok false. The 20
// ms delay lets the promise callbacks change the card before it is printed.
constexpr const char* kHarness = R"js(
const script = require('fs').readFileSync(process.argv[2], 'utf8');
const [hash, search, outcome] = JSON.parse(process.argv[3]);
const els = {card: {className: 'card wait'}, heading: {textContent: ''}, text: {textContent: ''}};
let asked = null;
const fetch = (url) => {
  asked = url;
  return outcome === 'network' ? Promise.reject(new TypeError('offline')) : Promise.resolve({ok: outcome === 'ok'});
};
new Function('document', 'window', 'fetch', script)({getElementById: (id) => els[id]}, {location: {hash, search}}, fetch);
setTimeout(() => console.log(JSON.stringify([asked, els.card.className, els.heading.textContent, els.text.textContent])), 20);
)js";

// Cuts out the text between the first pair of script tags; the 8 is the length of "<script>". If a
// tag is missing the result is empty, and the rows then fail because no address was requested.
std::string script_of_page() {
  std::string_view page = sign_in_page();
  auto begin = page.find("<script>");
  auto end = page.find("</script>");
  if (begin == std::string_view::npos || end == std::string_view::npos) return "";
  return std::string(page.substr(begin + 8, end - begin - 8));
}

TEST(SignInPageScript, HandsThePayloadBackAndShowsTheOutcome) {
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  auto dir = std::filesystem::temp_directory_path() / ("sign-in-page-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Both streams are temporaries, closed at the end of their statements, so the files are complete
  // before Node reads them.
  std::ofstream(dir / "page.js") << script_of_page();
  std::ofstream(dir / "harness.js") << kHarness;

  const std::string ok_text = "You can close this tab and head back to Brenvik.";
  const std::string failed_text = "Close this tab and try signing in again from the Brenvik app.";
  struct Case {
    ipc::Json input;  // [fragment, query, how the fetch ends]
    ipc::Json shown;  // [requested address, card class, heading, text]
  };
  // A fragment wins over the query: "#code=1&state=2" with "?ignored=1" requests
  // /token?code=1&state=2. An error handed back is passed on in the same way, but shows the error
  // card even though the fetch succeeded.
  const Case cases[] = {
      {{"#code=1&state=2", "?ignored=1", "ok"},
       {"/token?code=1&state=2", "card ok", "You're signed in", ok_text}},
      {{"", "?code=1&state=2", "ok"}, {"/token?code=1&state=2", "card ok", "You're signed in", ok_text}},
      {{"", "?error=access_denied&error_description=No", "ok"},
       {"/token?error=access_denied&error_description=No", "card err", "Sign-in didn't complete",
        "Return to Brenvik to see why."}},
      {{"#code=1", "", "status"}, {"/token?code=1", "card err", "Couldn't finish sign-in", failed_text}},
      {{"#code=1", "", "network"}, {"/token?code=1", "card err", "Couldn't finish sign-in", failed_text}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.dump());
    std::string arg = c.input.dump();
    // Single quotes keep the shell away from the double quotes, & and ? in the JSON. A row's input
    // must therefore not contain a single quote itself.
    std::string command =
        "node '" + (dir / "harness.js").string() + "' '" + (dir / "page.js").string() + "' '" + arg + "'";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[1024];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
    ::pclose(out);
    // Parsing without exceptions turns empty or broken output into a discarded value, so the row
    // fails with the output shown and the remaining rows still run.
    EXPECT_EQ(ipc::Json::parse(text, nullptr, false), c.shown) << text;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brenvik::desktop_core
