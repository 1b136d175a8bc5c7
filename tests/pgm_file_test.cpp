#include "image_slots/pgm_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/messages.h"
#include "image_slots/image_slots.h"
#include "tests/test_support.h"

namespace {

std::string too_large() {
    char text[200];
    std::snprintf(text, sizeof text, FORMAT_SIZE_TOO_LARGE, IMAGE_SIDE_MAX, IMAGE_SIDE_MAX);
    return std::string(text) + MESSAGE_USE_SMALLER_IMAGE;
}

// A 3 x 2 raster whose first byte is an LF and whose second is a blank: a reader
// that skips white space after the maximum misplaces every pixel.
const std::string raster_3x2 = std::string("\n \x01\xff\x80\x00", 6);

// The 6-byte raster above, as slot_pixels[0][x][y] of a 3 x 2 image.
void expect_raster_3x2() {
    const int expected[2][3] = {{0x0A, 0x20, 0x01}, {0xFF, 0x80, 0x00}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(slot_pixels[0][x][y], expected[y][x]) << x << "," << y;
    }
}

struct ReadResult {
    int status;
    std::string printed;
};

ReadResult read_file_bytes(const std::string& bytes) {
    const std::string path = test_directory() + "/in.pgm";
    write_file(path, bytes);
    ReadResult result{};
    result.printed = run_dialogue("", result.status, [&] { read_pgm_slot(0, path.c_str()); });
    return result;
}

}  // namespace

