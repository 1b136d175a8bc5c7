#include "powerspec/options.h"

#include <charconv>
#include <cstring>

#include "console/console.h"
#include "console/messages.h"

namespace {

PowerspecOptions& settings_of(void* settings) {
    return *static_cast<PowerspecOptions*>(settings);
}

const char* parse_log(const char*, void* settings) {
    settings_of(settings).scale = SpectrumScale::logarithmic;
    return nullptr;
}

const char* parse_any_image(const char*, void* settings) {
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
    if (points > 1 || error != std::errc{} || stop != end || !(overlap >= 0.0) ||
        overlap > TILE_OVERLAP_MAX) {
        return MESSAGE_BAD_OVERLAP;
    }
    settings_of(settings).overlap = overlap;
    settings_of(settings).overlap_given = true;
    return nullptr;
}

const char* parse_average(const char* value, void* settings) {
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
};

}  // namespace

std::span<const CommandOption> powerspec_option_table() {
    return OPTIONS;
}

CommandSyntax powerspec_syntax() {
    return CommandSyntax{"powerspec", USAGE_POWERSPEC_NAMES, USAGE_POWERSPEC_ABOUT, 2, OPTIONS};
}

CommandLine parse_powerspec_command_line(int argc, const char* const* argv,
                                         PowerspecOptions& options) {
    return parse_command_line(argc, argv, powerspec_syntax(), &options);
}
