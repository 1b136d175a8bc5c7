// literal_powerspec: powerspec with the literal transform, every operation of
// every stage in the order the algorithm gives (cos and sin of each angle kept
// for the length, see literal_fft.h). The whole-process baseline of
// compare_tools.sh: the same bits as powerspec for power-of-two sides, at the
// cost that the fast transform avoids.

#include "image_slots/pgm_file.h"
#include "powerspec/spectrum.h"
#include "tests/oracles/literal_fft.h"
#include "transform/transform.h"

int main() {
    char file[FILE_NAME_SIZE] = {};
    read_pgm_slot(0, file);
    load_work_from_slot(0);
    literal_fft_2d(FFT_FORWARD);
    power_spectrum_to_slot(1);
    write_pgm_slot(1, file);
    return 0;
}