// Header layouts that are read, and the ones the line grammar reads in its own way.
TEST(PgmReader, HeaderLayouts) {
    struct Case {
        const char* name;
        std::string header;
        int width;
        int height;
    };
    // Long lines built in place: GCC 12 warns wrongly (-Wrestrict) about
    // "#" + std::string(n, 'x') once this function is inlined differently.
    std::string long_comment(1000, 'x');
    long_comment[0] = '#';
    std::string size_line_of_255(255, ' ');
    size_line_of_255.replace(0, 3, "3 2");
    const Case cases[] = {
        {"as written", "P5\n# Created by Image Processing\n3 2\n255\n", 3, 2},
        {"no comment", "P5\n3 2\n255\n", 3, 2},
        {"comments and blank lines", "P5\n#a\n\n# b\n3 2\n\n#c\n255\n", 3, 2},
        {"CR LF line ends", "P5\r\n# c\r\n3 2\r\n255\r\n", 3, 2},
        {"text after the numbers", "P5 whatever\n3 2 # size\n255 # maximum\n", 3, 2},
        {"tabs and signs", "P5\n\t+3\t 2\n +255\n", 3, 2},
        {"indented comment changes nothing", "P5\n  # 9 9\n3 2\n255\n", 3, 2},
        {"comma: width only, search goes on", "P5\n7,9\n3 2\n255\n", 3, 2},
        {"separate lines overwrite the width", "P5\n7\n9\n3 2\n255\n", 3, 2},
        {"sizes on the P5 line are not looked at", "P5 7 9\n3 2\n255\n", 3, 2},
        {"maximum 0 is passed over", "P5\n3 2\n0\n255\n", 3, 2},
        {"long comment before the sizes, numbers in it", "P5\n" + long_comment + " 7 9\n3 2\n255\n",
         3, 2},
        {"long comment before the maximum", "P5\n3 2\n" + long_comment + " 9\n255\n", 3, 2},
        {"long indented comment", "P5\n \t" + long_comment + " 7 9\n3 2\n255\n", 3, 2},
        {"long comment with CR LF", "P5\r\n" + long_comment + "\r\n3 2\r\n255\r\n", 3, 2},
        {"size line of 255 characters", "P5\n" + size_line_of_255 + "\n255\n", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(slot_pixels[0][0], 0x55, 8);
        const ReadResult result = read_file_bytes(c.header + raster_3x2);
        EXPECT_EQ(result.status, -1);
        EXPECT_EQ(result.printed, echo_lines(c.width, c.height, 255) + MESSAGE_READ_DONE);
        EXPECT_EQ(slot_width[0], c.width);
        EXPECT_EQ(slot_height[0], c.height);
        expect_raster_3x2();
    }
}

// Every way a file is refused: the message, after the echo lines where the header
// was complete, and exit status 1.
TEST(PgmReader, RefusedFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string printed;
    };
    const std::string big_raster(1281, '\0');
    const Case cases[] = {
        {"text greymap", "P2\n3 2\n255\n1 2 3 4 5 6\n", MESSAGE_NOT_P5},
        {"empty file", "", MESSAGE_NOT_P5},
        {"blank first line", "\nP5\n3 2\n255\n" + raster_3x2, MESSAGE_NOT_P5},
        {"comment first", "# c\nP5\n3 2\n255\n" + raster_3x2, MESSAGE_NOT_P5},
        {"lower-case magic", "p5\n3 2\n255\n" + raster_3x2, MESSAGE_NOT_P5},
        {"width 1281", "P5\n1281 1\n255\n" + big_raster, echo_lines(1281, 1, 255) + too_large()},
        {"height 1281", "P5\n1 1281\n255\n" + big_raster, echo_lines(1, 1281, 255) + too_large()},
        {"maximum 254", "P5\n3 2\n254\n" + raster_3x2,
         echo_lines(3, 2, 254) + MESSAGE_BAD_MAX_GRAY},
        {"maximum 65535", "P5\n3 2\n65535\n" + raster_3x2,
         echo_lines(3, 2, 65535) + MESSAGE_BAD_MAX_GRAY},
        {"size checked before maximum", "P5\n2000 2\n254\n",
         echo_lines(2000, 2, 254) + too_large()},
        // Faults the line grammar alone would not end on.
        {"header ends before the sizes", "P5\n# nothing else\n", MESSAGE_HEADER_CUT},
        {"header ends before the height", "P5\n3\n", MESSAGE_HEADER_CUT},
        {"header ends before the maximum", "P5\n3 2\n", MESSAGE_HEADER_CUT},
        // A line that is no comment, not blank and starts with no number ends the
        // search at once, and so does a line too long to be a header line.
        {"all on one line: raster bytes as the maximum", "P5\n3 2 255\n" + raster_3x2,
         MESSAGE_HEADER_BROKEN},
        {"text instead of the sizes", "P5\nsize\n3 2\n255\n" + raster_3x2, MESSAGE_HEADER_BROKEN},
        {"text instead of the maximum", "P5\n3 2\nmax 255\n255\n" + raster_3x2,
         MESSAGE_HEADER_BROKEN},
        {"NUL bytes after P5", "P5\n" + std::string(8, '\0') + "\n3 2\n255\n",
         MESSAGE_HEADER_BROKEN},
        {"a megabyte of zeros after P5", "P5\n" + std::string(1 << 20, '\0'),
         MESSAGE_HEADER_BROKEN},
        {"size line of 256 characters", "P5\n3 2" + std::string(253, ' ') + "\n255\n",
         MESSAGE_HEADER_BROKEN},
        {"P5 line of 256 characters", "P5" + std::string(254, ' ') + "\n3 2\n255\n",
         MESSAGE_HEADER_BROKEN},
        {"long first line that is not P5", std::string(1000, 'x'), MESSAGE_NOT_P5},
        {"raster on the maximum's line, no LF in it", "P5\n3 2\n255 " + std::string(300, '\x01'),
         MESSAGE_HEADER_BROKEN},
        {"negative width", "P5\n-3 2\n255\n" + raster_3x2,
         echo_lines(-3, 2, 255) + MESSAGE_SIZE_NEGATIVE},
        {"negative height", "P5\n3 -2\n255\n", echo_lines(3, -2, 255) + MESSAGE_SIZE_NEGATIVE},
        {"width beyond int", "P5\n99999999999 2\n255\n",
         echo_lines(2147483647, 2, 255) + too_large()},
        {"width below int", "P5\n-99999999999 2\n255\n",
         echo_lines(-2147483647 - 1, 2, 255) + MESSAGE_SIZE_NEGATIVE},
        {"maximum beyond int", "P5\n3 2\n4294967551\n" + raster_3x2,
         echo_lines(3, 2, 2147483647) + MESSAGE_BAD_MAX_GRAY},
        {"raster one byte short", "P5\n3 2\n255\n" + raster_3x2.substr(0, 5),
         echo_lines(3, 2, 255) + MESSAGE_RASTER_CUT},
        {"no raster", "P5\n3 2\n255\n", echo_lines(3, 2, 255) + MESSAGE_RASTER_CUT},
        // The maximum's line read takes raster bytes up to the first LF, so the
        // raster comes up short.
        {"raster on the maximum's line", "P5\n3 2\n255 \x01\x02\n\x03\x04\x05\x06",
         echo_lines(3, 2, 255) + MESSAGE_RASTER_CUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result = read_file_bytes(c.bytes);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.printed, c.printed);
    }
}

