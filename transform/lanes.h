#pragma once

// The one vector vocabulary of the numeric code: four doubles side by side
// (GCC and Clang vector extensions), each lane rounded as the scalar operation
// would be. A scalar operand of +, -, * or / stands for four copies of itself.
//
// Values travel through memcpy into and out of memory, so no array needs more
// alignment than it declares and no pointer is reinterpreted as a vector.
// Helpers take and give vectors by reference, never by value, and are always
// inlined: the calling convention of a 32-byte vector differs between AVX and
// SSE2 code, and both are compiled from the same source.

#include <cstring>

#include "exact_math/exact_arithmetic.h"

inline constexpr int LANES = 4;

using Lanes = double __attribute__((vector_size(LANES * sizeof(double))));

// The four doubles that start at `from`, into `to`.
[[gnu::always_inline]] inline void load_lanes(Lanes& to, const double* from) {
    std::memcpy(&to, from, sizeof to);
}

// Writes the four lanes of `value` to to[0..3].
[[gnu::always_inline]] inline void store_lanes(double* to, const Lanes& value) {
    std::memcpy(to, &value, sizeof value);
}

// from[0..count-1] into the first `count` lanes of `to` (count <= LANES), the
// others zero.
[[gnu::always_inline]] inline void load_first_lanes(Lanes& to, const double* from, int count) {
    if (count == LANES) {
        load_lanes(to, from);
        return;
    }
    to = Lanes{};
    for (int lane = 0; lane < count; ++lane) to[lane] = from[lane];
}

// The first `count` lanes of `value` to to[0..count-1] (count <= LANES).
[[gnu::always_inline]] inline void store_first_lanes(double* to, const Lanes& value, int count) {
    if (count == LANES) {
        store_lanes(to, value);
        return;
    }
    for (int lane = 0; lane < count; ++lane) to[lane] = value[lane];
}

// Transposes the 4 x 4 block whose rows are a, b, c, d, in place. Moves values
// only.
[[gnu::always_inline]] inline void transpose_lanes(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
    const Lanes ab_even = __builtin_shufflevector(a, b, 0, 4, 2, 6);
    const Lanes ab_odd = __builtin_shufflevector(a, b, 1, 5, 3, 7);
    const Lanes cd_even = __builtin_shufflevector(c, d, 0, 4, 2, 6);
    const Lanes cd_odd = __builtin_shufflevector(c, d, 1, 5, 3, 7);
    a = __builtin_shufflevector(ab_even, cd_even, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab_odd, cd_odd, 0, 1, 4, 5);
    c = __builtin_shufflevector(ab_even, cd_even, 2, 3, 6, 7);
    d = __builtin_shufflevector(ab_odd, cd_odd, 2, 3, 6, 7);
}

// CPU dispatch. On x86-64 every kernel is compiled twice from one source: for
// the baseline instruction set (SSE2, two instructions per lane operation) and
// for AVX2 (one). Both give the same bits: the lanes are rounded one by one
// either way, and -ffp-contract=off keeps fused multiply-adds out of the AVX2
// code. Other targets, and builds with BASELINE_KERNELS, have the baseline
// variant only.
#if defined(__x86_64__) && !defined(BASELINE_KERNELS)
#define HAVE_AVX2_KERNELS 1
#else
#define HAVE_AVX2_KERNELS 0
#endif

// Whether this process runs the AVX2 variants: decided by one check of the
// processor the first time it is asked, the same answer ever after. Always false
// without HAVE_AVX2_KERNELS.
bool use_avx2_kernels();

// The two variants of a kernel body. The body is a lambda marked
// __attribute__((always_inline)), so that it is compiled into each variant for
// that variant's instruction set.
template <typename Body>
[[gnu::noinline]] void run_baseline_variant(const Body& body) {
    body();
}

#if HAVE_AVX2_KERNELS
template <typename Body>
[[gnu::noinline]] __attribute__((target("avx2"))) void run_avx2_variant(const Body& body) {
    body();
}
#endif

// Runs `body` in the variant this process uses (see use_avx2_kernels).
template <typename Body>
[[gnu::always_inline]] inline void run_kernel(const Body& body) {
#if HAVE_AVX2_KERNELS
    if (use_avx2_kernels()) {
        run_avx2_variant(body);
        return;
    }
#endif
    run_baseline_variant(body);
}
