// The two-dimensional passes of the any-length backend: columns, real column
// pairs, row groups and the conjugate halves, each line through the batch
// transform of any_length_1d.cpp.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "memory_pages/page_memory.h"
#include "parallel/parallel.h"
#include "transform/any_length.h"
#include "transform/any_length_lines.h"
#include "transform/lanes.h"

namespace {

using any_length_lines::LANE_BUFFER_COUNT;
using any_length_lines::LANE_IMAG_OFFSET;
using any_length_lines::LANE_STAGE_BUFFER_SIZE;
using any_length_lines::LineScaling;
using any_length_lines::prepare_tables;
using any_length_lines::scaling_for;
using any_length_lines::transform_lane_batch;

// The caller's array, stored column by column: element [x][y] at
// re[x * stride + y] and im[x * stride + y].
struct Square {
    double* re;
    double* im;
    int stride;
    double* re_column(int x) const { return re + static_cast<std::ptrdiff_t>(x) * stride; }
    double* im_column(int x) const { return im + static_cast<std::ptrdiff_t>(x) * stride; }
};

// The imaginary parts [x0 .. x0+COLUMNS-1][0 .. height-1] as bit patterns ORed together,
// the columns read side by side so that several streams of memory are in flight.
template <int COLUMNS>
std::uint64_t imaginary_bits(const double* im, int column_stride, int x0, int height) {
    std::uint64_t bits = 0;
    for (int y = 0; y < height; ++y) {
        for (int c = 0; c < COLUMNS; ++c) {
            std::uint64_t value;
            std::memcpy(&value, &im[static_cast<std::ptrdiff_t>(x0 + c) * column_stride + y],
                        sizeof value);
            bits |= value;
        }
    }
    return bits;
}

}  // namespace

// The ORed bit patterns have no bit but the sign; the columns are shared among
// the threads in runs of whole columns.
bool any_length_imaginary_parts_zero(const double* im, int column_stride, int width, int height,
                                     int workers) {
    constexpr int STREAMS = 4;
    const int groups = (width + STREAMS - 1) / STREAMS;
    const int per_task = workers <= 1 ? groups : (groups + 8 * workers - 1) / (8 * workers);
    const int tasks = (groups + per_task - 1) / per_task;
    std::atomic<bool> nonzero{false};
    run_tasks(tasks, workers, [&](int task, int) {
        const int x_end =
            (task + 1) * per_task * STREAMS < width ? (task + 1) * per_task * STREAMS : width;
        int x0 = task * per_task * STREAMS;
        for (; x0 + STREAMS <= x_end; x0 += STREAMS) {
            if (nonzero.load(std::memory_order_relaxed)) return;
            if ((imaginary_bits<STREAMS>(im, column_stride, x0, height) << 1) != 0) {
                nonzero.store(true, std::memory_order_relaxed);
                return;
            }
        }
        for (; x0 < x_end; ++x0) {
            if ((imaginary_bits<1>(im, column_stride, x0, height) << 1) != 0) {
                nonzero.store(true, std::memory_order_relaxed);
                return;
            }
        }
    });
    return !nonzero.load(std::memory_order_relaxed);
}

