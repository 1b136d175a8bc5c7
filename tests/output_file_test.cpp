#include "file_output/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/messages.h"
#include "file_output/disk_sync.h"
#include "image_slots/image_slots.h"
#include "image_slots/pgm_file.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// Every name in `dir`, hidden ones included.
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// The contents a test writes, and where a writer stops or does something on the way.
struct Contents {
    std::string bytes;
    std::size_t fail_after = std::string::npos;  // bytes written before it reports a failure
    void (*midway)(const Contents&) = nullptr;   // called after half of the bytes
    std::string path;                            // for `midway`
};

bool write_test_contents(std::FILE* file, const void* context) {
    const Contents& contents = *static_cast<const Contents*>(context);
    const std::size_t size = std::min(contents.bytes.size(), contents.fail_after);
    const std::size_t half = size / 2;
    if (std::fwrite(contents.bytes.data(), 1, half, file) != half) return false;
    // Bytes on their way to the file, not only in the stream's buffer.
    std::fflush(file);
    if (contents.midway != nullptr) contents.midway(contents);
    if (std::fwrite(contents.bytes.data() + half, 1, size - half, file) != size - half)
        return false;
    return size == contents.bytes.size();
}

std::string image_bytes(char seed, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(static_cast<std::size_t>(seed) + i * 7 % 251);
    return bytes;
}

// One sync of the writer, as seen while a test watches the name it writes.
struct SyncSeen {
    bool folder;            // of a folder, not of a file
    long long size;         // the size of the synced file then
    std::uint64_t file;     // which file or folder it was (0 where the platform has no number)
    std::string name_held;  // what the watched name held then ("" while it did not exist)
};
std::vector<SyncSeen> syncs_seen;
std::string watched_name;  // none while empty

}  // namespace

// The suite's own definition of the writer's sync (disk_sync.h): notes each sync while a test
// watches a name, then syncs as the library does.
bool sync_to_disk(int descriptor) {
    if (!watched_name.empty()) {
        struct stat status {};
        fstat(descriptor, &status);
        syncs_seen.push_back({(status.st_mode & S_IFMT) == S_IFDIR,
                              static_cast<long long>(status.st_size),
                              static_cast<std::uint64_t>(status.st_ino),
                              file_exists(watched_name) ? read_file(watched_name) : ""});
    }
#ifdef _WIN32
    return _commit(descriptor) == 0;
#else
    return fsync(descriptor) == 0;
#endif
}

