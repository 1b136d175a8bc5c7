#include "powerspec/power_file.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "file_output/output_file.h"
#include "image_slots/image_slots.h"
#include "powerspec/powers.h"
#include "transform/transform.h"

#ifndef PROGRAM_VERSION
#error "PROGRAM_VERSION must come from the build"
#endif

namespace {

constexpr int CARD = 80;
// Fixed format: a keyword of up to 8 characters, "= " in columns 9 and 10, a
// number or logical right-justified to column 30, a string from column 11.
constexpr int VALUE_END = 30;
// The most characters of a string's text on one card (80 - 10, less the two
// quotes), and on a card that goes on in a CONTINUE card (less the '&').
constexpr int STRING_TEXT_MAX = 68;
constexpr int CONTINUED_TEXT_MAX = 67;

struct Header {
    std::string text;

    // "KEYWORD = value / comment", blank-padded to 80 characters.
    void card(const char* keyword, const std::string& value, const char* comment) {
        std::string line = keyword;
        line.resize(8, ' ');
        line += "= ";
        line += value;
        if (comment != nullptr && comment[0] != '\0') line.append(" / ").append(comment);
        line.resize(CARD, ' ');
        text += line;
    }
    // A number or logical, right-justified to column 30 where it fits.
    void number(const char* keyword, const std::string& value, const char* comment) {
        const std::size_t width = VALUE_END - 10;
        card(keyword, value.size() < width ? std::string(width - value.size(), ' ') + value : value,
             comment);
    }
    void integer(const char* keyword, long long value, const char* comment) {
        number(keyword, std::to_string(value), comment);
    }
    void real(const char* keyword, double value, const char* comment) {
        number(keyword, fits_real(value), comment);
    }
    // A string of ASCII letters, digits and '_' (or any printable text that
    // fits one card), padded to at least 8 characters in its quotes.
    void string(const char* keyword, const std::string& value, const char* comment) {
        std::string quoted = value;
        if (quoted.size() < 8) quoted.resize(8, ' ');
        card(keyword, "'" + quoted + "'", comment);
    }
    // Any text: a byte outside printable ASCII written as '?', a quote doubled,
    // and a text too long for one card continued in CONTINUE cards, after a
    // LONGSTRN card that says so.
    void long_string(const char* keyword, const char* value, const char* comment) {
        std::vector<std::string> pieces;  // one character each, a quote doubled
        for (const char* c = value; *c != '\0'; ++c) {
            const auto byte = static_cast<unsigned char>(*c);
            if (byte == '\'') {
                pieces.emplace_back("''");
            } else if (byte >= 0x20 && byte <= 0x7E) {
                pieces.emplace_back(1, *c);
            } else {
                pieces.emplace_back("?");
            }
        }
        std::size_t total = 0;
        for (const std::string& piece : pieces) total += piece.size();
        if (total <= STRING_TEXT_MAX) {
            std::string joined;
            for (const std::string& piece : pieces) joined += piece;
            string(keyword, joined, comment);
            return;
        }
        // The long-string convention, named as its readers ask.
        string("LONGSTRN", "OGIP 1.0", "CONTINUE cards may follow a string");
        std::size_t next = 0;
        bool first = true;
        while (next < pieces.size()) {
            std::string part;
            std::size_t rest = 0;
            for (std::size_t i = next; i < pieces.size(); ++i) rest += pieces[i].size();
            const bool last = rest <= STRING_TEXT_MAX;
            while (next < pieces.size() &&
                   part.size() + pieces[next].size() <=
                       static_cast<std::size_t>(last ? STRING_TEXT_MAX : CONTINUED_TEXT_MAX)) {
                part += pieces[next++];
            }
            const std::string value_text = "'" + part + (last ? "'" : "&'");
            if (first) {
                card(keyword, value_text, nullptr);
            } else {
                std::string line = "CONTINUE  " + value_text;
                line.resize(CARD, ' ');
                text += line;
            }
            first = false;
        }
    }
};

// The axis' unit: cycles per --unit, per pixel without a physical pixel size,
// none for a pixel size without a unit's name.
std::string axis_unit(const PowerFileSettings& settings) {
    if (!settings.physical) return "pixel-1";
    if (settings.unit[0] != '\0') return std::string(settings.unit) + "-1";
    return "";
}

// The unit of the values: grey levels squared, for a density times the
// pixel's area.
std::string value_unit(const PowerFileSettings& settings) {
    if (settings.scale != PowerScale::density) return "adu2";
    if (!settings.physical) return "adu2.pixel2";
    if (settings.unit[0] != '\0') return std::string("adu2.") + settings.unit + "2";
    return "";
}

// `value` at `at` as 8 bytes, the most significant first.
[[gnu::always_inline]] inline void write_big_endian(unsigned char* at, double value) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    if constexpr (std::endian::native == std::endian::little) bits = __builtin_bswap64(bits);
    std::memcpy(at, &bits, sizeof bits);
}