namespace {

// Stands in for the columns past the edge of an odd width.
// Not const: zero and writable, it takes no room in the program file.
double zero_column[ANY_LENGTH_MAX] = {};

// Rows transformed per sweep over x. Each x of a sweep is another page of the
// work area, so a wide group means few sweeps, and few misses of the address
// translation cache, per row.
constexpr int ROW_GROUP = 8 * LANES;
constexpr int ROW_GROUP_BATCHES = ROW_GROUP / LANES;
constexpr int LINE_VALUES = 64 / sizeof(double);  // doubles per cache line
static_assert(ROW_GROUP % LINE_VALUES == 0);

// The rows of one group between the sweeps: batch b, real parts [b][0][x] and
// imaginary parts [b][1][x].
using RowStrip = Lanes[ROW_GROUP_BATCHES][2][ANY_LENGTH_MAX];
alignas(64) RowStrip first_row_strip;

// The buffers of one thread: the batch's two stage buffers (any_length_lines.h)
// and the row strip; those above for the calling thread (worker 0), blocks of
// page memory for the others, made once when a pass first needs them and kept
// for the run. The tables are shared, filled before the threads start.
struct WorkerBuffers {
    Lanes* lanes = nullptr;  // LANE_BUFFER_COUNT stage buffers
    RowStrip* strip = nullptr;
    Lanes* lane_buffer(int index) const { return lanes + index * LANE_STAGE_BUFFER_SIZE; }
};
WorkerBuffers worker_buffers[THREADS_MAX] = {{any_length_lines::lane_buffers, &first_row_strip}};
int workers_with_lanes = 1;
int workers_with_strips = 1;

// Makes the stage buffers (and with `strips` the row strips) of workers
// 0 .. workers-1 where they are missing; returns how many workers have them
// (fewer when memory runs short).
int prepare_worker_buffers(int workers, bool strips) {
    while (workers_with_lanes < workers) {
        void* const lanes = allocate_page_memory(sizeof(Lanes) * LANE_BUFFER_COUNT *
                                                 static_cast<std::size_t>(LANE_STAGE_BUFFER_SIZE));
        if (lanes == nullptr) break;
        worker_buffers[workers_with_lanes++].lanes = static_cast<Lanes*>(lanes);
    }
    int ready = workers < workers_with_lanes ? workers : workers_with_lanes;
    if (!strips) return ready;
    while (workers_with_strips < ready) {
        void* const strip = allocate_page_memory(sizeof(RowStrip));
        if (strip == nullptr) break;
        worker_buffers[workers_with_strips++].strip = static_cast<RowStrip*>(strip);
    }
    return ready < workers_with_strips ? ready : workers_with_strips;
}

// Tasks of `per_task` consecutive items of `items` for `workers` threads:
// several for each thread, so that a thread slowed by other work leaves its
// share to the others.
int items_per_task(int items, int workers) {
    return workers <= 1 ? items : (items + 8 * workers - 1) / (8 * workers);
}

// Calls body(first, end, buffers) for runs of the items 0 .. items-1 on up to
// `workers` threads, with the buffers of the thread that takes the run.
template <typename Body>
void for_item_runs(int items, int workers, const Body& body) {
    const int per_task = items_per_task(items, workers);
    const int tasks = (items + per_task - 1) / per_task;
    run_tasks(tasks, workers, [&](int task, int worker) {
        const int first = task * per_task;
        const int end = first + per_task < items ? first + per_task : items;
        body(first, end, worker_buffers[worker]);
    });
}

// Transforms the columns 0 .. width-1, each of n elements, LANES columns per
// batch, one column at a time in the copies: the columns lie 16 KiB apart, so
// several at once would compete for the same cache sets.
void transform_columns(const Square& square, int n, int width, LineScaling scaling, int workers) {
    const int batches = (width + LANES - 1) / LANES;
    workers = prepare_worker_buffers(workers, false);
    for_item_runs(batches, workers, [&](int first, int end, const WorkerBuffers& buffers) {
        Lanes* const in = buffers.lane_buffer(0);
        for (int x0 = first * LANES; x0 < end * LANES && x0 < width; x0 += LANES) {
            const int lanes = width - x0 < LANES ? width - x0 : LANES;
            for (int b = 0; b < LANES; ++b) {
                const double* const re = b < lanes ? square.re_column(x0 + b) : zero_column;
                const double* const im = b < lanes ? square.im_column(x0 + b) : zero_column;
                for (int y = 0; y < n; ++y) {
                    in[y][b] = re[y];
                    in[y + LANE_IMAG_OFFSET][b] = im[y] * scaling.load_im;
                }
            }
            const Lanes* const out = transform_lane_batch(in, buffers.lane_buffer(1));
            for (int b = 0; b < lanes; ++b) {
                for (int y = 0; y < n; ++y) {
                    square.re_column(x0 + b)[y] = out[y][b] * scaling.store_re;
                    square.im_column(x0 + b)[y] = out[y + LANE_IMAG_OFFSET][b] * scaling.store_im;
                }
            }
        }
    });
}

// Lane b of to[y], y = 0 .. n-1, from columns[b][y]: four columns side by side,
// four values of each at a time through a 4 x 4 transpose. Moves values only.
[[gnu::always_inline]] inline void gather_four_columns(const double* const (&columns)[LANES], int n,
                                                       Lanes* to) {
    int y = 0;
    for (; y + LANES <= n; y += LANES) {
        Lanes c0, c1, c2, c3;
        load_lanes(c0, columns[0] + y);
        load_lanes(c1, columns[1] + y);
        load_lanes(c2, columns[2] + y);
        load_lanes(c3, columns[3] + y);
        transpose_lanes(c0, c1, c2, c3);
        to[y] = c0;
        to[y + 1] = c1;
        to[y + 2] = c2;
        to[y + 3] = c3;
    }
    for (; y < n; ++y) {
        for (int b = 0; b < LANES; ++b) to[y][b] = columns[b][y];
    }
}

// The columns a = 2 * (p0 + b) and a + 1 of the real column pairs of one batch,
// v = 0 .. rows-1, from the transform z of the lines a + i*(a + 1) (lane b):
//   a_re = (Z[v] + Z[-v]).re * half_re, a_im = (Z[v] - Z[-v]).im * half_im,
//   b_re = (Z[v] + Z[-v]).im * half_re, b_im = (Z[-v] - Z[v]).re * half_im,
// the same operations on every lane at once; a 4 x 4 transpose then turns four
// values of v into four consecutive values of each column.
struct RealPairColumns {
    double* a_re[LANES];
    double* a_im[LANES];
    double* b_re[LANES];
    double* b_im[LANES];
};

[[gnu::always_inline]] inline void store_transposed(double* const (&columns)[LANES], int v,
                                                    Lanes (&values)[LANES]) {
    transpose_lanes(values[0], values[1], values[2], values[3]);
    for (int b = 0; b < LANES; ++b) store_lanes(columns[b] + v, values[b]);
}

[[gnu::always_inline]] inline void split_real_pairs(const Lanes* z, int n, int rows, double half_re,
                                                    double half_im, const RealPairColumns& out) {
    constexpr int imag = LANE_IMAG_OFFSET;
    int v = 0;
    for (; v + LANES <= rows; v += LANES) {
        Lanes a_re[LANES], a_im[LANES], b_re[LANES], b_im[LANES];
        for (int t = 0; t < LANES; ++t) {
            const int at = v + t;
            const int mirror = at == 0 ? 0 : n - at;
            a_re[t] = (z[at] + z[mirror]) * half_re;
            a_im[t] = (z[at + imag] - z[mirror + imag]) * half_im;
            b_re[t] = (z[at + imag] + z[mirror + imag]) * half_re;
            b_im[t] = (z[mirror] - z[at]) * half_im;
        }
        store_transposed(out.a_re, v, a_re);
        store_transposed(out.a_im, v, a_im);
        store_transposed(out.b_re, v, b_re);
        store_transposed(out.b_im, v, b_im);
    }
    for (; v < rows; ++v) {
        const int mirror = v == 0 ? 0 : n - v;
        for (int b = 0; b < LANES; ++b) {
            out.a_re[b][v] = (z[v][b] + z[mirror][b]) * half_re;
            out.a_im[b][v] = (z[v + imag][b] - z[mirror + imag][b]) * half_im;
            out.b_re[b][v] = (z[v + imag][b] + z[mirror + imag][b]) * half_re;
            out.b_im[b][v] = (z[mirror][b] - z[v][b]) * half_im;
        }
    }
}

// Transforms the real columns 0 .. width-1, each of n elements, two at a time:
// columns a and b as the one line z = a + i*b, whose transform Z gives
// A[v] = (Z[v] + conj(Z[-v])) / 2 and B[v] = (Z[v] - conj(Z[-v])) / (2i). Only
// v = 0 .. n/2 is stored. A batch whose four lanes all hold two columns of the
// array is copied in and out four columns at a time; the last, partial batch
// column by column.
void transform_real_column_batches(const Square& square, int n, int width, LineScaling scaling,
                                   int pair_first, int pair_end, const WorkerBuffers& buffers) {
    const int rows = n / 2 + 1;
    const double half_re = 0.5 * scaling.store_re;
    const double half_im = 0.5 * scaling.store_im;
    Lanes* const in = buffers.lane_buffer(0);
    for (int p0 = pair_first; p0 < pair_end; p0 += LANES) {
        // Lane b holds columns 2 * (p0 + b) and the one after it, or zeros past the
        // edge.
        const double* a_columns[LANES];
        const double* b_columns[LANES];
        for (int b = 0; b < LANES; ++b) {
            const int a_column = 2 * (p0 + b);
            a_columns[b] = a_column < width ? square.re_column(a_column) : zero_column;
            b_columns[b] = a_column + 1 < width ? square.re_column(a_column + 1) : zero_column;
        }
        run_kernel([&]() __attribute__((always_inline)) {
            gather_four_columns(a_columns, n, in);
            gather_four_columns(b_columns, n, in + LANE_IMAG_OFFSET);
        });
        const Lanes* const z = transform_lane_batch(in, buffers.lane_buffer(1));
        if (2 * (p0 + LANES) <= width) {
            RealPairColumns out;
            for (int b = 0; b < LANES; ++b) {
                const int a_column = 2 * (p0 + b);
                out.a_re[b] = square.re_column(a_column);
                out.a_im[b] = square.im_column(a_column);
                out.b_re[b] = square.re_column(a_column + 1);
                out.b_im[b] = square.im_column(a_column + 1);
            }
            run_kernel([&]() __attribute__((always_inline)) {
                split_real_pairs(z, n, rows, half_re, half_im, out);
            });
            continue;
        }
        for (int b = 0; b < LANES; ++b) {
            const int a_column = 2 * (p0 + b);
            if (a_column >= width) break;
            double* const a_re = square.re_column(a_column);
            double* const a_im = square.im_column(a_column);
            for (int v = 0; v < rows; ++v) {
                const int mirror = v == 0 ? 0 : n - v;
                a_re[v] = (z[v][b] + z[mirror][b]) * half_re;
                a_im[v] = (z[v + LANE_IMAG_OFFSET][b] - z[mirror + LANE_IMAG_OFFSET][b]) * half_im;
            }
            if (a_column + 1 >= width) break;
            double* const b_re = square.re_column(a_column + 1);
            double* const b_im = square.im_column(a_column + 1);
            for (int v = 0; v < rows; ++v) {
                const int mirror = v == 0 ? 0 : n - v;
                b_re[v] = (z[v + LANE_IMAG_OFFSET][b] + z[mirror + LANE_IMAG_OFFSET][b]) * half_re;
                b_im[v] = (z[mirror][b] - z[v][b]) * half_im;
            }
        }
    }
}

void transform_real_columns(const Square& square, int n, int width, LineScaling scaling,
                            int workers) {
    const int pairs = (width + 1) / 2;
    const int batches = (pairs + LANES - 1) / LANES;
    workers = prepare_worker_buffers(workers, false);
    for_item_runs(batches, workers, [&](int first, int end, const WorkerBuffers& buffers) {
        transform_real_column_batches(square, n, width, scaling, first * LANES,
                                      end * LANES < pairs ? end * LANES : pairs, buffers);
    });
}

// How far ahead the sweeps ask for the lines of the work area: no hardware
// prefetcher follows a stride of a page or more.
constexpr int PREFETCH_DISTANCE = 16;

// Transforms the rows v0 .. v0 + count - 1 (count <= ROW_GROUP), each of n
// elements x = 0 .. n-1, which lie side by side for each x: one sweep reads them
// all into the strip, each batch of LANES rows is transformed there, and one
// sweep writes them all back. With a `mirror_height` H (0: none) that sweep also
// writes, for every row 0 < v < H - H/2 of the group, the row H - v of the
// transform of a real image, F[(n - x) % n][H - v] = conj(F[x][v]) (a copy and a
// negation, exact), so that the rows above H/2 need no pass of their own. The
// array is taken by value, so that its pointers and stride stay in registers
// while the sweeps store through them.
[[gnu::always_inline]] inline void transform_row_group_body(const Square square, int n, int v0,
                                                            int count, LineScaling scaling,
                                                            const WorkerBuffers buffers,
                                                            int mirror_height) {
    RowStrip& strip = *buffers.strip;
    const int batches = (count + LANES - 1) / LANES;
    auto lanes_of = [count](int b) {
        return count - b * LANES < LANES ? count - b * LANES : LANES;
    };
    for (int x = 0; x < n; ++x) {
        if (x + PREFETCH_DISTANCE < n) {
            for (int line = 0; line < count; line += LINE_VALUES) {
                __builtin_prefetch(&square.re_column(x + PREFETCH_DISTANCE)[v0 + line]);
                __builtin_prefetch(&square.im_column(x + PREFETCH_DISTANCE)[v0 + line]);
            }
        }
        for (int b = 0; b < batches; ++b) {
            load_first_lanes(strip[b][0][x], &square.re_column(x)[v0 + b * LANES], lanes_of(b));
            load_first_lanes(strip[b][1][x], &square.im_column(x)[v0 + b * LANES], lanes_of(b));
        }
    }
    Lanes* const in = buffers.lane_buffer(0);
    for (int b = 0; b < batches; ++b) {
        for (int x = 0; x < n; ++x) {
            in[x] = strip[b][0][x];
            in[x + LANE_IMAG_OFFSET] = strip[b][1][x] * scaling.load_im;
        }
        const Lanes* const out = transform_lane_batch(in, buffers.lane_buffer(1));
        for (int x = 0; x < n; ++x) {
            strip[b][0][x] = out[x] * scaling.store_re;
            strip[b][1][x] = out[x + LANE_IMAG_OFFSET] * scaling.store_im;
        }
    }
    for (int x = 0; x < n; ++x) {
        if (x + PREFETCH_DISTANCE < n) {
            for (int line = 0; line < count; line += LINE_VALUES) {
                __builtin_prefetch(&square.re_column(x + PREFETCH_DISTANCE)[v0 + line], 1);
                __builtin_prefetch(&square.im_column(x + PREFETCH_DISTANCE)[v0 + line], 1);
            }
        }
        for (int b = 0; b < batches; ++b) {
            store_first_lanes(&square.re_column(x)[v0 + b * LANES], strip[b][0][x], lanes_of(b));
            store_first_lanes(&square.im_column(x)[v0 + b * LANES], strip[b][1][x], lanes_of(b));
        }
        if (mirror_height == 0) continue;
        // Row v goes to row H - v of column (n - x) % n: a batch whose four rows
        // are all mirrored goes as one reversed run.
        const int mirror_end = mirror_height - mirror_height / 2;  // rows v < this
        double* const mirror_re = square.re_column(x == 0 ? 0 : n - x) + mirror_height;
        double* const mirror_im = square.im_column(x == 0 ? 0 : n - x) + mirror_height;
        for (int b = 0; b < batches; ++b) {
            const int v = v0 + b * LANES;
            if (v >= 1 && v + LANES <= mirror_end && lanes_of(b) == LANES) {
                const Lanes re =
                    __builtin_shufflevector(strip[b][0][x], strip[b][0][x], 3, 2, 1, 0);
                const Lanes im =
                    -__builtin_shufflevector(strip[b][1][x], strip[b][1][x], 3, 2, 1, 0);
                store_lanes(mirror_re - (v + LANES - 1), re);
                store_lanes(mirror_im - (v + LANES - 1), im);
                continue;
            }
            for (int lane = 0; lane < lanes_of(b); ++lane) {
                if (v + lane < 1 || v + lane >= mirror_end) continue;
                mirror_re[-(v + lane)] = strip[b][0][x][lane];
                mirror_im[-(v + lane)] = -strip[b][1][x][lane];
            }
        }
    }
}

void transform_row_group(const Square& square, int n, int v0, int count, LineScaling scaling,
                         const WorkerBuffers& buffers, int mirror_height) {
    const Square by_value = square;
    const WorkerBuffers buffers_by_value = buffers;
    run_kernel([=]() __attribute__((always_inline)) {
        transform_row_group_body(by_value, n, v0, count, scaling, buffers_by_value, mirror_height);
    });
}

// The ends of the row groups of transform_rows over `rows` rows whose first 64-byte
// line of real parts holds `lead` rows before row 0. Every group is a run of such
// lines (the first and the last of them partly the array's), at most ROW_GROUP
// rows. On one thread the groups are as long as that. On several, the lines are
// dealt into as few rounds of one group per thread as groups of half that length
// allow, the groups of nearly equal length, the longer first, so that the threads,
// which take them in order, finish close together: 641 rows on 8 threads in groups
// of 32 would leave three threads idle for the last round, and the shorter groups
// let the threads that other work slows leave more of theirs to the others
// (1000 x 1000 on 8 threads 0.87 of the time of groups of up to 32 rows, 1280 x
// 1280 0.97; on one thread groups of 16 took 1.1 times as long).
std::vector<int> row_group_ends(int rows, int lead, int workers) {
    constexpr int GROUP_LINES = ROW_GROUP / LINE_VALUES;
    const int first_line_end = LINE_VALUES - lead % LINE_VALUES;
    const int lines =
        rows <= first_line_end ? 1 : 1 + (rows - first_line_end + LINE_VALUES - 1) / LINE_VALUES;
    int groups = (lines + GROUP_LINES - 1) / GROUP_LINES;
    if (workers > 1) {
        constexpr int SHARED_GROUP_LINES = GROUP_LINES / 2;
        const int per_worker = (lines + workers - 1) / workers;
        const int rounds = (per_worker + SHARED_GROUP_LINES - 1) / SHARED_GROUP_LINES;
        groups = rounds * workers < lines ? rounds * workers : lines;
    }
    std::vector<int> ends;
    int line_total = 0;
    for (int group = 0; group < groups; ++group) {
        if (workers > 1) {
            line_total += lines / groups + (group < lines % groups ? 1 : 0);
        } else {
            line_total = line_total + GROUP_LINES < lines ? line_total + GROUP_LINES : lines;
        }
        const int end = first_line_end + (line_total - 1) * LINE_VALUES;
        ends.push_back(end < rows ? end : rows);
    }
    return ends;
}

// Transforms the rows v = 0 .. rows-1, each of n elements, in the groups of
// row_group_ends, which are shared among the threads.
// With a `mirror_height` H (rows = H/2 + 1 of a real image) the rows above H/2
// follow as the groups are written (transform_row_group_body).
void transform_rows(const Square& square, int n, int rows, LineScaling scaling, int workers,
                    int mirror_height = 0) {
    const int lead = static_cast<int>(reinterpret_cast<std::uintptr_t>(square.re) / sizeof(double) %
                                      LINE_VALUES);
    workers = prepare_worker_buffers(workers, true);
    const std::vector<int> ends = row_group_ends(rows, lead, workers);
    const int groups = static_cast<int>(ends.size());
    for_item_runs(groups, workers, [&](int first, int end, const WorkerBuffers& buffers) {
        for (int group = first; group < end; ++group) {
            const int v0 = group == 0 ? 0 : ends[static_cast<std::size_t>(group - 1)];
            const int v_end = ends[static_cast<std::size_t>(group)];
            transform_row_group(square, n, v0, v_end - v0, scaling, buffers, mirror_height);
        }
    });
}

// The elements v > height/2 of the transforms of real columns, from those below
// them: G[x][v] = conj(G[x][height - v]).
void fill_conjugate_columns(const Square& square, int width, int height, int workers) {
    for_item_runs(width, workers, [&](int first, int end, const WorkerBuffers&) {
        for (int x = first; x < end; ++x) {
            double* const re = square.re_column(x);
            double* const im = square.im_column(x);
            for (int v = height / 2 + 1; v < height; ++v) {
                re[v] = re[height - v];
                im[v] = -im[height - v];
            }
        }
    });
}

bool fits(int length, int count, int column_stride, int stride_need) {
    return length >= 1 && length <= ANY_LENGTH_MAX && count >= 1 && count <= ANY_LENGTH_MAX &&
           column_stride >= stride_need;
}

}  // namespace

