// Whether the web engine has a GPU to render with. Without one, accelerated compositing and the
// DMA-BUF renderer run on a software GL driver, which costs start-up time and draws no faster than
// the CPU path.
//
// Any thread; reads the folder once per call. Nothing is kept.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace brenvik::shell {

// True when `dri` holds a DRM render node ("renderD<n>"), the device a GPU renderer opens.
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

struct EngineVariable {
  std::string_view name;
  std::string_view value;
};

// The engine's rendering variables a start sets (never over a value the user gave). With a GPU:
// none. Without one, a person's start draws on the CPU (no DMA-BUF renderer; the window asks for
// no acceleration). An automation start keeps the engine's compositor, which its screenshots need,
// but paints on the CPU: the engine's painting threads and its compositor sharing the software GL
// driver crash the web process now and then inside that driver.
std::vector<EngineVariable> rendering_variables(bool render_node, bool default_rendering);

}  // namespace brenvik::shell
