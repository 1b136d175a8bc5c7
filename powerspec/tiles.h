#pragma once

// The tiles of a Welch estimate: S x T regions of an image, wholly inside it,
// from the top-left corner in raster order, a step of round(S (1 - F)) across
// and round(T (1 - F)) down for the overlap F.

#include <cstdint>

// The smallest side of a tile.
inline constexpr int TILE_SIDE_MIN = 8;
// The largest overlap.
inline constexpr double TILE_OVERLAP_MAX = 0.75;
inline constexpr double TILE_OVERLAP_DEFAULT = 0.5;

// The tiles of a width x height image.
struct TileGrid {
    int width;   // S
    int height;  // T
    int step_x;
    int step_y;
    int across;  // tiles in a row of tiles
    int down;    // rows of tiles
    // Pixels of the image inside no tile.
    std::int64_t left_over;
};

// The step of tiles of `side` with overlap `overlap` (0 .. TILE_OVERLAP_MAX):
// round(side * (1 - overlap)), halves away from zero; at least 2 for
// side >= TILE_SIDE_MIN.
int tile_step(int side, double overlap);

// The grid of tile_width x tile_height tiles (each at most the image's side)
// over a width x height image.
TileGrid tile_grid(int width, int height, int tile_width, int tile_height, double overlap);

// The top-left corner of tile `index` (0 .. across * down - 1, raster order).
inline int tile_x0(const TileGrid& grid, int index) {
    return (index % grid.across) * grid.step_x;
}
inline int tile_y0(const TileGrid& grid, int index) {
    return (index / grid.across) * grid.step_y;
}
