// Linked with -ffast-math (and compiled without it), as a build with fast-math in
// its linker flags would link a program: the compiler adds start-up code that
// sets flush-to-zero before main. Succeeds when the programs' start check sees
// that, so that a shipped program which passes the check (every test that runs
// one) links no such code.

#include <cstdio>

#include "exact_math/exact_arithmetic.h"

int main() {
    if (floating_point_environment_is_exact()) {
        std::puts("the start check missed the environment that -ffast-math start-up code sets");
        return 1;
    }
    return 0;
}