// Every write of a regular file syncs the temporary file, with all of its bytes, before the
// rename makes it the file of the name; then, where a rename does not write through by itself
// (not on Windows), the folder that holds the file, so that the new name is on the disk too.
TEST(OutputFile, SyncsTheFileBeforeItsRenameAndTheFolderAfter) {
    const std::string dir = test_directory();
    fs::create_directory(dir + "/elsewhere");
    struct Case {
        const char* name;
        const char* old_bytes;  // nullptr: no file before
        const char* link;       // the name written, a link to it; nullptr: none
    };
    std::vector<Case> cases = {{"new file", nullptr, nullptr}, {"existing file", "old", nullptr}};
#ifndef _WIN32
    cases.push_back({"link into another folder", "old", "away.pgm"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + (c.link != nullptr ? "/elsewhere/out.pgm" : "/out.pgm");
        const std::string path = c.link != nullptr ? dir + "/" + c.link : file;
        fs::remove(file);
        fs::remove(path);
        if (c.old_bytes != nullptr) write_file(file, c.old_bytes);
        if (c.link != nullptr) fs::create_symlink("elsewhere/out.pgm", path);
        Contents contents{image_bytes('s', 65581), std::string::npos, nullptr, ""};
        syncs_seen.clear();
        watched_name = path;
        EXPECT_EQ(write_output_file(path.c_str(), write_test_contents, &contents),
                  OutputResult::written);
        watched_name.clear();
        ASSERT_TRUE(read_file(file) == contents.bytes);
#ifdef _WIN32
        ASSERT_EQ(syncs_seen.size(), 1u) << "one sync: the file";
#else
        ASSERT_EQ(syncs_seen.size(), 2u) << "two syncs: the file, then its folder";
#endif
        const SyncSeen& synced = syncs_seen[0];
        EXPECT_FALSE(synced.folder);
        EXPECT_EQ(synced.size, static_cast<long long>(contents.bytes.size()))
            << "the file was synced before all of its bytes reached it";
        EXPECT_TRUE(synced.name_held == (c.old_bytes != nullptr ? c.old_bytes : ""))
            << "the file was synced after its rename";
#ifndef _WIN32
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        EXPECT_EQ(synced.file, static_cast<std::uint64_t>(status.st_ino))
            << "the synced file is not the one the name now has";
        const SyncSeen& folder = syncs_seen[1];
        EXPECT_TRUE(folder.folder);
        ASSERT_EQ(stat(fs::path(file).parent_path().c_str(), &status), 0);
        EXPECT_EQ(folder.file, static_cast<std::uint64_t>(status.st_ino))
            << "the folder synced is not the one that holds the file";
        EXPECT_TRUE(folder.name_held == contents.bytes)
            << "the folder was synced before the rename";
#endif
    }
}

// An existing or a new file gets exactly the new contents; nothing else is left
// in the folder. A writer that fails, early or late, leaves the old file as it
// was and nothing beside it.
TEST(OutputFile, ReplacesWholeOrNotAtAll) {
    const std::string dir = test_directory();
    const std::string path = dir + "/out.pgm";
    const std::string old_bytes = image_bytes('o', 70000);
    struct Case {
        const char* name;
        bool exists;
        std::size_t fail_after;
        OutputResult result;
    };
    const Case cases[] = {
        {"new file", false, std::string::npos, OutputResult::written},
        {"existing file", true, std::string::npos, OutputResult::written},
        {"fails at once", true, 0, OutputResult::write_failed},
        {"fails after its header", true, 45, OutputResult::write_failed},
        {"fails late in the raster", true, 65000, OutputResult::write_failed},
        {"fails, new file", false, 30000, OutputResult::write_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        if (c.exists) write_file(path, old_bytes);
        Contents contents{image_bytes('n', 65581), c.fail_after, nullptr, ""};
        EXPECT_EQ(write_output_file(path.c_str(), write_test_contents, &contents), c.result);
        if (c.result == OutputResult::written) {
            EXPECT_TRUE(read_file(path) == contents.bytes);
        } else if (c.exists) {
            EXPECT_TRUE(read_file(path) == old_bytes);
        }
        const std::set<std::string> expected = c.exists || c.result == OutputResult::written
                                                   ? std::set<std::string>{"out.pgm"}
                                                   : std::set<std::string>{};
        EXPECT_EQ(names_in(dir), expected);
    }
}

// A second run that writes the same name while the first is half way through:
// each writes its own temporary file, so the name always holds one complete
// image, the second's until the first one ends, then the first's.
TEST(OutputFile, RunsOnOneNameEachWriteTheirOwnFile) {
    const std::string dir = test_directory();
    const std::string path = dir + "/out.pgm";
    write_file(path, "old");
    static std::string second_bytes;
    second_bytes = image_bytes('b', 65581);
    Contents first{image_bytes('a', 65581), std::string::npos, nullptr, path};
    first.midway = [](const Contents& outer) {
        Contents second{second_bytes, std::string::npos, nullptr, ""};
        EXPECT_EQ(write_output_file(outer.path.c_str(), write_test_contents, &second),
                  OutputResult::written);
        EXPECT_TRUE(read_file(outer.path) == second_bytes);
    };
    EXPECT_EQ(write_output_file(path.c_str(), write_test_contents, &first), OutputResult::written);
    EXPECT_TRUE(read_file(path) == first.bytes);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"out.pgm"});
}

#ifndef _WIN32

namespace {

// Lets writes of this process go no further than `bytes` into any file (EFBIG),
// as a full disk would, until it goes out of scope.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previous_signal_)(int) = nullptr;
};

void fill_slot_pattern(int slot, int width, int height) {
    slot_width[slot] = width;
    slot_height[slot] = height;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            slot_pixels[slot][x][y] = static_cast<std::uint8_t>(x * 3 + y);
    }
}

