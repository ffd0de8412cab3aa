/*
 * Supplies the UpdateBuild of a normal build, with each default unchanged.
 */
#include "lib/update_build.h"

namespace brenvik::app {

const UpdateBuild& update_build() {
  static const UpdateBuild build{};
  return build;
}

}  // namespace brenvik::app
