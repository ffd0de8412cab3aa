/*
 * Looks for a render node among the dri entries and picks the engine variables that suit the
 * answer.
 */
#include "brenvik/shell/gpu.h"

#include <system_error>

namespace brenvik::shell {

bool has_render_node(const std::filesystem::path& dri) {
  std::error_code ec;
  // A missing or unreadable directory ends the loop and counts as no node.
  for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

std::vector<EngineVariable> rendering_variables(bool render_node, bool default_rendering) {
  if (render_node) return {};
  if (default_rendering) return {{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}};
  return {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};
}

}  // namespace brenvik::shell
