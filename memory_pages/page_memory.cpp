#include "memory_pages/page_memory.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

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
// bytes; UNKNOWN when there is none.
std::uint64_t proc_kib_value(const char* path, const char* key) {
    std::ifstream file(path);
    std::string line;
    const std::size_t key_length = std::strlen(key);
    while (std::getline(file, line)) {
        if (line.compare(0, key_length, key) != 0) continue;
        const std::uint64_t kib = std::strtoull(line.c_str() + key_length, nullptr, 10);
        return kib * 1024;
    }
    return UNKNOWN;
}

// What the soft limit `resource` leaves beside `used` bytes; UNKNOWN without a limit.
std::uint64_t limit_left(int resource, std::uint64_t used) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UNKNOWN;
    const auto soft = static_cast<std::uint64_t>(limit.rlim_cur);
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
    available = smaller(available, limit_left(static_cast<int>(RLIMIT_AS),
                                              proc_kib_value("/proc/self/status", "VmSize:")));
    available = smaller(available, limit_left(static_cast<int>(RLIMIT_DATA),
                                              proc_kib_value("/proc/self/status", "VmData:")));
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
// aligned start some bytes on, the calloc pointer kept just before it.
void* allocate_page_memory(std::size_t bytes) {
    constexpr std::size_t slack = LARGE_PAGE_ALIGNMENT + sizeof(void*);
    if (bytes > std::numeric_limits<std::size_t>::max() - slack) return nullptr;
    void* const raw = std::calloc(bytes + slack, 1);
    if (raw == nullptr) return nullptr;
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
    const std::uintptr_t start =
        (first + LARGE_PAGE_ALIGNMENT - 1) / LARGE_PAGE_ALIGNMENT * LARGE_PAGE_ALIGNMENT;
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