// The rows of the file taken ROWS at a time, so that each column of the work
// area is read some cache lines at a time.
constexpr int ROWS = 8;

struct PowerFile {
    const std::string* header;
    PowerScaling scaling;
};

// The big-endian values of `count` rows of one column: the powers of the column's
// elements `rows[0 .. count-1]`, scaled, at `at`, `row_bytes` apart.
template <bool Raw>
void write_column_values(const double* re, const double* im, const int* rows, int count,
                         const PowerScaling& scaling, unsigned char* at, std::size_t row_bytes) {
    for (int row = 0; row < count; ++row) {
        const double p = power_of(re, im, rows[row]);
        // raw: (p * 1) / 1 is p itself.
        write_big_endian(at, Raw ? p : scaled_power(p, scaling));
        at += row_bytes;
    }
}

bool write_power_contents(std::FILE* file, const void* context) {
    const PowerFile& power = *static_cast<const PowerFile*>(context);
    if (std::fwrite(power.header->data(), 1, power.header->size(), file) != power.header->size()) {
        return false;
    }
    const int width = work_width;
    const int height = work_height;
    // No transformed image, or one of sides the reader never takes (the bound
    // also keeps the buffers' sizes within a 32-bit size_t).
    if (width < 1 || height < 1 || width > IMAGE_SIDE_LIMIT || height > IMAGE_SIDE_LIMIT) {
        return false;
    }
    // Row y shows v = y - H/2 (element v mod H), column x u = x - W/2, as the
    // spectrum image.
    const int half_x = width / 2;
    const int half_y = height / 2;
    const auto source = [](int c, int side, int half) {
        return c < half ? c + (side - half) : c - half;
    };
    const bool raw = power.scaling.factor == 1.0 && power.scaling.divisor == 1.0;
    const auto row_bytes = static_cast<std::size_t>(width) * 8;
    // The block's rows lie a cache line more than a row apart while they are
    // filled, so that the rows of a power-of-two width do not all fall into the
    // same cache set; then they go side by side for the file.
    const std::size_t spread_bytes = row_bytes + 64;
    std::vector<unsigned char> spread(spread_bytes * ROWS);
    std::vector<unsigned char> rows(row_bytes * ROWS);
    int elements[ROWS];
    for (int first = 0; first < height; first += ROWS) {
        const int count = height - first < ROWS ? height - first : ROWS;
        for (int row = 0; row < count; ++row) elements[row] = source(first + row, height, half_y);
        for (int x = 0; x < width; ++x) {
            const int column = source(x, width, half_x);
            unsigned char* const at = spread.data() + static_cast<std::size_t>(x) * 8;
            if (raw) {
                write_column_values<true>(work_column_re(column), work_column_im(column), elements,
                                          count, power.scaling, at, spread_bytes);
            } else {
                write_column_values<false>(work_column_re(column), work_column_im(column), elements,
                                           count, power.scaling, at, spread_bytes);
            }
        }
        for (int row = 0; row < count; ++row) {
            std::memcpy(rows.data() + static_cast<std::size_t>(row) * row_bytes,
                        spread.data() + static_cast<std::size_t>(row) * spread_bytes, row_bytes);
        }
        const std::size_t bytes = static_cast<std::size_t>(count) * row_bytes;
        if (std::fwrite(rows.data(), 1, bytes, file) != bytes) return false;
    }
    const std::uint64_t data =
        std::uint64_t{8} * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::size_t padding =
        static_cast<std::size_t>((FITS_BLOCK - data % FITS_BLOCK) % FITS_BLOCK);
    // Data of whole blocks need no padding (and an empty vector has no data to hand on).
    if (padding == 0) return true;
    const std::vector<unsigned char> zeros(padding, 0);
    return std::fwrite(zeros.data(), 1, padding, file) == padding;
}

}  // namespace

