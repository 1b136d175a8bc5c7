#include "powerspec/options.h"

#include <cstring>

#include "console/console.h"
#include "console/messages.h"
#include "parallel/parallel.h"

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
    if (value != nullptr && std::strcmp(value, "hann") == 0) {
        settings_of(settings).window = SpectrumWindow::hann;
    } else if (value != nullptr && std::strcmp(value, "none") == 0) {
        settings_of(settings).window = SpectrumWindow::none;
    } else {
        return MESSAGE_UNKNOWN_WINDOW;
    }
    return nullptr;
}

const char* parse_profile(const char* value, void* settings) {
    if (value == nullptr || value[0] == '\0') return MESSAGE_PROFILE_NAME_MISSING;
    require_file_name_fits(value);
    settings_of(settings).profile_name = value;
    return nullptr;
}

// Decimal digits only, 1 .. THREADS_MAX: no sign, no blanks, nothing after.
const char* parse_threads(const char* value, void* settings) {
    if (value == nullptr || value[0] == '\0') return MESSAGE_BAD_THREAD_COUNT;
    int threads = 0;
    for (const char* digit = value; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9') return MESSAGE_BAD_THREAD_COUNT;
        threads = threads * 10 + (*digit - '0');
        if (threads > THREADS_MAX) return MESSAGE_BAD_THREAD_COUNT;
    }
    if (threads < 1) return MESSAGE_BAD_THREAD_COUNT;
    settings_of(settings).threads = threads;
    return nullptr;
}

// Not constexpr: the help texts are those of the console's encoding, chosen at run time.
//  name           value              help             manual entry          parser
const CommandOption OPTIONS[] = {
    {"--log", nullptr, USAGE_LOG, "--log", parse_log},
    {"--any-image", nullptr, USAGE_ANY_IMAGE, "--any-image", parse_any_image},
    {"--window", "hann|none", USAGE_WINDOW, "--window=hann|none", parse_window},
    {"--profile", USAGE_FILE_VALUE, USAGE_PROFILE, "--profile=FILE", parse_profile},
    {"--threads", USAGE_THREAD_VALUE, USAGE_THREADS, "--threads=N", parse_threads},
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
