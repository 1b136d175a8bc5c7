#include "transform/lanes.h"

namespace {

bool processor_has_avx2() {
#if HAVE_AVX2_KERNELS
    // Called explicitly: the answer may be asked for before the run-time's own
    // initialisation of the processor model has run.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

}  // namespace

bool use_avx2_kernels() {
    static const bool chosen = processor_has_avx2();
    return chosen;
}
