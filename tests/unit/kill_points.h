#pragma once

#include <algorithm>
#include <cstdlib>

namespace tidora::testing {

// How many instants a kill test kills its child at: TIDORA_KILL_POINTS for a
// longer run (TIDORA_KILL_POINTS=200), else 20, or underThreadSanitizer in
// the thread sanitizer build, where each point is slow and threads are not
// the subject.
inline int killPointCount([[maybe_unused]] int underThreadSanitizer) {
    const char* configured = std::getenv("TIDORA_KILL_POINTS");
    if (configured != nullptr) return std::max(1, std::atoi(configured));
#if defined(__SANITIZE_THREAD__)
    return underThreadSanitizer;
#else
    return 20;
#endif
}

}  // namespace tidora::testing
