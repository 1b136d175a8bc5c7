#include <gtest/gtest.h>

#include <cfenv>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "console/arithmetic_check.h"
#include "console/messages.h"
#include "exact_math/exact_arithmetic.h"
#include "tests/test_support.h"

namespace {

// The processor's flush-to-zero and denormals-are-zero switches, where the test
// knows how to set them: MXCSR on x86, FPCR.FZ (both at once) on aarch64.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool HAVE_FLUSH_SWITCHES = true;
constexpr unsigned FLUSH_TO_ZERO = 0x8000;
constexpr unsigned DENORMALS_ARE_ZERO = 0x0040;
unsigned read_control() {
    return _mm_getcsr();
}
void write_control(unsigned value) {
    _mm_setcsr(value);
}
#elif defined(__aarch64__)
constexpr bool HAVE_FLUSH_SWITCHES = true;
constexpr unsigned FLUSH_TO_ZERO = 1u << 24;
constexpr unsigned DENORMALS_ARE_ZERO = 1u << 24;
unsigned read_control() {
    unsigned long value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return static_cast<unsigned>(value);
}
void write_control(unsigned value) {
    const unsigned long wide = value;
    asm volatile("msr fpcr, %0" : : "r"(wide));
}
#else
constexpr bool HAVE_FLUSH_SWITCHES = false;
constexpr unsigned FLUSH_TO_ZERO = 0;
constexpr unsigned DENORMALS_ARE_ZERO = 0;
unsigned read_control() {
    return 0;
}
void write_control(unsigned) {}
#endif

// Runs `body` with the rounding mode `rounding` and the control bits `set` added,
// and puts both back afterwards.
template <typename Body>
void with_environment(int rounding, unsigned set, Body body) {
    // The control register holds the rounding mode too (MXCSR, FPCR): it is read
    // after the mode is set, and put back before the mode is.
    const int saved_rounding = std::fegetround();
    ASSERT_EQ(std::fesetround(rounding), 0);
    const unsigned saved_control = read_control();
    write_control(saved_control | set);
    body();
    write_control(saved_control);
    std::fesetround(saved_rounding);
}

}  // namespace

// Every environment but the default one is seen by the check, and the programs'
// start stops on it with the message and exit status 1; the default one passes
// silently.
TEST(ArithmeticCheck, RefusesEveryEnvironmentButTheDefault) {
    struct Case {
        const char* name;
        int rounding;
        unsigned control;
        bool exact;
    };
    const Case cases[] = {
        {"to nearest", FE_TONEAREST, 0, true},
        {"upward", FE_UPWARD, 0, false},
        {"downward", FE_DOWNWARD, 0, false},
        {"towards zero", FE_TOWARDZERO, 0, false},
        {"flush to zero", FE_TONEAREST, FLUSH_TO_ZERO, false},
        {"denormals are zero", FE_TONEAREST, DENORMALS_ARE_ZERO, false},
        {"both, as -ffast-math start-up code sets them", FE_TONEAREST,
         FLUSH_TO_ZERO | DENORMALS_ARE_ZERO, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.control != 0 && !HAVE_FLUSH_SWITCHES) continue;
        bool exact = !c.exact;
        int status = -1;
        std::string printed;
        with_environment(c.rounding, c.control, [&] {
            exact = floating_point_environment_is_exact();
            printed = run_dialogue("", status, [] { require_exact_arithmetic(); });
        });
        EXPECT_EQ(exact, c.exact);
        EXPECT_EQ(status, c.exact ? -1 : 1);
        EXPECT_EQ(printed, c.exact ? "" : MESSAGE_INEXACT_ARITHMETIC);
    }
    EXPECT_TRUE(floating_point_environment_is_exact());
}

// The shipped programs start in the default environment: neither links start-up
// code that changes it (the check would stop them here, as it stops the
// fast_math_link_probe that the build links with -ffast-math).
TEST(ArithmeticCheck, ShippedProgramsPassTheirStartCheck) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    for (const char* program : {RIPPLEGEN_PATH, POWERSPEC_PATH}) {
        SCOPED_TRACE(program);
        const ProcessResult run = run_program(program, dir, "", "", {"--version"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output.find(MESSAGE_INEXACT_ARITHMETIC), std::string::npos);
    }
}
