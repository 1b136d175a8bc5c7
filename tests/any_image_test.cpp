// Every image as it comes (--any-image): the reading table of formats and
// faults, the long sides against the long-double DFT and the literal radix-2
// transform, the memory refusal and the standard streams.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/messages.h"
#include "image_slots/image_slots.h"
#include "image_slots/pgm_file.h"
#include "parallel/parallel.h"
#include "tests/oracles/literal_fft.h"
#include "tests/oracles/transform_support.h"
#include "tests/test_support.h"
#include "tests/work_area_access.h"
#include "transform/transform.h"

namespace {

PgmReading any_image_reading() {
    PgmReading reading;
    reading.any_image = true;
    return reading;
}

std::string echo_then(int width, int height, int max_gray, const char* message) {
    return echo_lines(width, height, max_gray) + message;
}

// The samples of slot 0 in raster order.
std::vector<int> slot_raster() {
    std::vector<int> raster;
    for (int y = 0; y < slot_height[0]; ++y) {
        for (int x = 0; x < slot_width[0]; ++x) raster.push_back(slot_sample(0, x, y));
    }
    return raster;
}

}  // namespace

// Files that netpbm's tools write or read, each with the samples it holds.
TEST(AnyImageReader, ReadsEveryFormatAsNetpbmDoes) {
    struct Case {
        const char* what;
        std::string bytes;
        int width;
        int height;
        int max_gray;
        std::vector<int> samples;
    };
    const Case cases[] = {
        {"P5 maxval 1", std::string("P5\n3 1\n1\n\x01\x00\x01", 12), 3, 1, 1, {1, 0, 1}},
        {"P5 maxval 255 on one line", "P5 2 2 255\nabcd", 2, 2, 255, {97, 98, 99, 100}},
        {"P5 maxval 256, most significant byte first",
         std::string("P5 2 1 256\n\x01\x00\x00\x02", 15),
         2,
         1,
         256,
         {256, 2}},
        {"P5 maxval 4095", std::string("P5 1 2 4095 \x0f\xff\x00\x10", 16), 1, 2, 4095, {4095, 16}},
        {"P5 maxval 65535",
         std::string("P5\n2 1\n65535\n\xff\xff\xff\xfe", 17),
         2,
         1,
         65535,
         {65535, 65534}},
        {"P5 comments anywhere in the header",
         "P5#a\n 2#b\n#c\n1 # d\n255\nxy",
         2,
         1,
         255,
         {120, 121}},
        {"P5 CR LF line ends", "P5\r\n2 1\r\n255\rxy", 2, 1, 255, {120, 121}},
        {"P2 maxval 255", "P2\n2 2\n255\n0 255\n7 8\n", 2, 2, 255, {0, 255, 7, 8}},
        {"P2 comments between the values",
         "P2 3 1 65535 # c\n1 #x\n 65535\t2",
         3,
         1,
         65535,
         {1, 65535, 2}},
        {"P2 maxval 1", "P2 2 1 1\n1\n0\n", 2, 1, 1, {1, 0}},
    };
    const std::string dir = test_directory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/in.pgm";
        write_file(path, c.bytes);
        int status = 0;
        const std::string printed =
            run_dialogue("", status, [&] { read_pgm_slot(0, path.c_str(), any_image_reading()); });
        EXPECT_EQ(status, -1) << printed;
        EXPECT_EQ(printed, echo_then(c.width, c.height, c.max_gray, MESSAGE_READ_DONE));
        EXPECT_EQ(slot_width[0], c.width);
        EXPECT_EQ(slot_height[0], c.height);
        EXPECT_EQ(slot_is_wide(0), c.max_gray > 255);
        EXPECT_EQ(slot_raster(), c.samples);
    }
}

