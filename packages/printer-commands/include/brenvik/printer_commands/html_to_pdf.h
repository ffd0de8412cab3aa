// Receipt HTML to PDF: the HTML is written to a private temporary folder (mode 0700, one per call), an
// installed Chromium-family browser prints it to PDF without a window and without header or footer,
// and the PDF is opened with the desktop's default application. Without a usable browser the HTML file
// itself is opened instead.
//
// What is written is the page made inert by `prepare_receipt_html` (receipt_html.h): its pictures
// fetched here and inlined, nothing in it that leads elsewhere, no script; the fallback opens that
// same page, never the HTML as received. The browser is also told that no host can be reached. It is
// started without a shell, in a process group of its own, and killed with its children when it
// outlives the time limit. Blocking: call it off the task workers.
// The files are left in place for the application that shows them (the HTML only when it is shown).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "brenvik/printer_commands/receipt_html.h"

namespace brenvik::printer_commands {

struct HtmlToPdfOptions {
  std::filesystem::path temp_root;              // empty: $TMPDIR, else /tmp
  std::vector<std::filesystem::path> browsers;  // empty: the standard install paths
  std::chrono::milliseconds time_limit{60000};
  // Opens a file with its default application; the error text on failure. Empty: the desktop's.
  std::function<std::optional<std::string>(const std::filesystem::path&)> open_file;
  // The document's pictures, under the rules of printer_load_image. Empty: `load_print_image` with
  // its defaults.
  PictureLoader load_picture;
};

// The browsers tried, in order: chromium, then google-chrome and microsoft-edge where installed.
std::vector<std::filesystem::path> default_browser_paths();

// The path of the file opened (the PDF, or the HTML in the fallback); throws std::runtime_error with
// "Failed to write HTML to temp file: ...", "Failed to open PDF: ..." or "Failed to open HTML receipt: ...".
std::string html_to_pdf(const std::string& html, const HtmlToPdfOptions& options = {});

}  // namespace brenvik::printer_commands
