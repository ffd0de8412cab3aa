#include "brenvik/shell/gpu.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "brenvik/test_support/temp_dir.h"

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
  for (const auto& c : cases) {
    test_support::TempDir dir;
    for (const char* name : c.entries) std::ofstream(dir.path() / name).put('x');
    EXPECT_EQ(has_render_node(dir.path()), c.expected) << c.entries.size() << " entries";
  }
  EXPECT_FALSE(has_render_node("/nonexistent/dri"));
}

}  // namespace
}  // namespace brenvik::shell
