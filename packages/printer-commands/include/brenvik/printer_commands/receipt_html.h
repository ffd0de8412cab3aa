// Receipt HTML made fit to hand to a browser: nothing in it may reach the network or lead elsewhere.
//
// The pages' HTML is rendered by a browser started without its sandbox, and shown with the desktop's
// default application when no PDF can be made, so the document is rewritten first: every `meta` and
// `link` element is renamed to an element that does nothing (no refresh, prefetch, prerender or style
// sheet from elsewhere), the document's own pictures (`img src`) are fetched here under the picture
// rules of `image_loader.h` and inlined as data: URLs, and a content security policy that allows no
// script and no picture but data: URLs goes in front. Pure functions; any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brenvik::printer_commands {

// A picture's bytes as base64 text, or nullopt when it cannot be had.
using PictureLoader = std::function<std::optional<std::string>(const std::string& url)>;

// Every `<meta` and `<link` tag (any case) renamed to `<inert-meta` and `<inert-link`.
std::string neutralise_receipt_html(std::string_view html);

// Each `img` whose `src` the loader answers, with that src as a data: URL of the picture's type (PNG,
// JPEG, GIF, WebP or SVG); other sources are left as they are (the policy refuses them). Each distinct
// URL is loaded once.
std::string inline_receipt_pictures(std::string_view html, const PictureLoader& load);

// The HTML with the content security policy in front (after a leading doctype, if any).
std::string with_receipt_csp(const std::string& html);

// All of the above, as the file handed to the browser (and to the fallback) holds it: UTF-8 with a
// byte order mark, since the document's own charset declaration is one of the renamed elements.
std::string prepare_receipt_html(const std::string& html, const PictureLoader& load);

}  // namespace brenvik::printer_commands
