#pragma once

#include <string>
#include <vector>

// The windows of the load: separable and periodic, one factor per axis, each
// value by its formula in the order written in docs/numeric_rules.md (windows),
// with the project's correctly rounded cos.

// The window's kind; tukey takes its parameter from WindowChoice.
enum class SpectrumWindow { none, hann, hamming, blackman, tukey };

// A window as the command line names it.
struct WindowChoice {
    SpectrumWindow kind = SpectrumWindow::none;
    double tukey_alpha = 1.0;  // in (0, 1]: the tapered fraction of each axis
};

// Fills window[0 .. length-1] with the window of an axis of `length` points,
// length >= 1. An axis of one point is not tapered (1); without a window every
// value is 1.
void fill_window(const WindowChoice& choice, int length, double* window);

// The same for the points first .. end-1 alone: each value depends on its n and
// the length only, so parts may be filled by different threads.
void fill_window_part(const WindowChoice& choice, int length, int first, int end, double* window);

// The angles whose correctly rounded cos fill_window takes for an axis of
// `length` points, in the order it takes them (for the proof of cos).
std::vector<double> window_cos_angles(const WindowChoice& choice, int length);

// The window as --window names it: "hann", ..., "tukey:ALPHA" (ALPHA the
// shortest decimal of the double), "none".
std::string window_choice_name(const WindowChoice& choice);

// Reads "hann", "hamming", "blackman", "tukey:ALPHA" (ALPHA a decimal in (0, 1])
// or "none" into `choice`. Returns nullptr, or the message that refuses the text.
const char* parse_window_choice(const char* text, WindowChoice& choice);