// Data flow. A complex array: LANES columns at a time are copied into a batch,
// transformed and copied back; then the rows, up to ROW_GROUP at a time, the
// same way through the row strip. A real array (imaginary parts all zero), for
// example 5 x 5: the column pairs (0, 1), (2, 3) and (4, zero) are three complex
// lines of one batch; their transforms give columns 0 .. 4 at v = 0, 1, 2 (real
// and imaginary parts); rows 0, 1 and 2 are transformed; then row 3 is
// F[u][3] = conj(F[(5 - u) % 5][2]) and row 4 is F[u][4] = conj(F[(5 - u) % 5][1]).
// A width x height array has columns of height and rows of width elements; the
// tables of each length are made when its pass begins.
void any_length_transform_2d(double* re, double* im, int column_stride, int width, int height,
                             bool inverse, int workers, bool known_real) {
    if (!fits(width, height, column_stride, height)) return;
    const Square square{re, im, column_stride};
    const bool real =
        known_real || any_length_imaginary_parts_zero(im, column_stride, width, height, workers);
    prepare_tables(height);
    const LineScaling down = scaling_for(inverse, height);
    if (real) {
        transform_real_columns(square, height, width, down, workers);
    } else {
        transform_columns(square, height, width, down, workers);
    }
    prepare_tables(width);
    const LineScaling across = scaling_for(inverse, width);
    if (real) {
        transform_rows(square, width, height / 2 + 1, across, workers, height);
    } else {
        transform_rows(square, width, height, across, workers);
    }
}

void any_length_transform_columns(double* re, double* im, int column_stride, int n, int count,
                                  bool inverse, int workers, bool known_real) {
    if (!fits(n, count, column_stride, n)) return;
    const Square square{re, im, column_stride};
    prepare_tables(n);
    const LineScaling scaling = scaling_for(inverse, n);
    if (known_real || any_length_imaginary_parts_zero(im, column_stride, count, n, workers)) {
        transform_real_columns(square, n, count, scaling, workers);
        fill_conjugate_columns(square, count, n, workers);
    } else {
        transform_columns(square, n, count, scaling, workers);
    }
}

void any_length_transform_rows(double* re, double* im, int column_stride, int n, int count,
                               bool inverse, bool of_real_image, int workers) {
    if (!fits(n, count, column_stride, count)) return;
    const Square square{re, im, column_stride};
    prepare_tables(n);
    if (of_real_image) {
        transform_rows(square, n, count / 2 + 1, scaling_for(inverse, n), workers, count);
    } else {
        transform_rows(square, n, count, scaling_for(inverse, n), workers);
    }
}
