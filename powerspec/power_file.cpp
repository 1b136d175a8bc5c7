#include "powerspec/power_file.h"

#include <atomic>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "file_output/output_file.h"
#include "image_slots/image_slots.h"
#include "memory_pages/large_pages.h"
#include "memory_pages/page_memory.h"
#include "parallel/parallel.h"
#include "powerspec/powers.h"
#include "transform/lanes.h"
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

// The four lanes of `value` at `at` as four such values, side by side.
using LaneBytes = unsigned char __attribute__((vector_size(LANES * sizeof(double))));

[[gnu::always_inline]] inline void write_big_endian_lanes(unsigned char* at, const Lanes& value) {
    LaneBytes bytes;
    std::memcpy(&bytes, &value, sizeof bytes);
    if constexpr (std::endian::native == std::endian::little) {
        bytes = __builtin_shufflevector(bytes, bytes, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                                        10, 9, 8, 23, 22, 21, 20, 19, 18, 17, 16, 31, 30, 29, 28,
                                        27, 26, 25, 24);
    }
    std::memcpy(at, &bytes, sizeof bytes);
}

// The rows of the file taken ROWS at a time (a block), so that each column of
// the work area is read some cache lines at a time.
constexpr int ROWS = 8;
static_assert(ROWS % LANES == 0, "a block's rows go four at a time");

// How many columns ahead a block's lines are asked for (8 to 32 were about as
// fast, none 1.3 to 1.5 times as slow at 1024 x 1024).
constexpr int PREFETCH_COLUMNS = 16;

// With threads, the blocks a thread may fill ahead of the one that writes.
constexpr int RING_BLOCKS_A_WORKER = 4;

// The bytes handed to one write at most, when the blocks allow (a write to a
// fast device costs about as much as filling a few blocks; 128 of them were a
// quarter of a 1024 x 1024 power file's time): whole blocks, at least one.
constexpr std::size_t WRITE_BYTES = std::size_t{1} << 19;

int blocks_a_write(std::size_t block_bytes) {
    const std::size_t blocks = WRITE_BYTES / block_bytes;
    return blocks < 1 ? 1 : static_cast<int>(blocks);
}

struct PowerFile {
    const std::string* header;
    PowerScaling scaling;
    WorkValues values;
};

// The geometry of the file's data: row y shows v = y - H/2 (element v mod H),
// column x u = x - W/2, as the spectrum image.
struct PowerRows {
    int width;
    int height;
    PowerScaling scaling;
    bool raw;
    // 1 / divisor where that is exact and dividing by the divisor is the same as
    // multiplying by it (a power of two: x / 2^k and x * 2^-k are the same real
    // number, rounded once either way); 0 otherwise.
    double reciprocal;
    std::size_t row_bytes;
    WorkValues values;

    static int source(int c, int side) {
        const int half = side / 2;
        return c < half ? c + (side - half) : c - half;
    }
};

// (p * factor) / divisor for one value or four side by side; raw: p itself,
// as (p * 1) / 1 is.
template <typename Value>
[[gnu::always_inline]] inline void scale_value(Value& p, const PowerRows& rows) {
    if (rows.raw) return;
    if (rows.reciprocal != 0.0) {
        p = (p * rows.scaling.factor) * rows.reciprocal;
    } else {
        p = (p * rows.scaling.factor) / rows.scaling.divisor;
    }
}

// The exact reciprocal of a divisor that is a power of two whose reciprocal is a
// normal double, 0 for any other.
double exact_reciprocal(double divisor) {
    const auto bits = std::bit_cast<std::uint64_t>(divisor);
    const std::uint64_t exponent = (bits >> 52) & 0x7FF;
    const bool power_of_two = (bits & ((std::uint64_t{1} << 52) - 1)) == 0 && (bits >> 63) == 0;
    // 2^(e - 1023) with e in 1 .. 2045: its reciprocal 2^(1023 - e) is normal.
    if (!power_of_two || exponent < 1 || exponent > 2045) return 0.0;
    return 1.0 / divisor;
}

