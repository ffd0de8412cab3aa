// The web application's files, packed into the executable at build time.
#pragma once

#include "brenvik/shell/assets.h"

namespace brenvik::app {
const shell::AssetIndex& embedded_assets();
}
