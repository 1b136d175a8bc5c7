#pragma once

// Memory for the big arrays (the image store's planes, the work area), sized at
// run time to the image in hand. A block is zeroed; one big enough for large
// pages to pay is aligned to LARGE_PAGE_ALIGNMENT, so that its owner can advise
// large pages over it (large_pages.h), and its zero pages are the system's own,
// so that it costs memory only where it is written.

#include <cstddef>
#include <cstdint>

// The bytes this process can still take without the machine running short:
// the smallest of the memory the system says is available (Linux: MemAvailable
// of /proc/meminfo; Windows: the available physical memory) and what the
// process's limits leave (Linux: RLIMIT_AS and RLIMIT_DATA less what the
// process holds; Windows: the available virtual address space). UINT64_MAX
// when nothing can be found out.
std::uint64_t memory_available_bytes();

// A zeroed block of `bytes` bytes, or nullptr when the memory cannot be had:
// from LARGE_PAGE_USED_BYTES_MIN up aligned to LARGE_PAGE_ALIGNMENT, touching
// no page of the block beyond its first; smaller ones (which no large page
// would pay for) aligned to SMALL_BLOCK_ALIGNMENT.
inline constexpr std::size_t SMALL_BLOCK_ALIGNMENT = 64;
void* allocate_page_memory(std::size_t bytes);

// Gives back a block of allocate_page_memory (nullptr: nothing).
void release_page_memory(void* block);