// The big-endian scaled powers of the file's rows first .. first+count-1 (a
// block, count <= ROWS) at `at`, row k at k * pitch. Four rows whose elements
// follow each other in their columns, and four columns that follow each other,
// go as one 4 x 4 square: the powers of each column's four elements in lanes,
// turned into the four rows' values. Every value is the same rounded product,
// sum, product and quotient as one at a time.
template <WorkValues Values>
[[gnu::always_inline]] inline void fill_block_body(const PowerRows& rows, int first, int count,
                                                   unsigned char* at, std::size_t pitch) {
    const int width = rows.width;
    const double* const re = work_re;
    const double* const im = work_im;
    const std::ptrdiff_t stride = work_stride();
    int elements[ROWS];
    bool square_rows[ROWS / LANES];
    for (int row = 0; row < count; ++row) {
        elements[row] = PowerRows::source(first + row, rows.height);
    }
    for (int row = 0; row < count; row += LANES) {
        square_rows[row / LANES] =
            row + LANES <= count && elements[row + LANES - 1] == elements[row] + (LANES - 1);
    }
    for (int x = 0; x < width;) {
        const int column = PowerRows::source(x, width);
        const bool square_columns =
            x + LANES <= width && PowerRows::source(x + LANES - 1, width) == column + (LANES - 1);
        const int columns = square_columns ? LANES : 1;
        const double* const column_re = re + column * stride;
        const double* const column_im = im + column * stride;
        // The block's lines of the columns some way on: they are a column apart,
        // a stride the processor does not follow by itself.
        if (x + PREFETCH_COLUMNS < width) {
            const int ahead = PowerRows::source(x + PREFETCH_COLUMNS, width);
            for (int c = 0; c < columns && ahead + c < width; ++c) {
                const std::ptrdiff_t at_column = (ahead + c) * stride;
                __builtin_prefetch(re + at_column + elements[0]);
                __builtin_prefetch(re + at_column + elements[count - 1]);
                if (Values == WorkValues::transform) {
                    __builtin_prefetch(im + at_column + elements[0]);
                    __builtin_prefetch(im + at_column + elements[count - 1]);
                }
            }
        }
        unsigned char* const column_at = at + static_cast<std::size_t>(x) * 8;
        for (int row = 0; row < count; row += LANES) {
            unsigned char* const row_at = column_at + static_cast<std::size_t>(row) * pitch;
            if (square_columns && square_rows[row / LANES]) {
                const int element = elements[row];
                Lanes p[LANES];
                for (int k = 0; k < LANES; ++k) {
                    work_powers<Values>(p[k], column_re + k * stride, column_im + k * stride,
                                        element);
                    scale_value(p[k], rows);
                }
                transpose_lanes(p[0], p[1], p[2], p[3]);
                for (int k = 0; k < LANES; ++k) {
                    write_big_endian_lanes(row_at + static_cast<std::size_t>(k) * pitch, p[k]);
                }
                continue;
            }
            // A square that the centring splits, or the rest: one value at a time.
            const int rows_here = count - row < LANES ? count - row : LANES;
            for (int c = 0; c < columns; ++c) {
                for (int k = 0; k < rows_here; ++k) {
                    double p = work_power<Values>(column_re + c * stride, column_im + c * stride,
                                                  elements[row + k]);
                    scale_value(p, rows);
                    write_big_endian(row_at + static_cast<std::size_t>(k) * pitch +
                                         static_cast<std::size_t>(c) * 8,
                                     p);
                }
            }
        }
        x += columns;
    }
}

// The block of rows first .. first+count-1, side by side at `out`.
void fill_block(const PowerRows& rows, int first, int count, unsigned char* out) {
    if (rows.values == WorkValues::powers) {
        run_kernel([&]() __attribute__((always_inline)) {
            fill_block_body<WorkValues::powers>(rows, first, count, out, rows.row_bytes);
        });
    } else {
        run_kernel([&]() __attribute__((always_inline)) {
            fill_block_body<WorkValues::transform>(rows, first, count, out, rows.row_bytes);
        });
    }
}

// Waits until done() holds, giving the processor up meanwhile: what it waits
// for is a block that another thread is filling or writing. (std::atomic's
// wait, in MinGW's libstdc++ 12, left a run under Wine waiting for good.)
template <typename Done>
void wait_until(const Done& done) {
    while (!done()) std::this_thread::yield();
}

// The blocks of the file shared among the threads (write_shared_blocks).
struct SharedBlocks {
    const PowerRows* rows = nullptr;
    std::FILE* file = nullptr;
    int blocks = 0;
    int slots = 0;  // the ring's blocks
    std::size_t block_bytes = 0;
    unsigned char* ring = nullptr;
    std::atomic<int> next{0};            // the first block not yet taken
    std::atomic<int> written{0};         // the blocks written, in order
    std::atomic<bool> writing{false};    // the calling thread has begun to write
    std::atomic<bool> failed{false};     // a write failed: nothing more is filled
    std::vector<std::atomic<int>> held;  // per slot: 1 + the block filled into it, 0 none

