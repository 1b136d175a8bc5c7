#include "file_output/disk_sync.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

// Nothing else belongs in this file: a test's own sync_to_disk replaces all of it.
bool sync_to_disk(int descriptor) {
#ifdef _WIN32
    return _commit(descriptor) == 0;
#else
    return fsync(descriptor) == 0;
#endif
}
