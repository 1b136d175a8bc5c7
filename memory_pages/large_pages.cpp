#include "memory_pages/large_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

void advise_large_pages(void* start, std::size_t bytes, std::size_t limit) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    std::size_t length = (bytes + LARGE_PAGE_BYTES - 1) / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
    if (length > limit) length = limit;
    // An error (no transparent huge pages in this kernel) leaves ordinary pages.
    static_cast<void>(madvise(start, length, MADV_HUGEPAGE));
#else
    static_cast<void>(start);
    static_cast<void>(bytes);
    static_cast<void>(limit);
#endif
}