    // Rows `block` * ROWS on, into its slot of the ring.
    void fill(int block) {
        const int first = block * ROWS;
        const int count = rows->height - first < ROWS ? rows->height - first : ROWS;
        fill_block(*rows, first, count, slot_of(block));
        held[static_cast<std::size_t>(block % slots)].store(block + 1, std::memory_order_release);
    }
    unsigned char* slot_of(int block) const {
        return ring + block_bytes * static_cast<std::size_t>(block % slots);
    }
    // A thread that fills: takes the next block whose slot is free (its block
    // of one ring before written) until none is left. While the writer has not
    // begun, no slot is waited for: the writer takes what is left.
    void fill_blocks() {
        for (;;) {
            int block = next.load(std::memory_order_acquire);
            if (block >= blocks || failed.load(std::memory_order_acquire)) return;
            const int done = written.load(std::memory_order_acquire);
            if (block >= done + slots) {
                if (!writing.load(std::memory_order_acquire)) return;
                wait_until([&] { return written.load(std::memory_order_acquire) != done; });
                continue;
            }
            if (next.compare_exchange_weak(block, block + 1, std::memory_order_acq_rel)) {
                fill(block);
            }
        }
    }
    // The calling thread: every block in order, filled here when no thread
    // has taken it, waited for when one has, then written. Blocks that follow
    // each other in the ring go out in one write, up to blocks_a_write of them
    // and half the ring; a block that is not ready yet first sends those before
    // it, so that their slots are free for the threads that fill. False when a
    // write fails.
    bool write_blocks() {
        writing.store(true, std::memory_order_release);
        const int half_ring = slots > 1 ? slots / 2 : 1;
        const int most =
            blocks_a_write(block_bytes) < half_ring ? blocks_a_write(block_bytes) : half_ring;
        int pending = written.load(std::memory_order_acquire);  // first block not yet sent
        for (int block = pending; block < blocks; ++block) {
            int expected = block;
            if (next.compare_exchange_strong(expected, block + 1, std::memory_order_acq_rel)) {
                fill(block);
            } else {
                const std::atomic<int>& slot = held[static_cast<std::size_t>(block % slots)];
                if (slot.load(std::memory_order_acquire) != block + 1) {
                    if (block > pending && !send(pending, block)) return false;
                    pending = block;
                    wait_until([&] { return slot.load(std::memory_order_acquire) == block + 1; });
                }
            }
            const bool last = block + 1 == blocks;
            const bool wraps = (block + 1) % slots == 0;
            if (last || wraps || block + 1 - pending >= most) {
                if (!send(pending, block + 1)) return false;
                pending = block + 1;
            }
        }
        return true;
    }
    // Writes the blocks first .. end-1, which lie side by side in the ring.
    bool send(int first, int end) {
        const int first_row = first * ROWS;
        const int end_row = end * ROWS < rows->height ? end * ROWS : rows->height;
        const std::size_t bytes = static_cast<std::size_t>(end_row - first_row) * rows->row_bytes;
        const bool ok = std::fwrite(slot_of(first), 1, bytes, file) == bytes;
        if (!ok) failed.store(true, std::memory_order_release);
        // A failure wakes every waiting thread with a count beyond every block.
        written.store(ok ? end : blocks + slots, std::memory_order_release);
        return ok;
    }
};

// Memory the blocks may be made in: `size` bytes at `bytes`, none when size is 0.
struct BlockRoom {
    unsigned char* bytes;
    std::size_t size;
};

