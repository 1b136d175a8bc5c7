// ripplegen: writes the fixed 256 x 256 sinusoidal test grating as a PGM file
// under a name asked on the console.

#include "image_slots/pgm_file.h"
#include "ripplegen/grating.h"

int main() {
    char file[FILE_NAME_SIZE] = {};
    make_grating(0);
    write_pgm_slot(0, file);
    return 0;
}
