/*
 * Checks how a picture URL becomes base64 text for printing, from local media files and over
 * HTTPS. The media tests build a small folder tree on disk and hand its root to load_print_image
 * through the options. The remote tests start a real loopback server with its own certificate,
 * whose path goes into the same options. A picture that cannot be had gives std::nullopt, and the
 * printer_load_image command turns that into a successful answer holding null.
 */
#include "brenvik/printer_commands/image_loader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "brenvik/ipc/command_table.h"
#include "brenvik/ipc/testing/fake_app.h"
#include "brenvik/printer_commands/printer_commands.h"
#include "brenvik/test_support/child_process.h"
#include "test_support.h"

namespace brenvik::printer_commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// Lengths 1, 2 and 3 cover both paddings and none. The bytes FB FF split into the six-bit values
// 62, 63 and 60, giving "+/8=", so the two symbols that differ in the URL-safe alphabet are both
// checked.
TEST(Base64, StandardAlphabetWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
      {"0123456789", "MDEyMzQ1Njc4OQ=="},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(ImageBytes(in.begin(), in.end())), out) << in;
}

class MediaFiles : public ::testing::Test {
 protected:
  // Lays out the good file, two links that lead out of the root, and files at the edges of the
  // size rule. secret.txt lies beside the root, not in it, so reading it through either link would
  // mean that the root had been left.
  void SetUp() override {
    root = tmp.path / "brenvik_media";
    testing::write_text(root / "images/ab/abcd.webp", "RIFFpicture");
    testing::write_text(tmp.path / "secret.txt", "outside the root");
    fs::create_directories(root / "images/link");
    fs::create_symlink(tmp.path / "secret.txt", root / "images/link/escape.webp");
    fs::create_directory_symlink(tmp.path, root / "images/up");
    testing::write_text(root / "images/empty.webp", "");
    // 2097152 bytes is the largest size that loads; the next file is one byte longer and must be
    // refused.
    testing::write_text(root / "images/max.webp", std::string(2097152, 'm'));
    testing::write_text(root / "images/over.webp", std::string(2097153, 'o'));
    // The root is asked for through a callback, which captures the fixture and so must not outlive
    // it.
    options.media_root = [this] { return std::optional<fs::path>(root); };
  }
  std::optional<std::string> load(const std::string& url) { return load_print_image(url, options); }

  TempDir tmp;
  fs::path root;
  ImageLoadOptions options;
};

TEST_F(MediaFiles, EveryMediaFormReadsTheCachedFile) {
  const std::string expected =
      base64_encode(ImageBytes{'R', 'I', 'F', 'F', 'p', 'i', 'c', 't', 'u', 'r', 'e'});
  // The custom scheme and both web forms of the media host lead to one file, and a query or
  // fragment is dropped before the path is looked up.
  for (std::string url :
       {"brenvik-media://localhost/images/ab/abcd.webp", "http://brenvik-media.localhost/images/ab/abcd.webp",
        "https://brenvik-media.localhost/images/ab/abcd.webp",
        "brenvik-media://localhost/images/ab/abcd.webp?v=2",
        "brenvik-media://localhost/images/ab/abcd.webp#frag"}) {
    EXPECT_EQ(load(url), expected) << url;
  }
  // Base64 writes 4 characters for every 3 bytes begun: 2097152 / 3 rounds up to 699051 groups,
  // and 699051 × 4 = 2796204.
  EXPECT_EQ(load("brenvik-media://localhost/images/max.webp")->size(), 2796204u);
}

TEST_F(MediaFiles, PathsThatCouldLeaveTheRootOrBreakTheLimitsAreNotRead) {
  // Some entries, such as "images/./ab/abcd.webp", would name the existing picture once tidied, so
  // they show that the spelling itself is refused. The explicit length 21 keeps the zero byte and
  // the "x" after the 19 characters of the path; without it the string would end at the zero and
  // name a file that loads.
  for (const std::string& rest : std::vector<std::string>{
           "images/../secret.txt", "images//ab/abcd.webp", "images/./ab/abcd.webp", "images/ab/abcd.webp/",
           "images\\ab\\abcd.webp", "..\\secret.txt", std::string("images/ab/abcd.webp\0x", 21),
           "images/link/escape.webp", "images/up/secret.txt", "images/empty.webp", "images/over.webp",
           "images/ab", "images/missing.webp", "", "?v=1"}) {
    EXPECT_EQ(load("brenvik-media://localhost/" + rest), std::nullopt) << rest;
    EXPECT_EQ(load("http://brenvik-media.localhost/" + rest), std::nullopt) << rest;
  }
  // The last URL differs from one that loads only in the capitals of its host, so that host is
  // compared with regard to case.
  for (std::string url : {"", "HTTPS://example.test/a.png", "http://127.0.0.1:9/a.png",
                          "file:///etc/hostname", "brenvik-media://LOCALHOST/images/ab/abcd.webp"}) {
    EXPECT_EQ(load(url), std::nullopt) << url;
  }
}