// The data rows by blocks: filled by the threads of parallel.h into a ring of
// blocks while the calling thread writes them to `file` in their order, the
// only thread that writes. False when a write fails, or when the ring cannot be
// had (and nothing is written).
bool write_shared_blocks(std::FILE* file, const PowerRows& rows, int blocks, int workers,
                         const BlockRoom& room, bool& written_any) {
    written_any = false;
    const std::size_t block_bytes = rows.row_bytes * ROWS;
    // A few blocks a thread, in the room given when it holds them, else in memory
    // of its own of at least a large page: its first touch costs what about 32
    // small pages cost (large_pages.h).
    std::size_t ring_bytes = block_bytes * static_cast<std::size_t>(RING_BLOCKS_A_WORKER) *
                             static_cast<std::size_t>(workers);
    void* ring = nullptr;
    bool own = false;
    if (ring_bytes <= room.size) {
        // Memory in use already costs nothing more: twice the blocks where it holds
        // them, so that the writes of several blocks at once leave the threads
        // slots to fill.
        ring = room.bytes;
        ring_bytes = room.size < 2 * ring_bytes ? room.size : 2 * ring_bytes;
    } else {
        ring_bytes = (ring_bytes + LARGE_PAGE_BYTES - 1) / LARGE_PAGE_BYTES * LARGE_PAGE_BYTES;
        ring = allocate_page_memory(ring_bytes);
        if (ring == nullptr) return false;
        advise_large_pages(ring, ring_bytes, ring_bytes);
        own = true;
    }
    SharedBlocks shared;
    shared.rows = &rows;
    shared.file = file;
    shared.blocks = blocks;
    shared.slots = static_cast<int>(ring_bytes / block_bytes);
    shared.block_bytes = block_bytes;
    shared.ring = static_cast<unsigned char*>(ring);
    if (shared.slots > blocks) shared.slots = blocks;
    shared.held = std::vector<std::atomic<int>>(static_cast<std::size_t>(shared.slots));
    written_any = true;
    bool ok = true;
    // One task a thread; the calling thread (worker 0) writes in whichever it takes.
    run_tasks(workers, workers, [&](int, int worker) {
        if (worker == 0) {
            if (!shared.write_blocks()) ok = false;
        } else {
            shared.fill_blocks();
        }
    });
    // No task reached the calling thread: the blocks the others left, here.
    if (ok && !shared.writing.load(std::memory_order_acquire)) ok = shared.write_blocks();
    if (own) release_page_memory(ring);
    return ok;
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
    const auto row_bytes = static_cast<std::size_t>(width) * 8;
    const PowerRows rows{width,
                         height,
                         power.scaling,
                         power.scaling.factor == 1.0 && power.scaling.divisor == 1.0,
                         exact_reciprocal(power.scaling.divisor),
                         row_bytes,
                         power.values};
    const int blocks = (height + ROWS - 1) / ROWS;
    const int workers = workers_for(std::int64_t{width} * height, blocks);
    // When the powers are kept in re, the imaginary parts are read no more: their
    // memory, in use already, holds the blocks (a buffer's first touch, 3.7 us a
    // small page here, cost as much as the writes it saves).
    const BlockRoom room = power.values == WorkValues::powers
                               ? BlockRoom{reinterpret_cast<unsigned char*>(work_im),
                                           sizeof(double) * static_cast<std::size_t>(
                                                                work_area_elements(width, height))}
                               : BlockRoom{nullptr, 0};
    bool written_any = false;
    if (workers > 1 && !write_shared_blocks(file, rows, blocks, workers, room, written_any)) {
        if (written_any) return false;
    }
    if (!written_any) {
        // One thread, or no ring to be had: a few blocks a write where the room
        // holds them, else one.
        const std::size_t block_bytes = row_bytes * ROWS;
        int together = 1;
        std::vector<unsigned char> own;
        unsigned char* buffer = room.bytes;
        if (room.size >= block_bytes) {
            const std::size_t fit = room.size / block_bytes;
            together = blocks_a_write(block_bytes);
            if (static_cast<std::size_t>(together) > fit) together = static_cast<int>(fit);
        } else {
            own.resize(block_bytes);
            buffer = own.data();
        }
        for (int first = 0; first < height; first += ROWS * together) {
            int row = first;
            for (int k = 0; k < together && row < height; ++k, row += ROWS) {
                const int count = height - row < ROWS ? height - row : ROWS;
                fill_block(rows, row, count, buffer + static_cast<std::size_t>(k) * block_bytes);
            }
            const int end = row < height ? row : height;
            const std::size_t bytes = static_cast<std::size_t>(end - first) * row_bytes;
            if (std::fwrite(buffer, 1, bytes, file) != bytes) return false;
        }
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

void write_power_file(const char* file_name, const PowerFileSettings& settings, WorkValues values) {
    const std::string header = power_file_header(work_width, work_height, settings);
    const PowerFile power{&header, settings.scaling, values};
    write_output_file_or_stop(file_name, write_power_contents, &power);
    print_console(MESSAGE_POWER_DONE);
}

void write_power_file_to_standard_output(const PowerFileSettings& settings, WorkValues values) {
    const std::string header = power_file_header(work_width, work_height, settings);
    const PowerFile power{&header, settings.scaling, values};
    set_binary_mode(stdout);
    if (!write_power_contents(stdout, &power) || std::fflush(stdout) != 0 ||
        std::ferror(stdout) != 0) {
        fail_with_message(MESSAGE_WRITE_FAILED);
    }
    print_console(MESSAGE_POWER_DONE);
}
