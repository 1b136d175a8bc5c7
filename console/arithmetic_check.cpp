/*
 * Turns a failed exact_math environment test into the console's failure exit, keeping no state.
 */
#include "console/arithmetic_check.h"

#include "console/console.h"
#include "console/messages.h"
#include "exact_math/exact_arithmetic.h"

void require_exact_arithmetic() {
    if (!floating_point_environment_is_exact()) fail_with_message(MESSAGE_INEXACT_ARITHMETIC);
}
