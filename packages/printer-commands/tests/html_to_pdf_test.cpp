#include "brenvik/printer_commands/html_to_pdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "brenvik/ipc/command_table.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/printer_commands/printer_commands.h"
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
  testing::write_text(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" +
                                  (dir / "args").string() + "\"\n" + body + "\n");
  fs::permissions(script, fs::perms(0755));
  return script;
}

std::string run_tool(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  char buf[4096];
  while (pipe && std::fgets(buf, sizeof buf, pipe.get())) out += buf;
  return out;
}

TEST(ReceiptCsp, GoesAfterTheDoctypeOrInFront) {
  const std::string csp = with_receipt_csp("").substr(0);
  EXPECT_EQ(csp.rfind("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; ", 0), 0u);
  EXPECT_EQ(with_receipt_csp("<!DOCTYPE html><p>x</p>"), "<!DOCTYPE html>" + csp + "<p>x</p>");
  EXPECT_EQ(with_receipt_csp("  <!doctype html>\n<p>x</p>"), "  <!doctype html>" + csp + "\n<p>x</p>");
  EXPECT_EQ(with_receipt_csp("<html><p>x</p></html>"), csp + "<html><p>x</p></html>");
}

TEST(HtmlToPdf, WithoutABrowserTheHtmlIsOpenedInAPrivateFolder) {
  TempDir tmp;
  Opener opener;
  HtmlToPdfOptions options{tmp.path, {tmp.path / "no-such-browser"}, 5s, opener.fn()};
  fs::path opened = html_to_pdf("<p>Total 12.50</p>", options);
  ASSERT_EQ(opener.opened, std::vector<fs::path>{opened});
  EXPECT_EQ(opened.extension(), ".html");
  EXPECT_EQ(opened.filename().string().rfind("brenvik_receipt_", 0), 0u);
  EXPECT_EQ(testing::read_text(opened), with_receipt_csp("<p>Total 12.50</p>"));
  struct stat st {};
  ASSERT_EQ(::stat(opened.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(opened.parent_path().parent_path(), tmp.path);

  // Each call has a folder of its own, so two calls in one millisecond cannot meet.
  fs::path second = html_to_pdf("", options);
  EXPECT_NE(second.parent_path(), opened.parent_path());

  opener.failure = "no application";
  try {
    html_to_pdf("<p>x</p>", options);
    ADD_FAILURE() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to open HTML receipt: no application");
  }

  options.temp_root = tmp.path / "missing";
  try {
    html_to_pdf("<p>x</p>", options);
    ADD_FAILURE() << "expected a failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Failed to write HTML to temp file: No such file or directory");
  }
}

TEST(HtmlToPdf, BrowserThatFailsOrHangsFallsBackToTheHtml) {
  const std::pair<std::string, std::string> cases[] = {
      {"exits 1", "exit 1"},
      {"leaves no PDF", "exit 0"},
      {"never exits", "exec sleep 30"},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    TempDir tmp;
    Opener opener;
    HtmlToPdfOptions options{
        tmp.path, {tmp.path / "missing", fake_browser(tmp.path, body)}, 300ms, opener.fn()};
    auto start = std::chrono::steady_clock::now();
    fs::path opened = html_to_pdf("<p>x</p>", options);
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
  HtmlToPdfOptions options{tmp.path, {browser}, 5s, opener.fn()};
  fs::path opened = html_to_pdf("<p>x</p>", options);
  EXPECT_EQ(opened.extension(), ".pdf");
  EXPECT_TRUE(fs::exists(opened));
  fs::path html = opened;
  html.replace_extension(".html");
  EXPECT_FALSE(fs::exists(html));
  EXPECT_EQ(opener.opened, std::vector<fs::path>{opened});

  std::string args = testing::read_text(tmp.path / "args");
  std::string expected_tail = "--print-to-pdf=" + opened.string() + "\nfile://" + html.string() + "\n";
  EXPECT_EQ(args.rfind("--headless\n--disable-gpu\n--no-sandbox\n--run-all-compositor-stages-before-draw\n"
                       "--print-to-pdf-no-header\n",
                       0),
            0u)
      << args;
  EXPECT_TRUE(args.ends_with(expected_tail)) << args;
  EXPECT_NE(args.find("--user-data-dir=" + (opened.parent_path() / "browser-profile").string() + "\n"),
            std::string::npos);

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
  HtmlToPdfOptions options{tmp.path, {"/usr/bin/chromium"}, 60s, opener.fn()};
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
  double width = std::stod(info.substr(at + 10));
  EXPECT_NEAR(width, 80 / 25.4 * 72, 1.0) << info;  // 80 mm in points
  std::string text = run_tool("pdftotext '" + opened.string() + "' -");
  EXPECT_NE(text.find("Total 12.50"), std::string::npos) << text;
  EXPECT_EQ(text.find("SCRIPT RAN"), std::string::npos) << text;
}

TEST(HtmlToPdfCommand, AnswersThePathOrAText) {
  TempDir tmp;
  auto opener = std::make_shared<Opener>();
  PrinterCommandOptions options;
  options.pdf = HtmlToPdfOptions{tmp.path, {tmp.path / "none"}, 1s, opener->fn()};
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  register_printer_commands(table, options);
  auto answer = app->call(table, "html_to_pdf", {{"html", "<p>x</p>"}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(fs::path(answer.value.get<std::string>()), opener->opened.at(0));
  opener->failure = "nothing";
  answer = app->call(table, "html_to_pdf", {{"html", "<p>x</p>"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Failed to open HTML receipt: nothing");
  answer = app->call(table, "html_to_pdf", {{"html", 1}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value.get<std::string>().rfind("invalid args `html` for command `html_to_pdf`: ", 0), 0u);
}

}  // namespace
}  // namespace brenvik::printer_commands
