// powerspec: reads a square PGM image and writes its centred power spectrum,
// scaled linearly to 0..255, as a PGM image of the same side. Both file names
// are asked on the console.

#include "image_slots/pgm_file.h"
#include "powerspec/spectrum.h"
#include "powerspec/transform.h"

int main() {
    char file[FILE_NAME_SIZE] = {};
    read_pgm_slot(0, file);
    load_work_from_slot(0);
    fft_2d(FFT_FORWARD);
    power_spectrum_to_slot(1);
    write_pgm_slot(1, file);
    return 0;
}
