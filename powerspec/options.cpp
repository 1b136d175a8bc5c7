/*
 * Turns the command line into a PowerspecOptions. A table ties each option to its parser;
 * parse_command_line receives that table and the options as an untyped pointer, which the parsers
 * turn back into the real type. A parser stores its setting and returns nullptr, or returns the
 * message that says what is wrong with the value. A rule that joins two options is checked after
 * the whole line has been parsed, since one parser cannot know what follows.
 */
#include "powerspec/options.h"

#include <charconv>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "parallel/parallel.h"

namespace {

// The cast is unchecked: `settings` must be the PowerspecOptions that parse_powerspec_command_line
// passes along with this table.
PowerspecOptions& settings_of(void* settings) {
    return *static_cast<PowerspecOptions*>(settings);
}

// The option has no value (nullptr in the table), so the first parameter stays unnamed.
const char* parse_log(const char*, void* settings) {
    settings_of(settings).scale = SpectrumScale::logarithmic;
    return nullptr;
}

const char* parse_any_image(const char*, void* settings) {
    // Two settings carry the one choice: `shape` lifts the test for equal sides in the estimate,
    // and `any_image` is copied into the PgmReading that the reader gets.
    settings_of(settings).shape = ImageShape::any;
    settings_of(settings).any_image = true;
    return nullptr;
}

const char* parse_window(const char* value, void* settings) {
    return parse_window_choice(value, settings_of(settings).window);
}

const char* parse_detrend(const char* value, void* settings) {
    static constexpr struct {
        const char* name;
        Detrend detrend;
    } NAMES[] = {{"none", Detrend::none}, {"mean", Detrend::mean}, {"plane", Detrend::plane}};
    // A null value matches no entry and falls through to the message; strcmp must not see it. The
    // automatic choice has no entry, so it cannot be asked for by name.
    for (const auto& entry : NAMES) {
        if (value != nullptr && std::strcmp(value, entry.name) == 0) {
            settings_of(settings).detrend = entry.detrend;
            return nullptr;
        }
    }
    return MESSAGE_UNKNOWN_DETREND;
}

// A side of a tile: decimal digits only, TILE_SIDE_MIN .. IMAGE_SIDE_LIMIT;
// `end` is where it stops.
bool read_tile_side(const char* text, const char* end, int& side) {
    // from_chars accepts a leading minus, which the digit test turns away first. It also reports a
    // number too large for an int as an error, and `stop == end` refuses anything after the
    // digits.
    if (text == end || *text < '0' || *text > '9') return false;
    const auto [stop, error] = std::from_chars(text, end, side);
    return error == std::errc{} && stop == end && side >= TILE_SIDE_MIN && side <= IMAGE_SIDE_LIMIT;
}

const char* parse_tile(const char* value, void* settings) {
    if (value == nullptr) return MESSAGE_BAD_TILE;
    const char* const end = value + std::strlen(value);
    const char* const cross = std::strchr(value, 'x');
    int width = 0;
    int height = 0;
    // Without an 'x' the one number is both sides: "64" gives 64x64. "64x32" is cut at the 'x'
    // into 64 and 32. "64x" fails because the second side is empty, and "64x32x8" because that
    // side stops at the second 'x'.
    if (!read_tile_side(value, cross == nullptr ? end : cross, width)) return MESSAGE_BAD_TILE;
    height = width;
    if (cross != nullptr && !read_tile_side(cross + 1, end, height)) return MESSAGE_BAD_TILE;
    settings_of(settings).tile_width = width;
    settings_of(settings).tile_height = height;
    return nullptr;
}

// A decimal 0 .. TILE_OVERLAP_MAX: digits with at most one point.
const char* parse_overlap(const char* value, void* settings) {
    if (value == nullptr || value[0] == '\0') return MESSAGE_BAD_OVERLAP;
    int points = 0;
    // Letting through only digits and points keeps out signs, exponents, "inf" and "nan" before
    // the conversion sees them.
    for (const char* c = value; *c != '\0'; ++c) {
        if (*c == '.') {
            ++points;
        } else if (*c < '0' || *c > '9') {
            return MESSAGE_BAD_OVERLAP;
        }
    }
    const char* const end = value + std::strlen(value);
    double overlap = 0.0;
    const auto [stop, error] = std::from_chars(value, end, overlap, std::chars_format::fixed);
    // A lone "." passes the scan but has no digit, so from_chars reports an error. Two points are
    // refused by the count, and the negated comparison would also refuse a NaN.
    if (points > 1 || error != std::errc{} || stop != end || !(overlap >= 0.0) ||
        overlap > TILE_OVERLAP_MAX) {
        return MESSAGE_BAD_OVERLAP;
    }
    settings_of(settings).overlap = overlap;
    // Records that the option was given, which the value alone cannot show, since 0 is a valid
    // overlap.
    settings_of(settings).overlap_given = true;
    return nullptr;
}

const char* parse_average(const char* value, void* settings) {
    // An empty name cannot be accepted: an empty average_list is how the estimate knows that there
    // is no list.
    if (value == nullptr || value[0] == '\0') return MESSAGE_AVERAGE_LIST_MISSING;
    require_file_name_fits(value);
    settings_of(settings).average_list = value;
    return nullptr;
}

const char* parse_profile(const char* value, void* settings) {
    if (value == nullptr || value[0] == '\0') return MESSAGE_PROFILE_NAME_MISSING;
    require_file_name_fits(value);
    settings_of(settings).profile_name = value;
    return nullptr;
}

const char* parse_power(const char* value, void* settings) {
    if (value == nullptr || value[0] == '\0') return MESSAGE_POWER_NAME_MISSING;
    require_file_name_fits(value);
    settings_of(settings).power_name = value;
    return nullptr;
}

const char* parse_scale(const char* value, void* settings) {
    const PowerScale scales[] = {PowerScale::raw, PowerScale::spectrum, PowerScale::density};
    for (const PowerScale scale : scales) {
        // The accepted words come from power_scale_name itself, so the parser and that function
        // cannot disagree on a spelling.
        if (value != nullptr && std::strcmp(value, power_scale_name(scale)) == 0) {
            settings_of(settings).power_scale = scale;
            return nullptr;
        }
    }
    return MESSAGE_UNKNOWN_SCALE;
}

// A pixel size: a decimal that std::from_chars reads whole (to the nearest
// double), from PIXEL_SIZE_MIN to PIXEL_SIZE_MAX; no sign, no "inf" or "nan".
bool read_pixel_size(const char* first, const char* last, double& size) {
    // The first character alone rules out signs, "inf" and "nan". Exponents stay allowed, as
    // from_chars runs in its general format: "1e-3" and ".5" are both read whole.
    if (first == last || !((*first >= '0' && *first <= '9') || *first == '.')) return false;
    const std::from_chars_result read = std::from_chars(first, last, size);
    return read.ec == std::errc{} && read.ptr == last && size >= PIXEL_SIZE_MIN &&
           size <= PIXEL_SIZE_MAX;
}

const char* parse_pixel_size(const char* value, void* settings) {
    if (value == nullptr) return MESSAGE_BAD_PIXEL_SIZE;
    const char* const end = value + std::strlen(value);
    const char* const comma = std::strchr(value, ',');
    PixelSize size;
    // One number makes square pixels. With a comma each side is read on its own: "0.5,0.25" gives
    // dx 0.5 and dy 0.25, while "1,2,3" fails because the second number stops at the second comma.
    if (comma == nullptr) {
        if (!read_pixel_size(value, end, size.dx)) return MESSAGE_BAD_PIXEL_SIZE;
        size.dy = size.dx;
    } else if (!read_pixel_size(value, comma, size.dx) ||
               !read_pixel_size(comma + 1, end, size.dy)) {
        return MESSAGE_BAD_PIXEL_SIZE;
    }
    // The ratio of the sides bounds the number of the profile's rings.
    if (size.dx / size.dy > PIXEL_ASPECT_MAX || size.dy / size.dx > PIXEL_ASPECT_MAX) {
        return MESSAGE_BAD_PIXEL_SIZE;
    }
    // Stored only after both sides and their ratio have passed, so a refused value leaves the
    // earlier setting whole.
    settings_of(settings).pixel_size = size;
    settings_of(settings).pixel_size_given = true;
    return nullptr;
}

// A unit's name goes into the profile's header and the FITS header as it is:
// ASCII letters, digits and '_' only, which neither a CSV nor a FITS string
// needs to quote.
const char* parse_unit(const char* value, void* settings) {
    if (value == nullptr) return MESSAGE_BAD_UNIT;
    const std::size_t length = std::strlen(value);
    // The lower bound matters beyond the header text: an empty unit is what the check after
    // parsing takes as no unit given.
    if (length < 1 || length > UNIT_NAME_MAX) return MESSAGE_BAD_UNIT;
    for (const char* c = value; *c != '\0'; ++c) {
        // Plain range tests do not depend on the locale, as isalpha would.
        const bool letter = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z');
        if (!letter && !(*c >= '0' && *c <= '9') && *c != '_') return MESSAGE_BAD_UNIT;
    }
    settings_of(settings).unit = value;
    return nullptr;
}

const char* parse_rmax(const char* value, void* settings) {
    // The words must match exactly, in lower case; a missing value ends in the same message as an
    // unknown word.
    if (value != nullptr && std::strcmp(value, "nyquist") == 0) {
        settings_of(settings).profile_extent = ProfileExtent::nyquist;
    } else if (value != nullptr && std::strcmp(value, "corner") == 0) {
        settings_of(settings).profile_extent = ProfileExtent::corner;
    } else {
        return MESSAGE_UNKNOWN_RMAX;
    }
    return nullptr;
}

// Decimal digits only, 1 .. THREADS_MAX: no sign, no blanks, nothing after.
const char* parse_threads(const char* value, void* settings) {
    if (value == nullptr || value[0] == '\0') return MESSAGE_BAD_THREAD_COUNT;
    int threads = 0;
    for (const char* digit = value; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return MESSAGE_BAD_THREAD_COUNT;
        threads = threads * 10 + (*digit - '0');
        // Testing the limit after each digit keeps the number small before the next multiplication
        // by ten, so a long row of digits cannot overflow the int. Leading zeros are harmless:
        // "001" goes 0, 0, 1.
        if (threads > THREADS_MAX) return MESSAGE_BAD_THREAD_COUNT;
    }
    // "0" or "000" gets through the loop and is refused here.
    if (threads < 1) return MESSAGE_BAD_THREAD_COUNT;
    settings_of(settings).threads = threads;
    return nullptr;
}

// Not constexpr: the help texts are those of the console's encoding, chosen at run time.
//  name           value              help             manual entry          parser
const CommandOption OPTIONS[] = {
    {"--log", nullptr, USAGE_LOG, "--log", parse_log},
    {"--any-image", nullptr, USAGE_ANY_IMAGE, "--any-image", parse_any_image},
    {"--window", "hann|hamming|blackman|tukey:ALPHA|none", USAGE_WINDOW,
     "--window=hann|hamming|blackman|tukey:ALPHA|none", parse_window},
    {"--detrend", "none|mean|plane", USAGE_DETREND, "--detrend=none|mean|plane", parse_detrend},
    {"--tile", "S[xT]", USAGE_TILE, "--tile=S[xT]", parse_tile},
    {"--overlap", "F", USAGE_OVERLAP, "--overlap=F", parse_overlap},
    {"--average", USAGE_LIST_VALUE, USAGE_AVERAGE, "--average=LIST", parse_average},
    {"--profile", USAGE_FILE_VALUE, USAGE_PROFILE, "--profile=FILE", parse_profile},
    {"--power", USAGE_FILE_VALUE, USAGE_POWER, "--power=FILE", parse_power},
    {"--scale", "raw|spectrum|density", USAGE_SCALE, "--scale=raw|spectrum|density", parse_scale},
    {"--pixel-size", "DX[,DY]", USAGE_PIXEL_SIZE, "--pixel-size=DX[,DY]", parse_pixel_size},
    {"--unit", USAGE_UNIT_VALUE, USAGE_UNIT, "--unit=NAME", parse_unit},
    {"--rmax", "nyquist|corner", USAGE_RMAX, "--rmax=nyquist|corner", parse_rmax},
    {"--threads", USAGE_THREAD_VALUE, USAGE_THREADS, "--threads=N", parse_threads},
};

}  // namespace

// The span only points at the table, which lives as long as the program, so callers may keep it.
std::span<const CommandOption> powerspec_option_table() {
    return OPTIONS;
}

// Built afresh on each call from the same table, so parsing and the refusals that show the usage
// describe the same options.
CommandSyntax powerspec_syntax() {
    return CommandSyntax{"powerspec", USAGE_POWERSPEC_NAMES, USAGE_POWERSPEC_ABOUT, 2, OPTIONS};
}

CommandLine parse_powerspec_command_line(int argc, const char* const* argv,
                                         PowerspecOptions& options) {
    // The parsers write into `options` during this call, so its fields can be judged only
    // afterwards. That is why --unit may stand before --pixel-size on the command line.
    const CommandLine command = parse_command_line(argc, argv, powerspec_syntax(), &options);
    // A unit names the pixel size's unit: without a pixel size it names nothing.
    if (options.unit[0] != '\0' && !options.pixel_size_given) {
        refuse_command_line(MESSAGE_UNIT_WITHOUT_PIXEL_SIZE, powerspec_syntax());
    }
    return command;
}
