/*
 * Checks how receipt HTML becomes a file that is handed to an opener: a PDF when a browser makes
 * one, otherwise the prepared HTML page. An Opener takes the place of the default application, and
 * the browser is a missing path, a small shell script or the installed Chromium. Some tests call
 * html_to_pdf directly and look at files, folders and error texts; others go through the command
 * table and look at the answer too. The Chromium tests skip themselves when the browser or the PDF
 * tool they look for is not installed.
 */
#include "brenvik/printer_commands/html_to_pdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <regex>

#include "brenvik/ipc/command_table.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/printer_commands/printer_commands.h"
#include "brenvik/test_support/loopback_http.h"
#include "test_support.h"

namespace brenvik::printer_commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// Records what would have been opened, and can fail.
struct Opener {
  std::vector<fs::path> opened;
  std::optional<std::string> failure;
  // The returned function holds a pointer to this Opener, so the Opener must outlive the options
  // built with it. It reads `failure` at each call, which lets a test switch to failing after the
  // options are made.
  std::function<std::optional<std::string>(const fs::path&)> fn() {
    return [this](const fs::path& p) {
      opened.push_back(p);
      return failure;
    };
  }
};

// A stand-in browser: a shell script that records its arguments, then runs `body`.
fs::path fake_browser(const fs::path& dir, const std::string& body) {
  fs::path script = dir / "browser";
  // The arguments go to the file "args" beside the script, one per line, so a test can check their
  // order by plain text comparison.
  testing::write_text(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" +
                                  (dir / "args").string() + "\"\n" + body + "\n");
  // Without the execute bit the script could not be started, and a test would see a missing
  // browser instead of the behaviour in `body`.
  fs::permissions(script, fs::perms(0755));
  return script;
}

// Returns what the command prints on standard output, or an empty string if the pipe cannot be
// opened. The command goes through a shell, so callers put paths in single quotes.
std::string run_tool(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  char buf[4096];
  while (pipe && std::fgets(buf, sizeof buf, pipe.get())) out += buf;
  return out;
}

TEST(ReceiptCsp, GoesAfterTheDoctypeOrInFront) {
  // Empty input has neither doctype nor body, so the result is the policy tag alone; the cases
  // below reuse it as their expected text.
  const std::string csp = with_receipt_csp("").substr(0);
  EXPECT_EQ(csp.rfind("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; ", 0), 0u);
  EXPECT_EQ(with_receipt_csp("<!DOCTYPE html><p>x</p>"), "<!DOCTYPE html>" + csp + "<p>x</p>");
  // Leading blanks and a lower-case doctype are accepted. The tag goes right behind the ">", so
  // the line break ends up after it.
  EXPECT_EQ(with_receipt_csp("  <!doctype html>\n<p>x</p>"), "  <!doctype html>" + csp + "\n<p>x</p>");
  EXPECT_EQ(with_receipt_csp("<html><p>x</p></html>"), csp + "<html><p>x</p></html>");
}

TEST(HtmlToPdf, WithoutABrowserTheHtmlIsOpenedInAPrivateFolder) {
  TempDir tmp;
  Opener opener;
  // In order: the folder to work under, the browsers to try, the time a browser gets, and the
  // opener.
  HtmlToPdfOptions options{tmp.path, {tmp.path / "no-such-browser"}, 5s, opener.fn(), {}};
  fs::path opened = html_to_pdf("<p>Total 12.50</p>", options);
  ASSERT_EQ(opener.opened, std::vector<fs::path>{opened});
  EXPECT_EQ(opened.extension(), ".html");
  EXPECT_EQ(opened.filename().string().rfind("brenvik_receipt_", 0), 0u);
  // The file holds the prepared page, with byte order mark and policy, not the bare input. The
  // empty loader is harmless because this page has no img tag to load for.
  EXPECT_EQ(testing::read_text(opened), prepare_receipt_html("<p>Total 12.50</p>", {}));
  struct stat st {};
  ASSERT_EQ(::stat(opened.parent_path().c_str(), &st), 0);
  // Only the owner may enter the folder, since a receipt is not meant for other users of the
  // machine.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(opened.parent_path().parent_path(), tmp.path);

  // Each call has a folder of its own, so two calls in one millisecond cannot meet.
  fs::path second = html_to_pdf("", options);
  EXPECT_NE(second.parent_path(), opened.parent_path());

  // Takes effect on the options made above, because their opener looks at this field when called.
  opener.failure = "no application";
  try {
    html_to_pdf("<p>x</p>", options);
    // Reached only if nothing was thrown; without it a missing exception would pass unnoticed.
    ADD_FAILURE() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to open HTML receipt: no application");
  }

  // A missing root is not created. The opener is still set to fail, so getting the write message
  // shows that the error comes before anything is opened.
  options.temp_root = tmp.path / "missing";
  try {
    html_to_pdf("<p>x</p>", options);
    ADD_FAILURE() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to write HTML to temp file: No such file or directory");
  }
}

