#pragma once

// The premise of every numeric unit: the output bytes follow from IEEE 754 double arithmetic with
// every operation rounded to double at once. A build that breaks it is refused here rather than
// producing other bytes.
//
// Contraction of a * b + c into one fused multiply-add would break it too; no macro tells whether
// it is on, so it cannot be checked here. The build sets -ffp-contract=off for every target, and
// the unit tests of every build check both at run time.

#include <cfloat>
#include <limits>

static_assert(std::numeric_limits<double>::is_iec559,
              "the output bytes need IEEE 754 double arithmetic");
static_assert(std::numeric_limits<double>::digits == 53,
              "the output bytes need doubles with a 53-bit significand");
static_assert(FLT_EVAL_METHOD == 0,
              "the output bytes need every operation rounded to its own type "
              "(FLT_EVAL_METHOD 0), not wider intermediates such as x87 registers");

#if defined(__FAST_MATH__)
#error "the output bytes need strict IEEE arithmetic: build without -ffast-math"
#endif