// A loopback HTTPS server with a certificate made for the test.
class HttpsServer {
 public:
  static bool available() { return fs::exists("/usr/bin/python3") && fs::exists("/usr/bin/openssl"); }

  // Every failure in here leaves base_ empty instead of throwing, so a test must check base()
  // before it uses the server.
  HttpsServer() {
    cert_ = (dir_.path / "cert.pem").string();
    std::string key = (dir_.path / "key.pem").string();
    std::string cmd =
        "/usr/bin/openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=localhost -addext "
        "subjectAltName=IP:127.0.0.1 -days 2 -keyout '" +
        key + "' -out '" + cert_ + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return;
    std::string port_file = (dir_.path / "port").string();
    server_ = brenvik::test_support::ChildProcess::spawn(
        {"/usr/bin/python3", PRINTER_TEST_DIR "/https_fixture.py", cert_, key, port_file});
    // The port is known only once the script has written it to the file, so this waits up to 400 ×
    // 25 ms = 10 seconds.
    for (int i = 0; i < 400 && !fs::exists(port_file); ++i) std::this_thread::sleep_for(25ms);
    if (fs::exists(port_file)) base_ = "https://127.0.0.1:" + testing::read_text(port_file);
  }
  const std::string& base() const { return base_; }
  const std::string& cert() const { return cert_; }

 private:
  // Members are destroyed in reverse order, so server_ goes before the folder holding its
  // certificate and key.
  TempDir dir_;
  std::string cert_, base_;
  std::optional<brenvik::test_support::ChildProcess> server_;
};

TEST(RemotePictures, HttpsOnlyWithinTheSizeLimit) {
  if (!HttpsServer::available()) GTEST_SKIP() << "python3 and openssl are needed for the HTTPS server";
  HttpsServer server;
  ASSERT_FALSE(server.base().empty());
  ImageLoadOptions options;
  options.ca_file = server.cert();
  // No media root is on offer, so these pictures can come only from the server.
  options.media_root = [] { return std::optional<fs::path>(); };

  EXPECT_EQ(load_print_image(server.base() + "/ten", options), "MDEyMzQ1Njc4OQ==");
  for (std::string path : {"/missing", "/big", "/empty", "/to-http"})
    EXPECT_EQ(load_print_image(server.base() + path, options), std::nullopt) << path;

  // Without the test's certificate the server is not trusted.
  ImageLoadOptions untrusted = options;
  untrusted.ca_file.reset();
  EXPECT_EQ(load_print_image(server.base() + "/ten", untrusted), std::nullopt);

  // The same options now go through the registered command, to show how it reports each outcome.
  auto app = ipc::testing::FakeApp::create();
  ipc::CommandTable table;
  PrinterCommandOptions command_options;
  command_options.images = options;
  register_printer_commands(table, command_options);
  auto answer = app->call(table, "printer_load_image", {{"url", server.base() + "/ten"}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, "MDEyMzQ1Njc4OQ==");
  // A picture that cannot be loaded is not a command error: the answer is ok with a null value.
  // Only bad arguments reject, as the next call shows by leaving out "url".
  answer = app->call(table, "printer_load_image", {{"url", server.base() + "/missing"}});
  ASSERT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  answer = app->call(table, "printer_load_image", {{"link", "x"}});
  EXPECT_FALSE(answer.ok);
  // rfind with position 0 matches only at the start, so the wording after the prefix is left open.
  EXPECT_EQ(answer.value.get<std::string>().rfind("invalid args `url` for command `printer_load_image`: ", 0),
            0u);
}

TEST(RemotePictures, ABundleGivenForOneOriginIsTrustedThereAlone) {
  if (!HttpsServer::available()) GTEST_SKIP() << "python3 and openssl are needed for the HTTPS server";
  HttpsServer server;
  ASSERT_FALSE(server.base().empty());
  // The last colon is the one before the port; the first belongs to "https:".
  const std::string port = server.base().substr(server.base().rfind(':') + 1);
  ImageLoadOptions options;
  options.ca_file = server.cert();
  options.media_root = [] { return std::optional<fs::path>(); };
  const std::pair<std::string, bool> cases[] = {
      {server.base(), true},
      {server.base() + "/other/path", true},  // an origin, not a path prefix
      {"https://127.0.0.1:1", false},          // another port
      {"https://localhost:" + port, false},    // the same server under another name
      {"http://127.0.0.1:" + port, false},     // another scheme
  };
  // The URL requested stays the same throughout and only ca_origin changes, so each result shows
  // whether the certificate was accepted for that origin.
  for (const auto& [origin, trusted] : cases) {
    options.ca_origin = origin;
    EXPECT_EQ(load_print_image(server.base() + "/ten", options).has_value(), trusted) << origin;
  }
}

}  // namespace
}  // namespace brenvik::printer_commands
