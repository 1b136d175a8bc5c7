#include "powerspec/windows.h"

#include <charconv>
#include <cstring>
#include <vector>

#include "console/messages.h"
#include "exact_math/correctly_rounded.h"
#include "transform/twiddle_angles.h"

namespace {

// w = 0.5 - 0.5 * cos(angle): the Hann taper of every window that has one.
double hann_of_angle(double angle) {
    return 0.5 - 0.5 * correctly_rounded_cos(angle);
}

// The angle of point n of the Tukey window of `taper` = alpha * N points: the
// Hann window of `taper` points, its first half over the first taper / 2
// points, its second half over the last taper / 2 (at m = (n - N) + taper);
// false for a point between, whose value is 1. With alpha = 1, taper = N and
// m = n exactly: every value is hann's.
bool tukey_angle(int n, int length, double taper, double& angle) {
    if (2.0 * static_cast<double>(n) < taper) {
        angle = tukey_window_angle(static_cast<double>(n), taper);
        return true;
    }
    if (2.0 * static_cast<double>(length - n) < taper) {
        angle = tukey_window_angle(static_cast<double>(n - length) + taper, taper);
        return true;
    }
    return false;
}

// A decimal in (0, 1]: digits with at most one point, read to the nearest double.
bool read_tukey_alpha(const char* text, double& alpha) {
    const std::size_t length = std::strlen(text);
    if (length == 0) return false;
    int points = 0;
    int digits = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == '.') {
            ++points;
        } else if (text[i] >= '0' && text[i] <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    if (points > 1 || digits == 0) return false;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text, text + length, value, std::chars_format::fixed);
    if (error != std::errc{} || end != text + length) return false;
    if (!(value > 0.0 && value <= 1.0)) return false;
    alpha = value;
    return true;
}

}  // namespace

std::string window_choice_name(const WindowChoice& choice) {
    switch (choice.kind) {
        case SpectrumWindow::hann:
            return "hann";
        case SpectrumWindow::hamming:
            return "hamming";
        case SpectrumWindow::blackman:
            return "blackman";
        case SpectrumWindow::tukey: {
            char alpha[32];
            const auto result = std::to_chars(alpha, alpha + sizeof alpha, choice.tukey_alpha);
            return "tukey:" + std::string(alpha, result.ptr);
        }
        case SpectrumWindow::none:
            break;
    }
    return "none";
}

void fill_window(const WindowChoice& choice, int length, double* window) {
    fill_window_part(choice, length, 0, length, window);
}

void fill_window_part(const WindowChoice& choice, int length, int first, int end, double* window) {
    // An axis of one point has no edges to taper, and a formula's 0 there would
    // blank the whole image.
    if (length == 1 || choice.kind == SpectrumWindow::none) {
        for (int n = first; n < end; ++n) window[n] = 1.0;
        return;
    }
    switch (choice.kind) {
        case SpectrumWindow::hann:
            for (int n = first; n < end; ++n)
                window[n] = hann_of_angle(hann_window_angle(n, length));
            return;
        case SpectrumWindow::hamming:
            for (int n = first; n < end; ++n) {
                window[n] = 0.54 - 0.46 * correctly_rounded_cos(hann_window_angle(n, length));
            }
            return;
        case SpectrumWindow::blackman:
            for (int n = first; n < end; ++n) {
                const double angle = hann_window_angle(n, length);
                // 2.0 * angle is exact: the angle of 2a without a rounding of its own.
                window[n] = (0.42 - 0.5 * correctly_rounded_cos(angle)) +
                            0.08 * correctly_rounded_cos(2.0 * angle);
            }
            return;
        case SpectrumWindow::tukey: {
            const double taper = choice.tukey_alpha * static_cast<double>(length);
            for (int n = first; n < end; ++n) {
                double angle = 0.0;
                window[n] = tukey_angle(n, length, taper, angle) ? hann_of_angle(angle) : 1.0;
            }
            return;
        }
        case SpectrumWindow::none:
            return;
    }
}

std::vector<double> window_cos_angles(const WindowChoice& choice, int length) {
    std::vector<double> angles;
    if (length == 1) return angles;
    const double taper = choice.tukey_alpha * static_cast<double>(length);
    for (int n = 0; n < length; ++n) {
        double angle = 0.0;
        switch (choice.kind) {
            case SpectrumWindow::hann:
            case SpectrumWindow::hamming:
                angles.push_back(hann_window_angle(n, length));
                break;
            case SpectrumWindow::blackman:
                angles.push_back(hann_window_angle(n, length));
                angles.push_back(2.0 * hann_window_angle(n, length));
                break;
            case SpectrumWindow::tukey:
                if (tukey_angle(n, length, taper, angle)) angles.push_back(angle);
                break;
            case SpectrumWindow::none:
                break;
        }
    }
    return angles;
}

const char* parse_window_choice(const char* text, WindowChoice& choice) {
    static constexpr struct {
        const char* name;
        SpectrumWindow kind;
    } NAMES[] = {{"none", SpectrumWindow::none},
                 {"hann", SpectrumWindow::hann},
                 {"hamming", SpectrumWindow::hamming},
                 {"blackman", SpectrumWindow::blackman}};
    if (text == nullptr) return MESSAGE_UNKNOWN_WINDOW;
    for (const auto& entry : NAMES) {
        if (std::strcmp(text, entry.name) == 0) {
            choice = WindowChoice{entry.kind, 1.0};
            return nullptr;
        }
    }
    constexpr char TUKEY[] = "tukey:";
    if (std::strcmp(text, "tukey") == 0) return MESSAGE_BAD_TUKEY_ALPHA;
    if (std::strncmp(text, TUKEY, sizeof TUKEY - 1) == 0) {
        double alpha = 0.0;
        if (!read_tukey_alpha(text + sizeof TUKEY - 1, alpha)) return MESSAGE_BAD_TUKEY_ALPHA;
        choice = WindowChoice{SpectrumWindow::tukey, alpha};
        return nullptr;
    }
    return MESSAGE_UNKNOWN_WINDOW;
}
