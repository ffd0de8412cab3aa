// A periodic schedule on the runtime: ticks fall due at the start and at every whole multiple of
// the period after it; ticks missed while the work ran (or the process slept) are served one after
// the other without waiting. The work runs on the blocking pool. Internal to the media core.
#pragma once

#include <chrono>
#include <functional>

namespace brenvik::rt {
class Runtime;
}

namespace brenvik::media {

// `before_first` runs once on the blocking pool before the first tick's work.
void start_periodic(rt::Runtime& runtime, std::chrono::milliseconds period, std::function<void()> work,
                    std::function<void()> before_first = nullptr);

}  // namespace brenvik::media