unsigned int permission_bits(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 0777u;
}

}  // namespace

// The writer of PGM files meets a write that fails (the file size limit here, a
// full disk in use): at the header, in the raster, and at the close, whose
// flush sends a small file's only bytes. The old file stays byte for byte,
// through a symbolic link and under both names of a hard link too, and no
// temporary file is left.
TEST(OutputFile, FailedWritesKeepTheOldFile) {
    const std::string dir = test_directory();
    const std::string old_bytes = image_bytes('o', 5000);
    struct Case {
        const char* name;
        int side;
        rlim_t limit;
    };
    const Case cases[] = {
        {"at the header", 256, 0},     {"at the raster's first byte", 256, 45},
        {"in the raster", 256, 30000}, {"one byte short", 256, 65580},
        {"at the close", 4, 20},
    };
    const char* outputs[] = {"plain.pgm", "link.pgm", "hard.pgm"};
    for (const Case& c : cases) {
        for (const char* output : outputs) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << output);
            for (const auto& name : names_in(dir)) fs::remove(dir + "/" + name);
            write_file(dir + "/plain.pgm", old_bytes);
            fs::create_symlink("plain.pgm", dir + "/link.pgm");
            write_file(dir + "/target.pgm", old_bytes);
            fs::create_hard_link(dir + "/target.pgm", dir + "/hard.pgm");
            const std::set<std::string> before = names_in(dir);
            fill_slot_pattern(0, c.side, c.side);
            const std::string path = dir + "/" + output;
            int status = 0;
            const std::string printed = run_dialogue("", status, [&] {
                // The console goes through a pipe, which the limit does not touch.
                int ends[2];
                ASSERT_EQ(pipe(ends), 0);
                std::FILE* console = fdopen(ends[1], "w");
                std::FILE* const dialogue = console_output;
                console_output = console;
                try {
                    const FileSizeLimit limit(c.limit);
                    write_pgm_slot(0, path.c_str());
                } catch (const ProgramStopped&) {
                    std::fclose(console);
                    console_output = dialogue;
                    const std::string message = read_file("/dev/fd/" + std::to_string(ends[0]));
                    close(ends[0]);
                    print_console(message.c_str());
                    throw;
                }
                ADD_FAILURE() << "the write did not fail";
            });
            EXPECT_EQ(status, 1);
            EXPECT_EQ(printed, MESSAGE_WRITE_FAILED);
            for (const char* name : {"plain.pgm", "target.pgm", "hard.pgm"})
                EXPECT_TRUE(read_file(dir + "/" + name) == old_bytes) << name;
            EXPECT_TRUE(fs::is_symlink(dir + "/link.pgm"));
            EXPECT_EQ(names_in(dir), before);
        }
    }
}