std::string fits_real(double value) {
    char digits[32];
    char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::string text(digits, end);
    bool point = false;
    for (char& c : text) {
        if (c == 'e') c = 'E';
        if (c == '.' || c == 'E') point = true;
    }
    if (!point) text += ".0";
    return text;
}

std::string power_file_header(int width, int height, const PowerFileSettings& settings) {
    Header header;
    header.number("SIMPLE", "T", "conforms to the FITS standard");
    header.integer("BITPIX", -64, "IEEE doubles, most significant byte first");
    header.integer("NAXIS", 2, "");
    header.integer("NAXIS1", width, "W: frequencies u along x");
    header.integer("NAXIS2", height, "H: frequencies v along y");
    header.integer("WCSAXES", 2, "");
    const std::string unit = axis_unit(settings);
    const struct {
        const char* ctype;
        const char* crpix;
        const char* crval;
        const char* cdelt;
        const char* cunit;
        const char* name;
        int side;
        double size;
    } axes[] = {
        {"CTYPE1", "CRPIX1", "CRVAL1", "CDELT1", "CUNIT1", "UFREQ", width, settings.pixel.dx},
        {"CTYPE2", "CRPIX2", "CRVAL2", "CDELT2", "CUNIT2", "VFREQ", height, settings.pixel.dy}};
    for (const auto& axis : axes) {
        header.string(axis.ctype, axis.name, "spatial frequency");
        header.real(axis.crpix, static_cast<double>(axis.side / 2 + 1),
                    "the zero frequency's pixel");
        header.real(axis.crval, 0.0, "");
        header.real(axis.cdelt, 1.0 / (static_cast<double>(axis.side) * axis.size),
                    "1 / (side * pixel size)");
        if (!unit.empty()) header.string(axis.cunit, unit, "cycles per unit");
    }
    const std::string values = value_unit(settings);
    if (!values.empty()) header.string("BUNIT", values, "");
    header.string("PSSCALE", power_scale_name(settings.scale), "--scale");
    header.string("PSWINDOW", window_choice_name(settings.window), "--window");
    const Detrend window_default = detrend_of(LoadPreparation{settings.window, Detrend::automatic});
    const Detrend detrend =
        settings.detrend == Detrend::automatic ? window_default : settings.detrend;
    if (detrend != window_default) header.string("PSDETRND", detrend_name(detrend), "--detrend");
    if (settings.averaged > 1) {
        header.integer("PSNAVG", settings.averaged, "transforms averaged (tiles of all images)");
    }
    header.real("PSFACTOR", settings.scaling.factor, "value = (|F|^2 * PSFACTOR) / PSDIVIS");
    header.real("PSDIVIS", settings.scaling.divisor, "");
    header.real("PSDX", settings.pixel.dx, "pixel size along x");
    header.real("PSDY", settings.pixel.dy, "pixel size along y");
    if (!settings.physical) {
        header.string("PSUNIT", "pixel", "unit of the pixel size");
    } else if (settings.unit[0] != '\0') {
        header.string("PSUNIT", settings.unit, "unit of the pixel size");
    }
    header.long_string("PSINPUT", settings.input_name, "");
    header.string("CREATOR", "powerspec " PROGRAM_VERSION, "");
    std::string end = "END";
    end.resize(CARD, ' ');
    header.text += end;
    header.text.resize((header.text.size() + FITS_BLOCK - 1) / FITS_BLOCK * FITS_BLOCK, ' ');
    return header.text;
}

void write_power_file(const char* file_name, const PowerFileSettings& settings) {
    const std::string header = power_file_header(work_width, work_height, settings);
    const PowerFile power{&header, settings.scaling};
    write_output_file_or_stop(file_name, write_power_contents, &power);
    print_console(MESSAGE_POWER_DONE);
}

void write_power_file_to_standard_output(const PowerFileSettings& settings) {
    const std::string header = power_file_header(work_width, work_height, settings);
    const PowerFile power{&header, settings.scaling};
    set_binary_mode(stdout);
    if (!write_power_contents(stdout, &power) || std::fflush(stdout) != 0 ||
        std::ferror(stdout) != 0) {
        fail_with_message(MESSAGE_WRITE_FAILED);
    }
    print_console(MESSAGE_POWER_DONE);
}
