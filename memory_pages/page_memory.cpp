#include "memory_pages/page_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "memory_pages/large_pages.h"

#if defined(__linux__)
#include <sys/resource.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace {

constexpr std::uint64_t UNKNOWN = std::numeric_limits<std::uint64_t>::max();

#if defined(__linux__)
// The value in KiB of the line `key` ("MemAvailable:") of a /proc file, in
// bytes; UNKNOWN when there is none. Read with stdio, not iostreams, whose
// locale set-up would cost every run of the program its start-up time.
std::uint64_t proc_kib_value(const char* path, const char* key) {
    std::FILE* const file = std::fopen(path, "r");
    if (file == nullptr) return UNKNOWN;
    const std::size_t key_length = std::strlen(key);
    std::uint64_t bytes = UNKNOWN;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        if (std::strncmp(line, key, key_length) != 0) continue;
        bytes = std::strtoull(line + key_length, nullptr, 10) * 1024;
        break;
    }
    std::fclose(file);
    return bytes;
}

// What the soft limit `resource` leaves beside what the process holds (the
// line `used_key` of /proc/self/status, read only when there is a limit);
// UNKNOWN without a limit.
std::uint64_t limit_left(int resource, const char* used_key) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UNKNOWN;
    const auto soft = static_cast<std::uint64_t>(limit.rlim_cur);
    const std::uint64_t used = proc_kib_value("/proc/self/status", used_key);
    if (used == UNKNOWN) return soft;
    return soft > used ? soft - used : 0;
}
#endif

std::uint64_t smaller(std::uint64_t a, std::uint64_t b) {
    return a < b ? a : b;
}

}  // namespace

std::uint64_t memory_available_bytes() {
#if defined(__linux__)
    std::uint64_t available = proc_kib_value("/proc/meminfo", "MemAvailable:");
    available = smaller(available, limit_left(static_cast<int>(RLIMIT_AS), "VmSize:"));
    available = smaller(available, limit_left(static_cast<int>(RLIMIT_DATA), "VmData:"));
    return available;
#elif defined(_WIN32)
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) == 0) return UNKNOWN;
    return smaller(status.ullAvailPhys, status.ullAvailVirtual);
#else
    return UNKNOWN;
#endif
}

// The block as calloc gives it (whose fresh pages the system zeroes), the
// aligned start some bytes on, the calloc pointer kept just before it. A block
// too small for a large page to pay is aligned to a cache line only: it then
// comes from the heap, where it can reuse the pages of blocks given back
// before (a fresh mapping per block would cost page faults at every size).
void* allocate_page_memory(std::size_t bytes) {
    const std::size_t alignment =
        bytes >= LARGE_PAGE_USED_BYTES_MIN ? LARGE_PAGE_ALIGNMENT : SMALL_BLOCK_ALIGNMENT;
    const std::size_t slack = alignment + sizeof(void*);
    if (bytes > std::numeric_limits<std::size_t>::max() - slack) return nullptr;
    void* const raw = std::calloc(bytes + slack, 1);
    if (raw == nullptr) return nullptr;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    const std::uintptr_t start = (first + alignment - 1) / alignment * alignment;
    void* const block = reinterpret_cast<void*>(start);
    std::memcpy(static_cast<char*>(block) - sizeof(void*), &raw, sizeof raw);
    return block;
}

void release_page_memory(void* block) {
    if (block == nullptr) return;
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<char*>(block) - sizeof(void*), sizeof raw);
    std::free(raw);
}
