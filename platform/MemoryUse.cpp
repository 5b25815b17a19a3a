#include "platform/MemoryUse.h"

#include <malloc.h>

namespace tarn {

void returnLargeBlocksOnFree()
{
    // A fixed threshold (setting it turns the adjustment off): blocks of
    // 256 KiB and more are mapped on their own.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}

void returnFreedMemory()
{
    malloc_trim(0);
}

} // namespace tarn