// Rasters whose rows or columns lie at a power-of-two distance move between file
// and store through padded rows and columns: every sample arrives where it
// belongs and goes back out in the same place. Rows of 2048 bytes (bytes and
// two-byte samples), a column of more than 2048 rows, and a shape of neither;
// large enough to be turned on threads, in runs of columns that do not fill the
// last run and bands that do not fill the last band.
TEST(AnyImageReader, RasterGoesInAndOutSampleForSample) {
    // Four threads for the raster turns (large rasters are turned on threads).
    const DefaultThreadsAfter restore;
    set_thread_count(4);
    struct Shape {
        int width;
        int height;
        int max_gray;
    };
    const Shape shapes[] = {{2048, 40, 255},  {1024, 37, 65535}, {3, 2100, 255},
                            {2, 2049, 4095},  {300, 21, 200},    {1000, 401, 255},
                            {4096, 41, 4000}, {601, 300, 65535}};
    std::mt19937 random(28);
    const std::string dir = test_directory();
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(::testing::Message() << shape.width << " x " << shape.height);
        std::uniform_int_distribution<int> sample(0, shape.max_gray);
        std::vector<int> samples(static_cast<std::size_t>(shape.width) *
                                 static_cast<std::size_t>(shape.height));
        std::string raster;
        for (int& value : samples) {
            value = sample(random);
            if (shape.max_gray > 255) raster.push_back(static_cast<char>(value >> 8));
            raster.push_back(static_cast<char>(value & 0xFF));
        }
        const std::string header = "P5 " + std::to_string(shape.width) + " " +
                                   std::to_string(shape.height) + " " +
                                   std::to_string(shape.max_gray) + "\n";
        write_file(dir + "/in.pgm", header + raster);
        int status = 0;
        run_dialogue("", status,
                     [&] { read_pgm_slot(0, (dir + "/in.pgm").c_str(), any_image_reading()); });
        ASSERT_EQ(status, -1);
        EXPECT_EQ(slot_raster(), samples);
        run_dialogue("", status, [&] { write_pgm_slot(0, (dir + "/out.pgm").c_str()); });
        ASSERT_EQ(status, -1);
        const std::string written = read_file(dir + "/out.pgm");
        ASSERT_GE(written.size(), raster.size());
        // The header says 255 or 65535; the raster holds the same samples.
        EXPECT_EQ(written.substr(written.size() - raster.size()), raster);
    }
}

// Every bad file ends the read with its message and status 1.
TEST(AnyImageReader, RefusesBadInputWithItsMessage) {
    // Four threads for the raster turns (large rasters are turned on threads).
    const DefaultThreadsAfter restore;
    set_thread_count(4);
    struct Case {
        const char* what;
        std::string bytes;
        std::string printed;
    };
    const Case cases[] = {
        {"P6", "P6 1 1 255\nabc", MESSAGE_NOT_PGM},
        {"empty", "", MESSAGE_NOT_PGM},
        {"maxval 0", "P5 1 1 0\nx", echo_then(1, 1, 0, MESSAGE_MAX_GRAY_OUT_OF_RANGE)},
        {"maxval 65536", "P5 1 1 65536\nxx", MESSAGE_MAX_GRAY_OUT_OF_RANGE},
        {"width 0", "P5 0 1 255\n", echo_then(0, 1, 255, MESSAGE_SIZE_OUT_OF_RANGE)},
        {"height 65536", "P5 1 65536 255\n", MESSAGE_SIZE_OUT_OF_RANGE},
        {"endless digits stop at once", "P5 1 " + std::string(5000, '9'),
         MESSAGE_SIZE_OUT_OF_RANGE},
        {"header ends", "P5 2 2", MESSAGE_HEADER_CUT},
        {"letter in the header", "P5 2 x 255\n", MESSAGE_HEADER_BROKEN},
        {"no blank after the maximum", "P5 1 1 255x", MESSAGE_HEADER_BROKEN},
        {"sample above maxval, bytes", "P5 2 1 100\n\x01\x65",
         echo_then(2, 1, 100, MESSAGE_SAMPLE_ABOVE_MAX)},
        {"sample above maxval, two bytes", std::string("P5 1 1 1000\n\x03\xe9", 14),
         echo_then(1, 1, 1000, MESSAGE_SAMPLE_ABOVE_MAX)},
        // Tall rasters go through several bands of rows and several turns a band: the
        // sample or the end in the last of them.
        {"sample above maxval in the last row of a tall image",
         "P5 3 20000 100\n" + std::string(3 * 20000 - 1, '\x01') + "\x65",
         echo_then(3, 20000, 100, MESSAGE_SAMPLE_ABOVE_MAX)},
        {"two-byte sample above maxval in the last row of a tall image",
         "P5 1 9000 1000\n" + std::string(2 * 8999, '\x01') + "\x03\xe9",
         echo_then(1, 9000, 1000, MESSAGE_SAMPLE_ABOVE_MAX)},
        {"sample above maxval in the last band of a raster turned on threads",
         "P5 1000 401 100\n" + std::string(1000 * 401 - 1, '\x01') + "\x65",
         echo_then(1000, 401, 100, MESSAGE_SAMPLE_ABOVE_MAX)},
        {"raster turned on threads cut in its last band",
         "P5 1000 401 255\n" + std::string(1000 * 401 - 7, 'x'),
         echo_then(1000, 401, 255, MESSAGE_RASTER_CUT)},
        {"tall raster cut in its last band", "P5 4 20000 255\n" + std::string(4 * 20000 - 5, 'x'),
         echo_then(4, 20000, 255, MESSAGE_RASTER_CUT)},
        {"two-byte raster cut in a sample", std::string("P5 2 1 65535\n\x01\x02\x03", 16),
         echo_then(2, 1, 65535, MESSAGE_RASTER_CUT)},
        {"file shorter than its header says", "P5 65535 65535 65535\n\x01",
         echo_then(65535, 65535, 65535, MESSAGE_RASTER_CUT)},
        {"P2 non-number", "P2 2 1 9\n1 a", echo_then(2, 1, 9, MESSAGE_PLAIN_NOT_NUMBER)},
        {"P2 value above maxval", "P2 2 1 9\n1 10", echo_then(2, 1, 9, MESSAGE_SAMPLE_ABOVE_MAX)},
        {"P2 too few values", "P2 2 2 9\n1 2 3 ", echo_then(2, 2, 9, MESSAGE_RASTER_CUT)},
        {"P2 value glued to a letter", "P2 2 1 9\n1 2x",
         echo_then(2, 1, 9, MESSAGE_PLAIN_NOT_NUMBER)},
    };
    const std::string dir = test_directory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir + "/bad.pgm";
        write_file(path, c.bytes);
        const std::string printed =
            run_failing_dialogue("", [&] { read_pgm_slot(0, path.c_str(), any_image_reading()); });
        EXPECT_EQ(printed, c.printed);
    }
}

