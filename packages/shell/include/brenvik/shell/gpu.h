// Whether the web engine has a GPU to render with. Without one, accelerated compositing and the
// DMA-BUF renderer run on a software GL driver, which costs start-up time and draws no faster than
// the CPU path.
//
// Any thread; reads the folder once per call. Nothing is kept.
#pragma once

#include <filesystem>

namespace brenvik::shell {

// True when `dri` holds a DRM render node ("renderD<n>"), the device a GPU renderer opens.
bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace brenvik::shell
