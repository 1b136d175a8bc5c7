#pragma once

// Large memory pages for the big arrays, where the operating system
// offers them: on Linux a region advised here is backed by 2 MiB pages (the
// kernel's transparent huge pages) when it is first touched, so that a large
// side takes a few hundred page faults fewer and the strided sweeps of the
// transform miss the address translation cache less. The advice changes no
// value and nothing depends on it being taken: where the OS has no such pages,
// or refuses, the arrays keep ordinary pages.

#include <cstddef>

inline constexpr std::size_t LARGE_PAGE_BYTES = std::size_t{2} << 20;

// The fewest bytes of a large page that must be used for it to pay: clearing a
// whole large page at its first touch costs about as much as the faults of 32
// ordinary pages of 4 KiB (measured on Linux, whole runs of powerspec at sides
// 128 to 512), so a large page of which less is used costs more than it saves.
inline constexpr std::size_t LARGE_PAGE_USED_BYTES_MIN = std::size_t{128} << 10;

// The alignment that lets every whole large page of an array be one: the large
// page on Linux, the ordinary page elsewhere (PE objects cannot align more).
#if defined(__linux__)
inline constexpr std::size_t LARGE_PAGE_ALIGNMENT = LARGE_PAGE_BYTES;
#else
inline constexpr std::size_t LARGE_PAGE_ALIGNMENT = 4096;
#endif

// Asks for large pages over [start, start + bytes), widened outwards to whole
// large pages but never beyond [start, start + limit); start must be aligned to
// LARGE_PAGE_ALIGNMENT and bytes <= limit. Prints nothing and never fails: a
// no-op where large pages are not offered.
void advise_large_pages(void* start, std::size_t bytes, std::size_t limit);