TEST(HtmlToPdf, BrowserThatFailsOrHangsFallsBackToTheHtml) {
  // Three ways to end up without a PDF: an error status, success without a file, and running past
  // the time limit. "exec" makes sleep take the place of the shell, so ending the browser process
  // ends the sleep too.
  const std::pair<std::string, std::string> cases[] = {
      {"exits 1", "exit 1"},
      {"leaves no PDF", "exit 0"},
      {"never exits", "exec sleep 30"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    TempDir tmp;
    Opener opener;
    // The first browser does not exist, so each case also shows that the search goes on to the
    // next one.
    HtmlToPdfOptions options{
        tmp.path, {tmp.path / "missing", fake_browser(tmp.path, body)}, 300ms, opener.fn(), {}};
    auto start = std::chrono::steady_clock::now();
    fs::path opened = html_to_pdf("<p>x</p>", options);
    // Far above the 300 ms limit but below the 30 s sleep, so a call that waited for the browser
    // to finish by itself would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(opened.extension(), ".html");
    EXPECT_TRUE(fs::exists(opened));
    EXPECT_EQ(opener.opened, std::vector<fs::path>{opened});
  }
}

TEST(HtmlToPdf, ConvertedPdfIsOpenedAndTheHtmlRemoved) {
  TempDir tmp;
  Opener opener;
  // Writes the file named by --print-to-pdf=, as the browser would.
  auto browser = fake_browser(
      tmp.path,
      "for a in \"$@\"; do case \"$a\" in --print-to-pdf=*) echo pdf > \"${a#--print-to-pdf=}\";; "
      "esac; done");
  HtmlToPdfOptions options{tmp.path, {browser}, 5s, opener.fn(), {}};
  fs::path opened = html_to_pdf("<p>x</p>", options);
  EXPECT_EQ(opened.extension(), ".pdf");
  EXPECT_TRUE(fs::exists(opened));
  // The PDF and its source page differ only in extension, which lets the test work out the name of
  // the page that must be gone.
  fs::path html = opened;
  html.replace_extension(".html");
  EXPECT_FALSE(fs::exists(html));
  EXPECT_EQ(opener.opened, std::vector<fs::path>{opened});

  std::string args = testing::read_text(tmp.path / "args");
  // The output option and the page's address must be the last two arguments, in this order.
  std::string expected_tail = "--print-to-pdf=" + opened.string() + "\nfile://" + html.string() + "\n";
  EXPECT_EQ(args.rfind("--headless\n--disable-gpu\n--no-sandbox\n--run-all-compositor-stages-before-draw\n"
                       "--print-to-pdf-no-header\n",
                       0),
            0u)
      << args;
  EXPECT_TRUE(args.ends_with(expected_tail)) << args;
  // The profile lies in the receipt's own folder, apart from any profile the user has.
  EXPECT_NE(args.find("--user-data-dir=" + (opened.parent_path() / "browser-profile").string() + "\n"),
            std::string::npos);

  // The PDF is made again, but opening it fails. The message names the PDF, so the call reports
  // the failure instead of falling back to the HTML.
  opener.failure = "viewer missing";
  try {
    html_to_pdf("<p>x</p>", options);
    ADD_FAILURE() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to open PDF: viewer missing");
  }
}

TEST(HtmlToPdf, ChromiumPrintsOneReceiptWidePageWithoutRunningScripts) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed";
  if (!fs::exists("/usr/bin/pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed (package poppler-utils)";
  TempDir tmp;
  Opener opener;
  HtmlToPdfOptions options{tmp.path, {"/usr/bin/chromium"}, 60s, opener.fn(), {}};
  // The script would overwrite the total if it ran, so the text of the PDF shows whether the
  // policy held.
  const std::string html =
      "<!DOCTYPE html><html><head><style>@page { size: 80mm 150mm; margin: 0 } body { font: 12px sans-serif }"
      "</style></head><body><h1>Brenvik</h1><p id=total>Total 12.50</p>"
      "<script>document.getElementById('total').textContent = 'SCRIPT RAN';</script></body></html>";
  fs::path opened = html_to_pdf(html, options);
  ASSERT_EQ(opened.extension(), ".pdf") << "chromium did not produce a PDF";
  std::string info = run_tool("pdfinfo '" + opened.string() + "'");
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  auto at = info.find("Page size:");
  ASSERT_NE(at, std::string::npos) << info;
  // Skips the 10 characters of "Page size:"; stod then passes over the blanks and stops after the
  // first number, the width.
  double width = std::stod(info.substr(at + 10));
  // 80 / 25.4 x 72 is about 226.8 points, with one point allowed for rounding.
  EXPECT_NEAR(width, 80 / 25.4 * 72, 1.0) << info;  // 80 mm in points
  std::string text = run_tool("pdftotext '" + opened.string() + "' -");
  EXPECT_NE(text.find("Total 12.50"), std::string::npos) << text;
  EXPECT_EQ(text.find("SCRIPT RAN"), std::string::npos) << text;
}

TEST(HtmlToPdfCommand, AnswersThePathOrAText) {
  TempDir tmp;
  auto opener = std::make_shared<Opener>();
  PrinterCommandOptions options;
  // The only browser is missing, so the command takes the HTML path and needs nothing installed.
  options.pdf = HtmlToPdfOptions{tmp.path, {tmp.path / "none"}, 1s, opener->fn(), {}};
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_printer_commands(table, options);
  auto answer = app->call(table, "html_to_pdf", {{"html", "<p>x</p>"}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(fs::path(answer.value.get<std::string>()), opener->opened.at(0));
  // The options hold a function bound to this shared Opener, so the change reaches the command
  // already registered.
  opener->failure = "nothing";
  answer = app->call(table, "html_to_pdf", {{"html", "<p>x</p>"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Failed to open HTML receipt: nothing");
  // A number in place of the text is turned down with an argument error that names both the
  // argument and the command.
  answer = app->call(table, "html_to_pdf", {{"html", 1}});
  EXPECT_FALSE(answer.ok);
  // Only the start is compared, as the rest is the detail of the type error.
  EXPECT_EQ(answer.value.get<std::string>().rfind("invalid args `html` for command `html_to_pdf`: ", 0), 0u);
}

// A 16 x 16 black PNG.
const std::string kLogoPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00\x10\x08\x00"
    "\x00\x00\x00\x3a\x98\xa0\xbd\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\x60\x18\x05\xc8\x00\x00\x01\x10"
    "\x00\x01\x7f\xcd\x03\xb5\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

// A receipt that tries to take the browser to the network: a refresh, a prefetch, a style sheet and a
// picture over plain http, all to a loopback server that records every request it gets.
std::string hostile_receipt(const std::string& base) {
  // The links leave their addresses unquoted while the refresh and the pictures quote theirs, so
  // both spellings are covered. The logo uses the media scheme and is the one picture that should
  // survive.
  return "<!DOCTYPE html><html><head><title>Receipt 42</title>"
         "<meta http-equiv=\"refresh\" content=\"0;url=" +
         base +
         "/refresh\">"
         "<link rel=prefetch href=" +
         base + "/prefetch><link rel=stylesheet href=" + base +
         "/style.css>"
         "<style>@page { size: 80mm 120mm; margin: 0 } body { font: 12px sans-serif }</style></head>"
         "<body><p>Total 12.50</p><img src=\"brenvik-media://localhost/images/logo.png\" width=64 height=64>"
         "<img src=\"" +
         base + "/tracker.png\"></body></html>";
}

// Lets a search for a tag find it in any case. The cast matters because tolower is undefined for
// negative char values.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The receipt's own picture (from the media cache) still shows; nothing else is fetched, nothing leads
// the browser away, and the PDF holds the receipt alone: no date, file path or page numbers.
TEST(HtmlToPdfCommand, TheBrowserReachesNothingButTheReceiptsOwnPicture) {
  if (!fs::exists("/usr/bin/chromium")) GTEST_SKIP() << "chromium is not installed";
  if (!fs::exists("/usr/bin/pdfimages")) GTEST_SKIP() << "pdfimages is not installed (package poppler-utils)";
  // Answers every request with a page of its own, so a browser led away would show up twice: in
  // the request list and as text in the PDF.
  test_support::CannedServer server(
      test_support::http_reply(200, "<p>HOSTILE PAGE</p>", "Content-Type: text/html\r\n"));
  TempDir tmp;
  testing::write_text(tmp.path / "media/images/logo.png", kLogoPng);
  auto opener = std::make_shared<Opener>();
  PrinterCommandOptions options;
  options.images.media_root = [root = tmp.path / "media"] { return std::optional<fs::path>(root); };
  options.pdf = HtmlToPdfOptions{tmp.path, {"/usr/bin/chromium"}, 60s, opener->fn(), {}};
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_printer_commands(table, options);

  // The wait of 120 s is longer than the 60 s the browser gets, so a slow browser ends in the
  // command's own answer and not in a timeout of the call.
  auto answer = app->call(table, "html_to_pdf", {{"html", hostile_receipt(server.base())}}, "main", 120s);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // Covers all four tries at once: the refresh, the prefetch, the style sheet and the tracker
  // picture.
  EXPECT_EQ(server.requests(), std::vector<std::string>{});
  fs::path opened = answer.value.get<std::string>();
  ASSERT_EQ(opened.extension(), ".pdf");
  EXPECT_EQ(opener->opened, std::vector<fs::path>{opened});

  std::string text = run_tool("pdftotext '" + opened.string() + "' -");
  EXPECT_NE(text.find("Total 12.50"), std::string::npos) << text;
  // Besides the server's page, these are what a printed header or footer would add: the title, the
  // file's address or folder, and the page count.
  for (const std::string& unwanted :
       std::vector<std::string>{"HOSTILE", "Receipt 42", "file:", tmp.path.string(), "1/1"})
    EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted << " in:\n" << text;
  // Matches a short date such as 3/14/25, which a printed header would carry.
  EXPECT_FALSE(std::regex_search(text, std::regex(R"(\d{1,2}/\d{1,2}/\d{2})"))) << text;
  std::string images = run_tool("pdfimages -list '" + opened.string() + "'");
  EXPECT_NE(images.find(" 16    16 "), std::string::npos) << images;  // the logo, at its own size
}

// With no PDF made, the page that goes to the default application is the one the browser was given:
// its refresh and links lead nowhere and its policy takes no picture from the network.
TEST(HtmlToPdfCommand, TheFallbackNeverGetsTheHostileHtml) {
  TempDir tmp;
  auto opener = std::make_shared<Opener>();
  PrinterCommandOptions options;
  // The script fails at once, so the page itself goes to the opener.
  options.pdf = HtmlToPdfOptions{tmp.path, {fake_browser(tmp.path, "exit 1")}, 5s, opener->fn(), {}};
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_printer_commands(table, options);
  // Nothing has to listen at this address, because the Opener only records the path and no browser
  // loads the page.
  auto answer = app->call(table, "html_to_pdf", {{"html", hostile_receipt("http://127.0.0.1:9")}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  ASSERT_EQ(opener->opened.size(), 1u);
  std::string page = lower(testing::read_text(opener->opened[0]));
  // The tag is renamed to "<inert-meta", so this text is gone. The search includes the attribute
  // because the policy is a meta tag too and must stay.
  EXPECT_EQ(page.find("<meta http-equiv=\"refresh\""), std::string::npos) << page;
  EXPECT_EQ(page.find("<link"), std::string::npos) << page;
  EXPECT_EQ(page.find("img-src *"), std::string::npos) << page;
}

}  // namespace
}  // namespace brenvik::printer_commands
