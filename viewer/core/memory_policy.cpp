#include "viewer/core/memory_policy.h"

#include <malloc.h>

namespace ov::viewer {

namespace {

// A table of some 40,000 rows and more. Set explicitly, the threshold no longer rises with
// the blocks freed; smaller blocks stay with the arenas, which reuse them without a cost.
constexpr int kMapThreshold = 1024 * 1024;

}  // namespace

void useViewerAllocatorSettings() {
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
}

}  // namespace ov::viewer
