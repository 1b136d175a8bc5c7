#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Independent computations of the spectrum image, to check powerspec against.
// Square arrays of side x side are in raster order: index y * side + x.

// Power of frequency (u, v) at index v * side + u, from the transformed work
// area: pow(re, 2.0) + pow(im, 2.0).
std::vector<double> work_area_power(int side);

// The same after the literal transform of the grey values `raster`.
std::vector<double> literal_power(int side, const std::vector<std::uint8_t>& raster);

// Power of frequency (u, v) at index v * side + u, by an exact long-double DFT,
// first along y, then along x.
std::vector<long double> direct_power(int side, const std::vector<std::uint8_t>& raster);

// Centres and scales a frequency-indexed power array into grey values before
// truncation: pixel (x, y) shows frequency (x - N/2, y - N/2) modulo N; the
// smallest power becomes 0, the largest 255, a flat spectrum all 0.
// Instantiated for double and long double.
template <typename Real>
std::vector<Real> centred_scaled(const std::vector<Real>& power, int side);

// The same on the logarithmic scale: log(1 + p) of every power, by the long
// double log1p, stretched from its smallest to its largest value.
std::vector<long double> centred_log_scaled(const std::vector<long double>& power, int side);

// Checks powerspec's output file `file` for the image `raster`: the header, then
// every pixel byte for byte against the literal arithmetic for power-of-two
// sides, and within 1e-7 of a grey level before truncation (against the exact
// DFT) for other sides.
void expect_spectrum_file(const std::string& file, int side,
                          const std::vector<std::uint8_t>& raster);
