#pragma once

// The check both programs make once at their start, before anything else: the
// output bytes need the default floating-point environment (rounding to nearest,
// subnormal numbers neither flushed to zero nor read as zero), which start-up
// code linked in or an inherited setting could have changed.

// Returns when the environment is the one the output bytes need; otherwise
// prints MESSAGE_INEXACT_ARITHMETIC and ends the run with exit status 1.
void require_exact_arithmetic();