// A comment longer than the line buffer is passed over whole: no piece of it is
// taken for the sizes (once read as an 8 x 8 image).
TEST(PgmReader, LongCommentIsNoSizeLine) {
    std::string raster(255 * 255, '\0');
    for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<char>(i % 253);
    std::string comment(255, 'x');
    comment[0] = '#';
    const ReadResult result = read_file_bytes("P5\n" + comment + " 8 8\n255 255\n255\n" + raster);
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.printed, echo_lines(255, 255, 255) + MESSAGE_READ_DONE);
    EXPECT_EQ(slot_pixels[0][254][254], (255 * 255 - 1) % 253);
}

// Endless input after "P5" (a FIFO fed forever) is refused at its first line
// that gives no number: the run ends, with the header message and status 1.
TEST(PgmReader, EndlessJunkIsRefusedAtOnce) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    for (const char* junk : {"cat /dev/zero", "yes x", "yes 'P5 1 1'", "yes '  ' | tr -d '\\n'"}) {
        SCOPED_TRACE(junk);
        std::remove((dir + "/in.pgm").c_str());
        // timeout bounds the test if the reader ever read on; its status is then 124.
        const int status =
            run_shell(dir, std::string("mkfifo in.pgm || exit 9; { printf 'P5\\n'; exec ") + junk +
                               "; } > in.pgm 2>/dev/null & timeout 60 " +
                               program_command(POWERSPEC_PATH) +
                               " in.pgm out.pgm > stdout.txt 2>&1; status=$?; kill $! 2>/dev/null; "
                               "wait; exit $status")
                .status;
        EXPECT_EQ(status, 1);
        EXPECT_EQ(read_file(dir + "/stdout.txt"), MESSAGE_HEADER_BROKEN);
        EXPECT_FALSE(file_exists(dir + "/out.pgm"));
    }
}

TEST(PgmReader, LargestImageIsAccepted) {
    std::string raster(1280 * 1280, '\0');
    for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<char>(i % 251);
    const ReadResult result = read_file_bytes("P5\n1280 1280\n255\n" + raster);
    EXPECT_EQ(result.status, -1);
    EXPECT_EQ(result.printed, echo_lines(1280, 1280, 255) + MESSAGE_READ_DONE);
    EXPECT_EQ(slot_pixels[0][1279][1279], (1280 * 1280 - 1) % 251);
    EXPECT_EQ(slot_pixels[0][5][1], (1280 + 5) % 251);
}