// Long sides: a few pixels near 65535 (so that the DFT by its definition costs
// a few terms a frequency) against the long-double DFT at sampled frequencies;
// powers of two along an axis come from radix-2, the others from any-length.
TEST(AnyImageTransform, LongSidesMatchTheExactDft) {
    struct Shape {
        int width;
        int height;
    };
    const Shape shapes[] = {{2048, 1536}, {1, 65535}, {65535, 1}, {3000, 7}, {4096, 2}};
    std::mt19937 random(25);
    for (const Shape& s : shapes) {
        SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height);
        ASSERT_TRUE(set_work_shape(s.width, s.height));
        for (int x = 0; x < s.width; ++x) {
            for (int y = 0; y < s.height; ++y) work_re_at(x, y) = work_im_at(x, y) = 0.0;
        }
        struct Pixel {
            int x;
            int y;
            double value;
        };
        std::vector<Pixel> pixels;
        for (int k = 0; k < 5; ++k) {
            const Pixel p{static_cast<int>(random() % static_cast<unsigned>(s.width)),
                          static_cast<int>(random() % static_cast<unsigned>(s.height)),
                          static_cast<double>(65535 - static_cast<int>(random() % 16))};
            work_re_at(p.x, p.y) += p.value;
            pixels.push_back(p);
        }
        fft_2d(FFT_FORWARD);
        long double largest = 0.0L;
        for (const Pixel& p : pixels) largest += p.value;
        long double worst = 0.0L;
        for (int sample = 0; sample < 400; ++sample) {
            const int u =
                sample == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(s.width));
            const int v =
                sample == 0 ? 0 : static_cast<int>(random() % static_cast<unsigned>(s.height));
            Exact expected = 0.0L;
            for (const Pixel& p : pixels) {
                const long double turn =
                    static_cast<long double>((static_cast<std::int64_t>(u) * p.x) % s.width) /
                        s.width +
                    static_cast<long double>((static_cast<std::int64_t>(v) * p.y) % s.height) /
                        s.height;
                const long double angle = -2.0L * 3.14159265358979323846264338327950288L * turn;
                expected += static_cast<long double>(p.value) * std::polar(1.0L, angle);
            }
            const Exact actual(work_re_at(u, v), work_im_at(u, v));
            worst = std::max(worst, std::abs(actual - expected));
        }
        EXPECT_LE(static_cast<double>(worst / largest), 1e-11);
    }
}

// Powers of two above 2048 along each axis: the bits of the literal radix-2
// transcription.
TEST(AnyImageTransform, LongPowersOfTwoAreTheLiteralBits) {
    struct Shape {
        int width;
        int height;
    };
    std::mt19937 random(4096);
    std::uniform_real_distribution<double> value(0.0, 65535.0);
    for (const Shape& s : {Shape{4096, 4}, Shape{4, 8192}}) {
        SCOPED_TRACE(::testing::Message() << s.width << " x " << s.height);
        ASSERT_TRUE(set_work_shape(s.width, s.height));
        std::vector<double> input;
        for (int k = 0; k < s.width * s.height; ++k) input.push_back(value(random));
        const auto load = [&] {
            std::size_t k = 0;
            for (int x = 0; x < s.width; ++x) {
                for (int y = 0; y < s.height; ++y, ++k) {
                    work_re_at(x, y) = input[k];
                    work_im_at(x, y) = 0.0;
                }
            }
        };
        load();
        literal_fft_2d(FFT_FORWARD);
        std::vector<double> re;
        std::vector<double> im;
        for (int x = 0; x < s.width; ++x) {
            for (int y = 0; y < s.height; ++y) {
                re.push_back(work_re_at(x, y));
                im.push_back(work_im_at(x, y));
            }
        }
        load();
        fft_2d(FFT_FORWARD);
        std::size_t i = 0;
        for (int x = 0; x < s.width; ++x) {
            for (int y = 0; y < s.height; ++y, ++i) {
                ASSERT_EQ(work_re_at(x, y), re[i]) << x << ", " << y;
                ASSERT_EQ(work_im_at(x, y), im[i]) << x << ", " << y;
            }
        }
    }
}

