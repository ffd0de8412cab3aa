/*
 * Checks how a GPU render node is detected and which variables follow from the answer. The first
 * test gives has_render_node real directories built under the temp path; the second passes the
 * answer to rendering_variables as a plain flag, so neither depends on the GPU of the machine it
 * runs on.
 */
#include "brenvik/shell/gpu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brenvik::shell {
namespace {

TEST(RenderNode, OnlyARenderNodeCounts) {
  struct Case {
    std::vector<const char*> entries;
    bool expected;
  };
  const Case cases[] = {
      {{}, false},
      {{"card0", "by-path"}, false},  // a display-only device renders nothing for us
      {{"card0", "renderD128"}, true},
  };
  const auto root = std::filesystem::temp_directory_path() / ("brenvik-dri-" + std::to_string(::getpid()));
  int n = 0;
  for (const auto& c : cases) {
    // Every case gets a directory of its own, named 0, 1 and 2, so files of one case cannot count
    // for the next.
    const auto dir = root / std::to_string(n++);
    std::filesystem::create_directories(dir);
    for (const char* name : c.entries) std::ofstream(dir / name).put('x');
    EXPECT_EQ(has_render_node(dir), c.expected) << c.entries.size() << " entries";
  }
  std::filesystem::remove_all(root);
  // A missing directory must read as no render node, not throw.
  EXPECT_FALSE(has_render_node("/nonexistent/dri"));
}

TEST(RenderingVariables, EachStartGetsItsRenderer) {
  using Names = std::vector<std::string>;
  auto names = [](bool node, bool automation) {
    Names out;
    for (const auto& v : rendering_variables(node, automation)) out.push_back(std::string(v.name) + "=" + std::string(v.value));
    return out;
  };
  EXPECT_EQ(names(true, false), Names{});
  EXPECT_EQ(names(true, true), Names{});
  EXPECT_EQ(names(false, false), Names{"WEBKIT_DISABLE_DMABUF_RENDERER=1"});
  // An automation start keeps the compositor its screenshots need, painting on the CPU.
  EXPECT_EQ(names(false, true), Names{"WEBKIT_SKIA_ENABLE_CPU_RENDERING=1"});
}

}  // namespace
}  // namespace brenvik::shell