// A symbolic link is followed as a shell's '>' follows it: the link stays and
// its target (in whatever folder) gets the new image. A hard link stops being
// one. The new file keeps the permission bits of the one it replaces; a new one
// gets 0666 less the umask.
TEST(OutputFile, LinksAndPermissions) {
    const std::string dir = test_directory();
    fs::create_directory(dir + "/elsewhere");
    const std::string image = image_bytes('n', 1000);
    const std::string old_bytes = "old";
    struct Case {
        const char* name;
        const char* write;   // the name written
        const char* result;  // the file that must get the image
    };
    const Case cases[] = {
        {"relative link", "rel.pgm", "target.pgm"},
        {"absolute link", "abs.pgm", "target.pgm"},
        {"link to a link", "chain.pgm", "target.pgm"},
        {"link into another folder", "away.pgm", "elsewhere/far.pgm"},
        {"dangling link: its target is made", "dangling.pgm", "elsewhere/new.pgm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir + "/target.pgm", old_bytes);
        write_file(dir + "/elsewhere/far.pgm", old_bytes);
        fs::remove(dir + "/elsewhere/new.pgm");
        fs::permissions(dir + "/target.pgm", fs::perms(0640));
        fs::permissions(dir + "/elsewhere/far.pgm", fs::perms(0604));
        for (const char* link : {"rel.pgm", "abs.pgm", "chain.pgm", "away.pgm", "dangling.pgm"})
            fs::remove(dir + "/" + link);
        fs::create_symlink("target.pgm", dir + "/rel.pgm");
        fs::create_symlink(dir + "/target.pgm", dir + "/abs.pgm");
        fs::create_symlink("rel.pgm", dir + "/chain.pgm");
        fs::create_symlink("elsewhere/far.pgm", dir + "/away.pgm");
        fs::create_symlink("elsewhere/new.pgm", dir + "/dangling.pgm");
        Contents contents{image, std::string::npos, nullptr, ""};
        const std::string path = dir + "/" + c.write;
        ASSERT_EQ(write_output_file(path.c_str(), write_test_contents, &contents),
                  OutputResult::written);
        EXPECT_TRUE(fs::is_symlink(path));
        EXPECT_TRUE(read_file(dir + "/" + c.result) == image);
        const std::string result = c.result;
        const unsigned int bits = result == "target.pgm" ? 0640u : 0604u;
        if (result != "elsewhere/new.pgm") {
            EXPECT_EQ(permission_bits(dir + "/" + result), bits);
        }
        if (result != "target.pgm") {
            EXPECT_EQ(read_file(dir + "/target.pgm"), old_bytes);
        }
        EXPECT_EQ(names_in(dir + "/elsewhere").size(), result == "elsewhere/new.pgm" ? 2u : 1u);
    }

    // A hard link: the written name gets the image, the other keeps the old bytes.
    write_file(dir + "/one.pgm", old_bytes);
    fs::create_hard_link(dir + "/one.pgm", dir + "/two.pgm");
    Contents contents{image, std::string::npos, nullptr, ""};
    ASSERT_EQ(write_output_file((dir + "/one.pgm").c_str(), write_test_contents, &contents),
              OutputResult::written);
    EXPECT_TRUE(read_file(dir + "/one.pgm") == image);
    EXPECT_EQ(read_file(dir + "/two.pgm"), old_bytes);

    // A new file under a umask of 027.
    const mode_t previous = umask(027);
    ASSERT_EQ(write_output_file((dir + "/fresh.pgm").c_str(), write_test_contents, &contents),
              OutputResult::written);
    umask(previous);
    EXPECT_EQ(permission_bits(dir + "/fresh.pgm"), 0640u);
}

// A file its user may not write is not replaced, as a shell's '>' would not
// write it. Permission bits do not stop root, so this runs for other users.
TEST(OutputFile, ReadOnlyFileStays) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes every file";
    const std::string dir = test_directory();
    write_file(dir + "/locked.pgm", "old");
    fs::permissions(dir + "/locked.pgm", fs::perms(0444));
    Contents contents{"new", std::string::npos, nullptr, ""};
    EXPECT_EQ(write_output_file((dir + "/locked.pgm").c_str(), write_test_contents, &contents),
              OutputResult::cannot_open);
    EXPECT_EQ(read_file(dir + "/locked.pgm"), "old");
    // A folder the user may not write holds no temporary file: refused, not written in place.
    fs::create_directory(dir + "/shut");
    write_file(dir + "/shut/kept.pgm", "old");
    fs::permissions(dir + "/shut", fs::perms(0555));
    EXPECT_EQ(write_output_file((dir + "/shut/kept.pgm").c_str(), write_test_contents, &contents),
              OutputResult::cannot_open);
    fs::permissions(dir + "/shut", fs::perms(0755));
    EXPECT_EQ(read_file(dir + "/shut/kept.pgm"), "old");
}

