/*
 * Derives the tile steps from the overlap, fits as many whole tiles as the image holds, then
 * counts the pixels they miss.
 */
#include "powerspec/tiles.h"

#include <cmath>

int tile_step(int side, double overlap) {
    return static_cast<int>(std::round(static_cast<double>(side) * (1.0 - overlap)));
}

TileGrid tile_grid(int width, int height, int tile_width, int tile_height, double overlap) {
    TileGrid grid{};
    grid.width = tile_width;
    grid.height = tile_height;
    grid.step_x = tile_step(tile_width, overlap);
    grid.step_y = tile_step(tile_height, overlap);
    // Width 100, tiles of 32, step 16: 68 / 16 + 1 = 5 tiles, covering 96 columns.
    grid.across = (width - tile_width) / grid.step_x + 1;
    grid.down = (height - tile_height) / grid.step_y + 1;
    const std::int64_t covered_x = std::int64_t{grid.across - 1} * grid.step_x + tile_width;
    const std::int64_t covered_y = std::int64_t{grid.down - 1} * grid.step_y + tile_height;
    // With overlap >= 0 no step exceeds its tile's side, so the tiles join into one gapless
    // rectangle.
    grid.left_over = std::int64_t{width} * height - covered_x * covered_y;
    return grid;
}
