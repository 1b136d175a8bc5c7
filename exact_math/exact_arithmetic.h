#pragma once

// The premise of every numeric unit: the output bytes follow from IEEE 754 double arithmetic with
// every operation rounded to double at once. A build that breaks it is refused here rather than
// producing other bytes.
//
// Contraction of a * b + c into one fused multiply-add would break it too; no macro tells whether
// it is on, so it cannot be checked here. The build sets -ffp-contract=off for every target and
// refuses fast-math flags at configure time, and the unit tests of every build check both at run
// time. What the compiler cannot see, the floating-point environment of the running process, is
// checked at run time (floating_point_environment_is_exact).

#include <cfloat>
#include <limits>

static_assert(std::numeric_limits<double>::is_iec559,
              "the output bytes need IEEE 754 double arithmetic");
static_assert(std::numeric_limits<double>::digits == 53,
              "the output bytes need doubles with a 53-bit significand");
static_assert(FLT_EVAL_METHOD == 0,
              "the output bytes need every operation rounded to its own type "
              "(FLT_EVAL_METHOD 0), not wider intermediates such as x87 registers; "
              "on 32-bit x86 build with -msse2 -mfpmath=sse");

#if defined(__FAST_MATH__)
#error "the output bytes need strict IEEE arithmetic: build without -ffast-math"
#endif

// Whether the running process computes as the output bytes need: rounding to
// nearest (ties to even), subnormal results kept rather than flushed to zero,
// and subnormal operands taken as they are rather than as zero. Asks the
// arithmetic itself, so it sees what any start-up code or caller has set (such as
// the flush-to-zero start-up code that linking with -ffast-math adds). No side
// effects.
bool floating_point_environment_is_exact();
