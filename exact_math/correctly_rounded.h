#pragma once

// Correctly rounded elementary functions: each result is the double nearest to the exact
// mathematical value (ties to even), computed with IEEE double and integer arithmetic only, so
// every platform and compiler gives the same bits for every result that is a number or an
// infinity. A NaN result is a NaN everywhere, but its sign and payload may follow the processor's
// own rule for NaNs (x86, RISC-V and 32-bit x86 differ); the programs never produce one. No call
// of the platform's math library is involved.
//
// sin and cos take every double; NaN and infinite arguments give NaN.

// sin(x), correctly rounded; sin(-0.0) is -0.0.
double correctly_rounded_sin(double x);

// cos(x), correctly rounded.
double correctly_rounded_cos(double x);

// sine = sin(x) and cosine = cos(x), both correctly rounded, from one argument reduction.
void correctly_rounded_sin_cos(double x, double& sine, double& cosine);

// log(1 + x), correctly rounded, for every x >= -1: -infinity at -1, +infinity at +infinity,
// log1p(-0.0) is -0.0; NaN below -1 and for NaN.
double correctly_rounded_log1p(double x);

// sine and cosine of |x| < 2^10 by the small-argument phase alone, which decides nearly every call
// in that range: true and both correctly rounded when it decides both, false (the values left
// unspecified) when it does not or x lies outside its range. For tests of that phase.
bool small_argument_phase_sin_cos(double x, double& sine, double& cosine);

// The same values through the accurate phase alone, as when the fast phase cannot decide the
// rounding; slower. For tests of that phase.
void accurate_phase_sin_cos(double x, double& sine, double& cosine);
double accurate_phase_log1p(double x);