// A name that names nothing, and a file that exists but cannot be read, get
// different messages.
TEST(PgmReader, FilesThatCannotBeRead) {
    const std::string dir = test_directory();
    write_file(dir + "/plain.pgm", "P5\n3 2\n255\n" + raster_3x2);
    std::filesystem::create_directory(dir + "/folder.pgm");
    struct Case {
        std::string path;
        const char* printed;
    };
    const Case cases[] = {
        {dir + "/absent.pgm", MESSAGE_NO_SUCH_FILE},
        {dir + "/no/such/dir/absent.pgm", MESSAGE_NO_SUCH_FILE},
        {dir + "/plain.pgm/absent.pgm", MESSAGE_NO_SUCH_FILE},  // a file used as a directory
        {dir + "/folder.pgm", MESSAGE_CANNOT_READ},             // opens, but cannot be read
        {dir, MESSAGE_CANNOT_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(run_failing_dialogue("", [&] { read_pgm_slot(0, c.path.c_str()); }), c.printed);
    }
}

// Permission bits do not stop root, so this case runs only for other users, and
// only where the permission bits are POSIX ones.
TEST(PgmReader, FileWithoutReadPermission) {
#ifdef _WIN32
    GTEST_SKIP() << "no POSIX permission bits";
#else
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
#endif
    const std::string path = test_directory() + "/locked.pgm";
    write_file(path, "P5\n3 2\n255\n" + raster_3x2);
    std::filesystem::permissions(path, std::filesystem::perms::none);
    int status = 0;
    const std::string printed = run_dialogue("", status, [&] { read_pgm_slot(0, path.c_str()); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printed, MESSAGE_CANNOT_READ);
}

// The file name comes from the console when the caller passes an empty one.
TEST(PgmFiles, FileNameDialogue) {
    const std::string dir = test_directory();
    write_file(dir + "/in.pgm", "P5\n3 2\n255\n" + raster_3x2);
    const std::string in = dir + "/in.pgm";
    const std::string out = dir + "/out.pgm";
    const std::string name_256(256, 'n');
    struct Case {
        const char* name;
        std::string answers;
        int status;
        std::string printed;
    };
    const Case cases[] = {
        // Two words on one line: the second answers the next question.
        {"both names on one line", "  " + in + " " + out + "\n", -1,
         std::string(PROMPT_INPUT_FILE) + echo_lines(3, 2, 255) + MESSAGE_READ_DONE +
             PROMPT_OUTPUT_FILE + MESSAGE_WRITE_DONE},
        {"no input name", "\n  \n", 1, std::string(PROMPT_INPUT_FILE) + MESSAGE_NAME_MISSING},
        {"no output name", in + "\n", 1,
         std::string(PROMPT_INPUT_FILE) + echo_lines(3, 2, 255) + MESSAGE_READ_DONE +
             PROMPT_OUTPUT_FILE + MESSAGE_NAME_MISSING},
        {"input name too long", name_256 + "\n", 1,
         std::string(PROMPT_INPUT_FILE) + MESSAGE_NAME_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(out.c_str());
        int status = 0;
        const std::string printed = run_dialogue(c.answers, status, [] {
            const char empty[FILE_NAME_SIZE] = {};
            read_pgm_slot(0, empty);
            copy_slot(0, 1);
            write_pgm_slot(1, empty);
        });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(file_exists(out), c.status == -1);
    }
    // A name of 255 characters is the longest that fits; a passed name of 256 is refused.
    const std::string name_255 = dir + "/" + std::string(255 - dir.size() - 1, 'm');
    write_file(name_255, "P5\n3 2\n255\n" + raster_3x2);
    int status = 0;
    EXPECT_EQ(run_dialogue(name_255 + "\n", status, [] { read_pgm_slot(0, ""); }),
              std::string(PROMPT_INPUT_FILE) + echo_lines(3, 2, 255) + MESSAGE_READ_DONE);
    EXPECT_EQ(run_dialogue("", status, [&] { write_pgm_slot(0, (name_255 + "x").c_str()); }),
              MESSAGE_NAME_TOO_LONG);
    EXPECT_EQ(status, 1);
}

TEST(PgmWriter, WritesTheExactBytes) {
    const std::string path = test_directory() + "/out.pgm";
    slot_width[2] = 3;
    slot_height[2] = 2;
    const std::uint8_t rows[2][3] = {{10, 20, 30}, {40, 50, 0}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) slot_pixels[2][x][y] = rows[y][x];
    }
    write_file(path, std::string(100000, 'z'));  // replaced without a question
    const std::string printed = run_dialogue("", [&] { write_pgm_slot(2, path.c_str()); });
    EXPECT_EQ(printed, MESSAGE_WRITE_DONE);
    EXPECT_EQ(
        read_file(path),
        std::string("P5\n# Created by Image Processing\n3 2\n255\n\x0A\x14\x1E\x28\x32\x00", 47));

    slot_width[2] = 0;
    slot_height[2] = 0;
    run_dialogue("", [&] { write_pgm_slot(2, path.c_str()); });
    EXPECT_EQ(read_file(path), "P5\n# Created by Image Processing\n0 0\n255\n");
}

TEST(PgmWriter, RoundTripOfAFullSlot) {
    const std::string path = test_directory() + "/round.pgm";
    slot_width[3] = 256;
    slot_height[3] = 256;
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) slot_pixels[3][x][y] = static_cast<std::uint8_t>(x ^ (y * 5));
    }
    run_dialogue("", [&] { write_pgm_slot(3, path.c_str()); });
    EXPECT_EQ(read_file(path).size(), 65581u);
    run_dialogue("", [&] { read_pgm_slot(4, path.c_str()); });
    ASSERT_EQ(slot_width[4], 256);
    ASSERT_EQ(slot_height[4], 256);
    for (int x = 0; x < IMAGE_SIDE_MAX; ++x) {
        ASSERT_EQ(std::memcmp(slot_pixels[3][x], slot_pixels[4][x], IMAGE_SIDE_MAX), 0) << x;
    }
}

