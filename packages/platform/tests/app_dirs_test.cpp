/*
 * Checks where data_dir and cache_dir take their base from: the BRENVIK override first, then the
 * XDG variable, then HOME, and a throw when none is set. Each block holds its variables in an
 * EnvGuard, so the cases do not affect one another.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "brenvik/platform/app_dirs.h"

namespace {
// Sets variables for one scope, with nullptr meaning unset, and puts the former state back on
// destruction.
struct EnvGuard {
  explicit EnvGuard(std::initializer_list<std::pair<const char*, const char*>> vars) {
    for (auto [k, v] : vars) {
      const char* old = std::getenv(k);
      // The old value is copied because setenv may invalidate the pointer getenv returned.
      saved.push_back({k, old ? std::optional<std::string>(old) : std::nullopt});
      if (v) setenv(k, v, 1); else unsetenv(k);
    }
  }
  ~EnvGuard() {
    for (auto& [k, v] : saved) {
      if (v) setenv(k, v->c_str(), 1); else unsetenv(k);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};
}  // namespace

TEST(AppDirs, OverrideThenXdgThenHome) {
  using brenvik::platform::cache_dir;
  using brenvik::platform::data_dir;
  {
    // The override is used as it stands, without the com.brenvik.pos folder that the other bases
    // get.
    EnvGuard env{{"BRENVIK_DATA_DIR", "/t/data"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}};
    EXPECT_EQ(data_dir(), "/t/data");
  }
  {
    EnvGuard env{{"BRENVIK_DATA_DIR", nullptr}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}};
    EXPECT_EQ(data_dir(), "/x/com.brenvik.pos");
  }
  {
    // An empty XDG_CACHE_HOME must count as unset, or the result would not start at HOME.
    EnvGuard env{{"BRENVIK_CACHE_DIR", nullptr}, {"XDG_CACHE_HOME", ""}, {"HOME", "/h"}};
    EXPECT_EQ(cache_dir(), "/h/.cache/com.brenvik.pos");
  }
  {
    EnvGuard env{{"BRENVIK_CACHE_DIR", nullptr}, {"XDG_CACHE_HOME", nullptr}, {"HOME", nullptr}};
    EXPECT_THROW(cache_dir(), std::runtime_error);
  }
}