// A run that gets SIGINT, SIGTERM or SIGHUP half way through the write removes
// its temporary file and ends by that signal; the old file stays. A signal the
// run was started to ignore (nohup) stays ignored. SIGKILL cannot be caught: it
// leaves the temporary file, whose name says what it is, beside the old file,
// never a cut file at the name.
TEST(OutputFile, SignalsDuringTheWrite) {
    const std::string dir = test_directory();
    const std::string path = dir + "/out.pgm";
    const std::string old_bytes = image_bytes('o', 3000);
    struct Case {
        int signal_number;
        bool ignored;
    };
    const Case cases[] = {
        {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGKILL, false}, {SIGHUP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "signal " << c.signal_number << (c.ignored ? " ignored" : ""));
        for (const auto& name : names_in(dir)) fs::remove(dir + "/" + name);
        write_file(path, old_bytes);
        static int signal_number;
        signal_number = c.signal_number;
        Contents contents{image_bytes('n', 65581), std::string::npos, nullptr, path};
        contents.midway = [](const Contents&) { raise(signal_number); };
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.ignored) std::signal(c.signal_number, SIG_IGN);
            const OutputResult result =
                write_output_file(path.c_str(), write_test_contents, &contents);
            // Still ignored once the writer is done.
            const bool kept = !c.ignored || std::signal(c.signal_number, SIG_IGN) == SIG_IGN;
            _exit(result == OutputResult::written && kept ? 0 : 3);
        }
        int raw = 0;
        ASSERT_EQ(waitpid(child, &raw, 0), child);
        if (c.ignored) {
            ASSERT_TRUE(WIFEXITED(raw));
            EXPECT_EQ(WEXITSTATUS(raw), 0);
            EXPECT_TRUE(read_file(path) == contents.bytes);
            EXPECT_EQ(names_in(dir), std::set<std::string>{"out.pgm"});
            continue;
        }
        ASSERT_TRUE(WIFSIGNALED(raw));
        EXPECT_EQ(WTERMSIG(raw), c.signal_number);
        EXPECT_TRUE(read_file(path) == old_bytes);
        std::set<std::string> names = names_in(dir);
        if (c.signal_number != SIGKILL) {
            EXPECT_EQ(names, std::set<std::string>{"out.pgm"});
            continue;
        }
        ASSERT_EQ(names.size(), 2u);
        names.erase("out.pgm");
        const std::string left = *names.begin();
        EXPECT_EQ(left.rfind(".out.pgm.", 0), 0u) << left;
        EXPECT_EQ(left.size(), std::string(".out.pgm.XXXXXX.tmp").size()) << left;
        EXPECT_EQ(left.substr(left.size() - 4), ".tmp") << left;
    }
}

// Outputs that are not regular files are written as they stand: a FIFO stays a
// FIFO and its reader gets the bytes; /dev/null takes them; /dev/full refuses them.
TEST(OutputFile, OtherOutputsAreWrittenDirectly) {
    const std::string dir = test_directory();
    const std::string fifo = dir + "/fifo.pgm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = read_file(fifo); });
    Contents contents{image_bytes('n', 100000), std::string::npos, nullptr, ""};
    EXPECT_EQ(write_output_file(fifo.c_str(), write_test_contents, &contents),
              OutputResult::written);
    reader.join();
    EXPECT_TRUE(received == contents.bytes);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(write_output_file("/dev/null", write_test_contents, &contents),
              OutputResult::written);
    EXPECT_EQ(write_output_file("/dev/full", write_test_contents, &contents),
              OutputResult::write_failed);
    EXPECT_EQ(names_in(dir), std::set<std::string>{"fifo.pgm"});
}

#endif  // _WIN32

