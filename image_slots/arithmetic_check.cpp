/*
 * Lets a run continue only when the floating-point environment passes the exactness probe.
 */
#include "image_slots/arithmetic_check.h"

#include "exact_math/exact_arithmetic.h"
#include "image_slots/console.h"
#include "image_slots/messages.h"

void require_exact_arithmetic() {
    if (!floating_point_environment_is_exact()) fail_with_message(MESSAGE_INEXACT_ARITHMETIC);
}
