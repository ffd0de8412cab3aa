// The Content-Security-Policy of a served page also travels inside the page, as a meta element at
// the top of its head, so that it holds even where the response header does not reach (a page saved
// or reloaded from the web view's cache). Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace brenvik::shell {

// The page with <meta http-equiv="Content-Security-Policy" content="policy"> at the top of its head,
// before anything it loads (after a leading charset declaration, which must stay near the start). A
// page that already carries such an element, or has no head, comes back unchanged.
std::string with_policy_meta(std::string_view html, std::string_view policy);

}  // namespace brenvik::shell
