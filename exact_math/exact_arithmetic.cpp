#include "exact_math/exact_arithmetic.h"

bool floating_point_environment_is_exact() {
    // Operands read through volatile, so that every operation below is done by
    // the running arithmetic and none is folded at compile time.
    static const volatile double one = 1.0;
    static const volatile double three_quarter_step = 0x1.8p-53;  // of the spacing 2^-52 above 1
    static const volatile double quarter_step = 0x1p-54;
    static const volatile double smallest_normal = 0x1p-1022;
    static const volatile double smallest_subnormal = 0x1p-1074;

    // To nearest, 1 + 3/4 step rounds up and 1 + 1/4 step down. Towards zero and
    // downwards the first stays at 1; upwards the second goes up.
    const bool to_nearest = one + three_quarter_step == 1.0 + 0x1p-52 && one + quarter_step == 1.0;
    // Half the smallest normal is subnormal: flush-to-zero makes it 0.
    const bool subnormal_results_kept = smallest_normal * 0.5 == 0x1p-1023;
    // A subnormal operand scaled into the normal range: denormals-are-zero reads
    // it as 0.
    const bool subnormal_operands_kept = smallest_subnormal * 0x1p52 == 0x1p-1022;
    return to_nearest && subnormal_results_kept && subnormal_operands_kept;
}