// Whole runs. An output that is the very file of standard output is refused
// before anything is written to it, under any name: the console text would
// otherwise land in the image.
TEST(OutputFileRuns, OutputThatIsStandardOutputIsRefused) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    ASSERT_EQ(run_program(RIPPLEGEN_PATH, dir, "", "", {"in.pgm"}).status, 0);
    std::string echo_lines = "";
    {
        char text[200];
        std::snprintf(text, sizeof text, FORMAT_ECHO_SIZE, 256, 256);
        echo_lines = text;
        std::snprintf(text, sizeof text, FORMAT_ECHO_MAX_GRAY, 255);
        echo_lines += std::string(text) + MESSAGE_READ_DONE + MESSAGE_SOURCE_DATA;
    }
    fs::create_symlink("command.out", dir + "/to_stdout.pgm");
    struct Case {
        const char* program;
        std::vector<std::string> arguments;
        std::string printed;
    };
    // run_program sends standard output to command.out.
    const Case cases[] = {
        {RIPPLEGEN_PATH, {"command.out"}, MESSAGE_OUTPUT_IS_CONSOLE},
        {RIPPLEGEN_PATH, {"/dev/stdout"}, MESSAGE_OUTPUT_IS_CONSOLE},
        {RIPPLEGEN_PATH, {"to_stdout.pgm"}, MESSAGE_OUTPUT_IS_CONSOLE},
        {POWERSPEC_PATH, {"in.pgm", "command.out"}, echo_lines + MESSAGE_OUTPUT_IS_CONSOLE},
        {POWERSPEC_PATH, {"in.pgm", "/dev/stdout"}, echo_lines + MESSAGE_OUTPUT_IS_CONSOLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        const ProcessResult result = run_program(c.program, dir, "", "", c.arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, c.printed);
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"in.pgm", "to_stdout.pgm"}));
    }
    // A character device that is also the console is no file to spoil: written as asked.
    EXPECT_EQ(run_shell(dir, program_command(RIPPLEGEN_PATH) + " /dev/null > /dev/null").status, 0);
}

// Two runs write one name at the same time, again and again: both succeed, and
// the name always ends holding one of the two complete images.
TEST(OutputFileRuns, ConcurrentRunsOnOneName) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    for (const char* name : {"a", "b"}) {
        std::vector<std::uint8_t> raster(512 * 512);
        for (std::size_t i = 0; i < raster.size(); ++i)
            raster[i] = static_cast<std::uint8_t>(name[0] == 'a' ? i % 7 * 30 : i % 13 * 19);
        write_file(dir + "/" + name + ".pgm", pgm_bytes(512, 512, raster));
        ASSERT_EQ(run_program(POWERSPEC_PATH, dir, "", "",
                              {name + std::string(".pgm"), name + std::string(".out")})
                      .status,
                  0);
    }
    const std::string a = read_file(dir + "/a.out");
    const std::string b = read_file(dir + "/b.out");
    ASSERT_NE(a, b);
    const std::string run = program_command(POWERSPEC_PATH);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int status =
            run_shell(dir, "(" + run + " a.pgm both.pgm > a.txt 2>&1; echo $? > a.status) & (" +
                               run + " b.pgm both.pgm > b.txt 2>&1; echo $? > b.status) & wait")
                .status;
        ASSERT_EQ(status, 0);
        EXPECT_EQ(read_file(dir + "/a.status"), "0\n");
        EXPECT_EQ(read_file(dir + "/b.status"), "0\n");
        const std::string both = read_file(dir + "/both.pgm");
        EXPECT_TRUE(both == a || both == b);
    }
    for (const auto& name : names_in(dir)) EXPECT_NE(name[0], '.') << name;
}

// On a full file system (a small tmpfs; mounting needs root) a spectrum written
// over its own input fails and leaves the input as it was, with no temporary
// file. Skipped where no file system can be mounted.
TEST(OutputFileRuns, FullFileSystemKeepsTheFile) {
    SKIP_WITHOUT_POSIX_SHELL();
    const std::string dir = test_directory();
    const std::string small = dir + "/small";
    fs::create_directory(small);
    if (run_shell(dir, "mount -t tmpfs -o size=96k ripple_test small 2>/dev/null").status != 0)
        GTEST_SKIP() << "cannot mount a small file system here (needs root)";
    std::vector<std::uint8_t> raster(200 * 200);
    for (std::size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<std::uint8_t>(i % 251);
    const std::string photo = pgm_bytes(200, 200, raster);
    write_file(small + "/photo.pgm", photo);
    write_file(small + "/filler", std::string(20000, 'f'));
    const ProcessResult result =
        run_program(POWERSPEC_PATH, dir, "", "", {"--log", "small/photo.pgm", "small/photo.pgm"});
    const std::string after = read_file(small + "/photo.pgm");
    const std::set<std::string> names = names_in(small);
    run_shell(dir, "umount small");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(MESSAGE_WRITE_FAILED), std::string::npos);
    EXPECT_TRUE(after == photo);
    EXPECT_EQ(names, (std::set<std::string>{"filler", "photo.pgm"}));
}