TEST(PgmWriter, FailuresAreReported) {
    const std::string dir = test_directory();
    slot_width[0] = 64;
    slot_height[0] = 64;
    struct Case {
        std::string path;
        const char* printed;
    };
    const Case cases[] = {
        {dir + "/no/such/dir/out.pgm", MESSAGE_CANNOT_OPEN},
        {dir, MESSAGE_CANNOT_OPEN},           // a directory
        {"/dev/full", MESSAGE_WRITE_FAILED},  // opens, but refuses every byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(run_failing_dialogue("", [&] { write_pgm_slot(0, c.path.c_str()); }), c.printed);
    }
    EXPECT_FALSE(file_exists(dir + "/no"));
}

// Slot sizes that no reader delivers but the store accepts: the writer refuses
// them and leaves an existing file as it was. Slot 4, which no whole run of the
// programs uses: in a suite run in one process (Windows) a run before this test
// may have grown slot 1's plane beyond 1280 columns, where 1281 x 1 fits.
TEST(PgmWriter, SlotSizesBeyondTheStoreAreRefused) {
    const std::string path = test_directory() + "/out.pgm";
    struct Case {
        int width;
        int height;
    };
    const Case cases[] = {
        {IMAGE_SIDE_MAX + 1, 1}, {1, IMAGE_SIDE_MAX + 1}, {-1, 5}, {5, -1}, {INT_MAX, INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        write_file(path, "kept");
        slot_width[4] = c.width;
        slot_height[4] = c.height;
        EXPECT_EQ(run_failing_dialogue("", [&] { write_pgm_slot(4, path.c_str()); }),
                  MESSAGE_WRITE_FAILED);
        EXPECT_EQ(read_file(path), "kept");
    }
    slot_width[4] = 0;
    slot_height[4] = 0;
}

TEST(ConsoleText, IsCp932) {
    // "画像は正常に出力されました．" in code page 932.
    EXPECT_EQ(std::string(MESSAGE_WRITE_DONE),
              "\x89\xe6\x91\x9c\x82\xcd\x90\xb3\x8f\xed\x82\xc9\x8f\x6f\x97\xcd"
              "\x82\xb3\x82\xea\x82\xdc\x82\xb5\x82\xbd\x81\x44\n");
}
