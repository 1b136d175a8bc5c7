// Interoperability with independent implementations of the PGM format: netpbm and
// ImageMagick write files that powerspec must read, and read back what powerspec
// and ripplegen write. Each test skips when its tools are not installed.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "powerspec/run.h"
#include "tests/oracles/reference_spectrum.h"
#include "tests/test_support.h"

namespace {

// The first of `names` found as an executable on PATH, or "" when none is.
std::string find_program(std::initializer_list<const char*> names) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return "";
    for (const char* name : names) {
        std::istringstream directories(path);
        std::string directory;
        while (std::getline(directories, directory, ':')) {
            const std::string candidate = directory + "/" + name;
            if (!directory.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
    }
    return "";
}

// The real ImageMagick binaries first: a plain "convert" on PATH may be something else.
std::string find_convert() {
    return find_program({"convert-im6.q16", "convert-im6", "convert-im7.q16", "magick", "convert"});
}
std::string find_identify() {
    return find_program({"identify-im6.q16", "identify-im6", "identify-im7.q16", "identify"});
}

struct Greymap {
    int width = 0;
    int height = 0;
    int max_gray = 0;
    std::vector<std::uint8_t> raster;  // raster order
};

// Reads a P5 file by the netpbm grammar (white space and comments between the
// header numbers, one white-space byte before the raster), independently of the
// program's reader. Returns false when the bytes are no complete 8-bit P5 file.
bool parse_p5(const std::string& bytes, Greymap& image) {
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '5') return false;
    std::size_t at = 2;
    int* const fields[] = {&image.width, &image.height, &image.max_gray};
    for (int* field : fields) {
        while (at < bytes.size() &&
               (std::isspace(static_cast<unsigned char>(bytes[at])) || bytes[at] == '#')) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
            } else {
                ++at;
            }
        }
        if (at >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at]))) {
            return false;
        }
        *field = 0;
        while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at]))) {
            *field = *field * 10 + (bytes[at++] - '0');
        }
    }
    ++at;
    const auto count =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.max_gray > 255 || bytes.size() != at + count) return false;
    image.raster.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return true;
}

// The numbers of a plain (P2) greymap after its header, as pamtopnm -plain writes it.
std::vector<int> plain_pgm_values(const std::string& text, int& width, int& height) {
    std::istringstream in(text);
    std::string magic;
    int max_gray = 0;
    in >> magic >> width >> height >> max_gray;
    std::vector<int> values;
    int value;
    while (in >> value) values.push_back(value);
    return values;
}

// Runs powerspec on `input` (a file in `directory`) and checks its output file
// against the independent spectrum: byte for byte for power-of-two sides, within
// 1e-7 of a grey level before truncation for other sides.
void expect_powerspec_result(const std::string& directory, const std::string& input) {
    Greymap image;
    ASSERT_TRUE(parse_p5(read_file(directory + "/" + input), image)) << "not an 8-bit P5 file";
    ASSERT_EQ(image.width, image.height);
    ASSERT_EQ(image.max_gray, 255);

    const ProcessResult run = run_program(POWERSPEC_PATH, directory, input + "\nspectrum.pgm\n");
    ASSERT_EQ(run.status, 0) << run.output;
    expect_spectrum_file(read_file(directory + "/spectrum.pgm"), image.width, image.raster);
}

struct WriterCase {
    std::string command;  // writes a PGM image on standard output
    int side;
    int first_pixel = -1;     // checked when not -1
    std::string header = "";  // the file begins with it, when not empty
};

void check_written_image(const std::string& directory, const WriterCase& row) {
    const ProcessResult made = run_shell(directory, row.command);
    ASSERT_EQ(made.status, 0) << read_file(directory + "/command.err");
    Greymap image;
    ASSERT_TRUE(parse_p5(made.output, image)) << "not an 8-bit P5 file";
    ASSERT_EQ(image.width, row.side);
    if (row.first_pixel >= 0) {
        ASSERT_EQ(image.raster[0], row.first_pixel);
    }
    ASSERT_EQ(made.output.substr(0, row.header.size()), row.header);
    write_file(directory + "/input.pgm", made.output);
    expect_powerspec_result(directory, "input.pgm");
}