// Whole runs: an image through a pipe gives the bytes of the same file read by
// name, with the console on standard error; a closed pipe on standard output,
// and memory under a lowered address-space limit, end with status 1 and nothing
// written.
TEST(AnyImageRuns, StandardStreamsAndMemory) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    std::string image = "P5 300 2 65535\n";
    for (int i = 0; i < 600; ++i) {
        image.push_back(static_cast<char>(0xff - i % 7));
        image.push_back(static_cast<char>(i * 37));
    }
    write_file(dir + "/deep.pgm", image);
    const std::string powerspec = program_command(POWERSPEC_PATH);

    const ProcessResult by_name =
        run_program(POWERSPEC_PATH, dir, "", "", {"--any-image", "deep.pgm", "named.pgm"});
    ASSERT_EQ(by_name.status, 0) << by_name.output;
    const ProcessResult piped = run_shell(
        dir, "cat deep.pgm | " + powerspec + " --any-image --profile=p.csv - - > piped.pgm", false);
    ASSERT_EQ(piped.status, 0);
    EXPECT_EQ(read_file(dir + "/piped.pgm"), read_file(dir + "/named.pgm"));
    EXPECT_TRUE(file_exists(dir + "/p.csv"));

    // The console went to standard error, which run_shell leaves out here.
    const ProcessResult console =
        run_shell(dir, powerspec + " --any-image deep.pgm - 2>&1 >/dev/null | grep -c . ", false);
    EXPECT_EQ(console.output, "5\n");
    // Both outputs on standard output are refused, the message on standard error too: the data
    // stream stays empty.
    const ProcessResult twice = run_shell(
        dir, powerspec + " --any-image --profile=- deep.pgm - 2>/dev/null | wc -c", false);
    EXPECT_EQ(twice.output.substr(twice.output.find_first_not_of(" ")), "0\n");

    // A pipe whose reader is gone before the image is written.
    const ProcessResult gone =
        run_shell(dir,
                  "( sleep 0.3; " + powerspec +
                      " --any-image deep.pgm - 2>/dev/null; echo $? > st ) | true; "
                      "cat st",
                  false);
    EXPECT_EQ(gone.output, "1\n");

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ANY_IMAGE_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ANY_IMAGE_UNDER_SANITIZER 1
#endif
#endif
#if !defined(ANY_IMAGE_UNDER_SANITIZER)  // a sanitizer's shadow memory needs the address space
    // 4096 x 4096 wants about 300 MB; the limit leaves 200 MB of address space. Under qemu-user
    // (EMULATED_SUITE) the limit holds the emulator too, whose code buffer (128 MB) and
    // mapping of the program take the first 400 MB: there 500 MB, which leaves the program
    // less than it wants.
#ifdef EMULATED_SUITE
    const char* const address_space_limit = "ulimit -v 500000;";
#else
    const char* const address_space_limit = "ulimit -v 200000;";
#endif
    write_file(dir + "/big.pgm", "P5 4096 4096 255\n" + std::string(4096 * 4096, '\x10'));
    const ProcessResult refused = run_program(POWERSPEC_PATH, dir, "", address_space_limit,
                                              {"--any-image", "big.pgm", "refused.pgm"});
    EXPECT_EQ(refused.status, 1);
    const std::string memory_text = FORMAT_MEMORY_SHORT;
    EXPECT_NE(refused.output.find(memory_text.substr(0, memory_text.find("%s"))), std::string::npos)
        << refused.output;
    EXPECT_FALSE(file_exists(dir + "/refused.pgm"));
#endif
    // A 12-byte file declaring 65535 x 65535 is refused before any memory.
    write_file(dir + "/tiny.pgm", "P5 65535 65535 255\n");
    const ProcessResult tiny =
        run_program(POWERSPEC_PATH, dir, "", "", {"--any-image", "tiny.pgm", "tiny_out.pgm"});
    EXPECT_EQ(tiny.status, 1);
    EXPECT_EQ(tiny.output, echo_lines(65535, 65535, 255) + MESSAGE_RASTER_CUT);
    EXPECT_FALSE(file_exists(dir + "/tiny_out.pgm"));
}