TEST(Interop, PowerspecReadsNetpbmImages) {
    const std::string ramp = find_program({"pgmramp"});
    const std::string noise = find_program({"pgmnoise"});
    if (ramp.empty() || noise.empty()) GTEST_SKIP() << "netpbm is not installed";
    const std::string directory = test_directory();
    const WriterCase cases[] = {
        {ramp + " -lr 1 1", 1},
        {ramp + " -lr 2 2", 2},
        {ramp + " -tb 8 8", 8},
        {ramp + " -diagonal 16 16", 16},
        {ramp + " -rectangle 64 64", 64},
        {ramp + " -ellipse 128 128", 128},
        {ramp + " -lr 256 256", 256},
        {noise + " -randomseed=7 4 4", 4},
        {noise + " -randomseed=1 256 256", 256},
        {ramp + " -lr 3 3", 3},
        {ramp + " -diagonal 33 33", 33},
        {noise + " -randomseed=3 100 100", 100},
    };
    for (const WriterCase& row : cases) {
        SCOPED_TRACE(row.command);
        check_written_image(directory, row);
    }
}

TEST(Interop, PowerspecReadsImageMagickImages) {
    const std::string convert = find_convert();
    if (convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    // Grey, 8 bits, made square by a forced resize. ImageMagick lays out its own
    // header: no comment line unless the image carries a comment.
    auto grey = [&convert](const std::string& source, int side, const std::string& options = "") {
        const std::string size = std::to_string(side);
        return convert + " " + options + " '" + source + "' -colorspace Gray -depth 8 -resize '" +
               size + "x" + size + "!' pgm:-";
    };
    const std::string directory = test_directory();
    const WriterCase cases[] = {
        {grey("logo:", 256), 256},
        {grey("rose:", 64), 64, -1, "P5\n64 64\n255\n"},
        {grey("wizard:", 128), 128},
        {grey("gradient:black-white", 32, "-size 32x32"), 32},
        {grey("plasma:", 16, "-seed 3 -size 16x16"), 16},
        // First raster byte 0x0A, then 0x20: the raster begins right after the
        // maximum's line end, whatever its bytes are.
        {grey("xc:rgb(10,10,10)", 8, "-size 8x8"), 8, 0x0A},
        {grey("xc:rgb(32,32,32)", 4, "-size 4x4"), 4, 0x20},
        {grey("rose:", 70), 70},
        {grey("wizard:", 101), 101},
        {grey("logo:", 5), 5},
        // Comment lines in ImageMagick's own layout: "#two words" with no blank.
        {convert +
             " rose: -colorspace Gray -depth 8 -resize '32x32!' -set comment 'two words' pgm:-",
         32, -1, "P5\n#two words\n32 32\n255\n"},
        // ImageMagick rewrites the grating with a two-line comment; the spectrum
        // is still the grating's.
        {"printf 'grating.pgm\\n' | " PROGRAM_LAUNCHER " '" RIPPLEGEN_PATH "' > /dev/null && " +
             convert + " grating.pgm -set comment 'first line\nsecond line' pgm:-",
         256, -1, "P5\n#first line\n#second line\n256 256\n255\n"},
    };
    for (const WriterCase& row : cases) {
        SCOPED_TRACE(row.command);
        check_written_image(directory, row);
    }
}

// What the two programs write, for the read-back tests: the grating of ripplegen
// and powerspec's spectra of a few images of different sides.
struct WrittenFile {
    std::string name;
    int side;
};

std::vector<WrittenFile> write_program_outputs(const std::string& directory) {
    std::vector<WrittenFile> files;
    const ProcessResult grating = run_program(RIPPLEGEN_PATH, directory, "grating.pgm\n");
    EXPECT_EQ(grating.status, 0) << grating.output;
    files.push_back({"grating.pgm", 256});
    const ProcessResult spectrum =
        run_program(POWERSPEC_PATH, directory, "grating.pgm\ngrating_spectrum.pgm\n");
    EXPECT_EQ(spectrum.status, 0) << spectrum.output;
    files.push_back({"grating_spectrum.pgm", 256});
    for (const int side : {1, 2, 8, 64, 3, 100}) {
        std::vector<std::uint8_t> raster(static_cast<std::size_t>(side * side));
        for (std::size_t i = 0; i < raster.size(); ++i) {
            raster[i] =
                static_cast<std::uint8_t>((i * 37 + i / static_cast<std::size_t>(side)) % 256);
        }
        const std::string input = "pattern" + std::to_string(side) + ".pgm";
        const std::string output = "spectrum" + std::to_string(side) + ".pgm";
        write_file(directory + "/" + input, pgm_bytes(side, side, raster));
        const ProcessResult run =
            run_program(POWERSPEC_PATH, directory, input + "\n" + output + "\n");
        EXPECT_EQ(run.status, 0) << run.output;
        files.push_back({output, side});
    }
    return files;
}

void expect_netpbm_reads(const std::string& directory, const WrittenFile& file,
                         const std::string& pamfile, const std::string& pamtopnm) {
    Greymap image;
    ASSERT_TRUE(parse_p5(read_file(directory + "/" + file.name), image));
    const std::string side = std::to_string(file.side);

    const ProcessResult described = run_shell(directory, pamfile + " " + file.name);
    EXPECT_EQ(described.status, 0);
    EXPECT_NE(described.output.find("PGM raw, " + side + " by " + side + "  maxval 255"),
              std::string::npos)
        << described.output;

    const ProcessResult plain = run_shell(directory, pamtopnm + " -plain " + file.name);
    EXPECT_EQ(plain.status, 0);
    int width = 0, height = 0;
    const std::vector<int> values = plain_pgm_values(plain.output, width, height);
    EXPECT_EQ(width, file.side);
    EXPECT_EQ(height, file.side);
    EXPECT_EQ(values, std::vector<int>(image.raster.begin(), image.raster.end()));
}

TEST(Interop, NetpbmReadsWhatBothProgramsWrite) {
    const std::string pamfile = find_program({"pamfile"});
    const std::string pamtopnm = find_program({"pamtopnm"});
    if (pamfile.empty() || pamtopnm.empty()) GTEST_SKIP() << "netpbm is not installed";
    const std::string directory = test_directory();
    for (const WrittenFile& file : write_program_outputs(directory)) {
        SCOPED_TRACE(file.name);
        expect_netpbm_reads(directory, file, pamfile, pamtopnm);
    }
}

void expect_imagemagick_reads(const std::string& directory, const WrittenFile& file,
                              const std::string& identify, const std::string& convert) {
    Greymap image;
    ASSERT_TRUE(parse_p5(read_file(directory + "/" + file.name), image));
    const std::string side = std::to_string(file.side);

    const ProcessResult described =
        run_shell(directory, identify + " -format '%m %w %h %z' " + file.name);
    EXPECT_EQ(described.status, 0);
    EXPECT_EQ(described.output, "PGM " + side + " " + side + " 8");

    const ProcessResult raw = run_shell(directory, convert + " " + file.name + " gray:-");
    EXPECT_EQ(raw.status, 0);
    EXPECT_EQ(raw.output, std::string(image.raster.begin(), image.raster.end()));
}

TEST(Interop, ImageMagickReadsWhatBothProgramsWrite) {
    const std::string identify = find_identify();
    const std::string convert = find_convert();
    if (identify.empty() || convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string directory = test_directory();
    for (const WrittenFile& file : write_program_outputs(directory)) {
        SCOPED_TRACE(file.name);
        expect_imagemagick_reads(directory, file, identify, convert);
    }
}

// The power file (--power) read by FITS's own tools: fitsverify finds no warning and no error,
// and astropy reads the doubles of the run bit for bit (the centred powers of the transform the
// run left in the work area, scaled), the world coordinates of the frequency axes, the units
// and the input's name, with every astropy warning an error.
constexpr char ASTROPY_CHECK[] = R"(import sys, warnings
warnings.simplefilter("error")
from astropy.io import fits
from astropy.wcs import WCS
name, expected_name, width, height, step_x, step_y, unit = sys.argv[1:8]
width, height = int(width), int(height)
with open(expected_name) as lines:
    expected = [float.fromhex(line) for line in lines]
with fits.open(name) as hdus:
    assert len(hdus) == 1, len(hdus)
    header, data = hdus[0].header, hdus[0].data
    assert data.dtype.str == ">f8" and data.shape == (height, width), (data.dtype, data.shape)
    values = [float(v) for v in data.ravel()]
    assert values == expected, "the doubles differ"
    assert header["PSINPUT"] == sys.argv[8], header["PSINPUT"]
    wcs = WCS(header)
    assert list(wcs.wcs.cunit) == [unit, unit] or unit == "", list(wcs.wcs.cunit)
    for x, y in ((0, 0), (width - 1, height - 1), (width // 2, height // 2), (1, 0)):
        u, v = wcs.pixel_to_world_values(x, y)
        want_u = (x - width // 2) * float(step_x)
        want_v = (y - height // 2) * float(step_y)
        assert abs(u - want_u) <= 1e-15 * abs(float(step_x)) * width, (x, y, u, want_u)
        assert abs(v - want_v) <= 1e-15 * abs(float(step_y)) * height, (x, y, v, want_v)
print("read")
)";

// A Python 3 with astropy: Debian's, whose package python3-astropy is, or the first on PATH.
std::string find_astropy_python(const std::string& directory) {
    for (const std::string& python : {std::string("/usr/bin/python3"), find_program({"python3"})}) {
        if (python.empty() || ::access(python.c_str(), X_OK) != 0) continue;
        if (run_shell(directory, python + " -c 'import astropy.io.fits, astropy.wcs'").status ==
            0) {
            return python;
        }
    }
    return "";
}

TEST(Interop, FitsverifyAndAstropyReadThePowerFile) {
    const std::string directory = test_directory();
    const std::string fitsverify = find_program({"fitsverify"});
    const std::string python = find_astropy_python(directory);
    if (fitsverify.empty() || python.empty()) {
        GTEST_SKIP() << "fitsverify or python3-astropy is not installed";
    }
    write_file(directory + "/check.py", ASTROPY_CHECK);
    const std::string long_name =
        "a photo's name of more than sixty-eight characters, " + std::string(40, 'x') + ".pgm";
    const struct {
        std::string input;
        int width, height;
        std::vector<std::string> options;
        double step_x, step_y;  // 1 / (W dx), 1 / (H dy)
        const char* unit;
    } cases[] = {
        {"square.pgm", 16, 16, {}, 1.0 / 16, 1.0 / 16, "pixel-1"},
        {"photo.pgm",
         37,
         20,
         {"--any-image", "--window=hann", "--scale=density", "--pixel-size=0.01,0.02", "--unit=mm"},
         1.0 / (37 * 0.01),
         1.0 / (20 * 0.02),
         "mm-1"},
        {long_name,
         9,
         4,
         {"--any-image", "--scale=spectrum", "--pixel-size=3"},
         1.0 / 27,
         1.0 / 12,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::vector<std::uint8_t> raster;
        for (int i = 0; i < c.width * c.height; ++i) {
            raster.push_back(static_cast<std::uint8_t>(i * 37 % 251));
        }
        write_file(directory + "/" + c.input, pgm_bytes(c.width, c.height, raster));
        std::vector<std::string> arguments = {"powerspec", "--power=" + directory + "/out.fits"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(c.input);
        arguments.push_back(directory + "/out.pgm");
        std::vector<const char*> argv;
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        // The input by its bare name, as typed, from the test's directory.
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(directory);
        run_dialogue("", [&] { run_powerspec(static_cast<int>(argv.size()), argv.data()); });
        std::filesystem::current_path(before);
        // The expected doubles, the centred powers (p * factor) / divisor, as hex floats. The
        // factor and the divisor are those of the scale, checked in power_file_test.cpp; here
        // the raw powers and the scale's own division by the file's divisor.
        const std::string file = read_file(directory + "/out.fits");
        const auto header_real = [&file](std::string keyword) {
            keyword.resize(8, ' ');
            for (std::size_t at = 0; at < 2880; at += 80) {
                if (file.compare(at, 8, keyword) == 0) {
                    return std::strtod(file.c_str() + at + 10, nullptr);
                }
            }
            ADD_FAILURE() << keyword << " is missing";
            return 0.0;
        };
        const double factor = header_real("PSFACTOR");
        const double divisor = header_real("PSDIVIS");
        std::string expected;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int u = (x - c.width / 2 + c.width) % c.width;
                const int v = (y - c.height / 2 + c.height) % c.height;
                const double p =
                    work_re_at(u, v) * work_re_at(u, v) + work_im_at(u, v) * work_im_at(u, v);
                char line[64];
                std::snprintf(line, sizeof line, "%a\n", (p * factor) / divisor);
                expected += line;
            }
        }
        write_file(directory + "/expected.txt", expected);

        const ProcessResult verified = run_shell(directory, fitsverify + " out.fits", true);
        EXPECT_EQ(verified.status, 0) << verified.output;
        EXPECT_NE(verified.output.find("0 warning(s) and 0 error(s)"), std::string::npos)
            << verified.output;
        char steps[128];
        std::snprintf(steps, sizeof steps, " %d %d %.17g %.17g ", c.width, c.height, c.step_x,
                      c.step_y);
        // astropy keeps its configuration and cache under HOME: the test's own, so that
        // the suites of other builds reading at the same time share none of it.
        const ProcessResult read =
            run_shell(directory,
                      "HOME=\"$PWD\" " + python + " check.py out.fits expected.txt" + steps +
                          shell_word(c.unit) + " " + shell_word(c.input),
                      true);
        EXPECT_EQ(read.status, 0) << read.output;
        EXPECT_EQ(read.output, "read\n");
    }
}

}  // namespace
