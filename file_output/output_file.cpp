#include "file_output/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include "console/console.h"
#include "console/messages.h"
#include "file_output/disk_sync.h"

namespace {

// Where the output goes once links are followed, and how.
struct Target {
    std::string path;        // the file to replace or create
    bool direct = false;     // not a regular file: written in place
    unsigned int mode = 0;   // permission bits the new file gets
    bool replaces = false;   // an existing file is replaced
    unsigned int owner = 0;  // its owner and group (POSIX)
    unsigned int group = 0;
};

// Which file a file is, on its disk: the same under every name and link.
struct FileIdentity {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The file that the last call of write_output_file replaced or made.
FileIdentity last_written;

// The run's input file (remember_input_file).
FileIdentity run_input;

// The folder part of `path`, with its separator ("" for a name in the current folder).
std::string folder_of(const std::string& path) {
#ifdef _WIN32
    const std::size_t end = path.find_last_of("/\\:");
#else
    const std::size_t end = path.find_last_of('/');
#endif
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// Six characters that differ between runs and between attempts of one run. They
// only spread the names; the exclusive creation is what keeps runs apart.
std::string name_suffix(unsigned int attempt) {
#ifdef _WIN32
    const auto process = static_cast<std::uint64_t>(_getpid());
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const auto now = static_cast<std::uint64_t>(counter.QuadPart);
#else
    const auto process = static_cast<std::uint64_t>(getpid());
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    const auto now = static_cast<std::uint64_t>(time.tv_sec) * 1000000000u +
                     static_cast<std::uint64_t>(time.tv_nsec);
#endif
    std::uint64_t mix = (process * 0x9E3779B97F4A7C15u) ^ now ^ (attempt * 0xBF58476D1CE4E5B9u);
    mix ^= mix >> 31;
    mix *= 0x94D049BB133111EBu;
    mix ^= mix >> 29;
    constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string suffix(6, '0');
    for (char& c : suffix) {
        c = digits[mix % 36];
        mix /= 36;
    }
    return suffix;
}

// The base of the temporary name: the target's own name, cut (before any byte of
// a multi-byte character) so that the temporary name stays within the usual
// limit of 255 bytes for one name.
std::string temporary_stem(const std::string& path) {
    constexpr std::size_t longest = 200;
    std::string name = path.substr(folder_of(path).size());
    if (name.size() > longest) {
        name.resize(longest);
        while (!name.empty() && static_cast<unsigned char>(name.back()) >= 0x80) name.pop_back();
    }
    return name;
}

// The name of the temporary file that exists and is ours, for the signal
// handler; nullptr when there is none. It changes only with the clean-up signals
// blocked. A writer called while another one is under way (a test does that)
// puts the other's name back when it is done.
const char* volatile pending_temporary = nullptr;

#ifdef _WIN32

// Console interrupts on Windows end the process from another thread; the
// temporary file is then left, like after a kill.
class CleanupSignals {
  public:
    CleanupSignals() {}
};
class SignalsBlocked {
  public:
    SignalsBlocked() {}
};

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileIdentity{true, info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Fills `target` for `file_name`; `written` means that it may be written.
OutputResult find_target(const char* file_name, Target& target) {
    target = Target{};
    target.path = file_name;
    const HANDLE file =
        CreateFileA(file_name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? OutputResult::written
                                                      : OutputResult::cannot_open;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    BY_HANDLE_FILE_INFORMATION console{};
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (known && output != INVALID_HANDLE_VALUE && output != nullptr &&
        GetFileInformationByHandle(output, &console) != 0 &&
        identity_of(info) == identity_of(console)) {
        return OutputResult::same_as_console;
    }
    if (type != FILE_TYPE_DISK || !known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        target.direct = true;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        return OutputResult::cannot_open;
    }
    return OutputResult::written;
}

FileIdentity identity_of_open(std::FILE* file) {
    BY_HANDLE_FILE_INFORMATION info{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &info) == 0) return {};
    return identity_of(info);
}

FileIdentity identity_of_name(const char* file_name) {
    const HANDLE file =
        CreateFileA(file_name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known ? identity_of(info) : FileIdentity{};
}

// The identity of an open file on the disk; none for a device, a pipe or a folder.
FileIdentity identity_of_open_regular(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {};
    }
    return identity_of(info);
}

std::FILE* create_temporary(const char* name) {
    const int descriptor =
        _open(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) _close(descriptor);
    return file;
}

// Windows keeps no owner, group or POSIX permission bits to give.
bool finish_file(std::FILE* file, const Target&) {
    return sync_to_disk(_fileno(file));
}

bool replace_with_temporary(const std::string& temporary, const std::string& path) {
    return MoveFileExA(temporary.c_str(), path.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void remove_temporary(const std::string& temporary) {
    DeleteFileA(temporary.c_str());
}

void sync_folder(const std::string&) {}

#else

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

sigset_t cleanup_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : CLEANUP_SIGNALS) sigaddset(&set, signal_number);
    return set;
}

// Async-signal-safe calls only: unlink, signal and raise.
extern "C" void remove_temporary_and_end(int signal_number) {
    if (const char* name = pending_temporary) unlink(name);
    // The run then ends as the signal would have ended it: the default action,
    // delivered when this handler returns.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the temporary file
// before they end the run; a signal the run was started to ignore (nohup) stays
// ignored. SIGXFSZ is ignored, so that a write past the file size limit fails
// with EFBIG and takes the path of every failed write instead of ending the run
// with the temporary file left.
class CleanupSignals {
  public:
    CleanupSignals() {
        struct sigaction cleanup {};
        cleanup.sa_handler = remove_temporary_and_end;
        cleanup.sa_mask = cleanup_signal_set();
        for (std::size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i) {
            installed_[i] = sigaction(CLEANUP_SIGNALS[i], nullptr, &previous_[i]) == 0 &&
                            previous_[i].sa_handler != SIG_IGN &&
                            sigaction(CLEANUP_SIGNALS[i], &cleanup, nullptr) == 0;
        }
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        size_limit_ignored_ = sigaction(SIGXFSZ, &ignore, &previous_size_limit_) == 0;
    }
    ~CleanupSignals() {
        if (size_limit_ignored_) sigaction(SIGXFSZ, &previous_size_limit_, nullptr);
        for (std::size_t i = 0; i < std::size(CLEANUP_SIGNALS); ++i) {
            if (installed_[i]) sigaction(CLEANUP_SIGNALS[i], &previous_[i], nullptr);
        }
    }
    CleanupSignals(const CleanupSignals&) = delete;
    CleanupSignals& operator=(const CleanupSignals&) = delete;

  private:
    struct sigaction previous_[std::size(CLEANUP_SIGNALS)] = {};
    bool installed_[std::size(CLEANUP_SIGNALS)] = {};
    struct sigaction previous_size_limit_ = {};
    bool size_limit_ignored_ = false;
};

// Holds the clean-up signals back while the temporary file comes into being or
// goes, so that the handler never sees it half made or half gone.
class SignalsBlocked {
  public:
    SignalsBlocked() {
        const sigset_t set = cleanup_signal_set();
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

  private:
    sigset_t previous_;
};

FileIdentity identity_of(const struct stat& status) {
    return FileIdentity{true, static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

// Follows symbolic links at the end of `file_name` to the name a shell's '>'
// would write; "" when a link cannot be read or they go round in a circle.
std::string follow_links(const char* file_name) {
    constexpr int most_links = 40;  // the kernel's own limit
    std::string path = file_name;
    for (int links = 0; links < most_links; ++links) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        char link[4096];
        const ssize_t length = readlink(path.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) return "";
        std::string next(link, static_cast<std::size_t>(length));
        path = next[0] == '/' ? next : folder_of(path) + next;
    }
    return "";
}

// Whether `path` (an existing regular file, `status` its own) is the root of a
// mount (a bind-mounted file), which no rename can replace. Where the system
// does not say (before Linux 5.8, other systems), a device other than its
// folder's tells.
bool is_mount_point(const std::string& path, const struct stat& status,
                    const struct stat& folder_status) {
#if defined(__linux__) && defined(STATX_ATTR_MOUNT_ROOT)
    struct statx file {};
    if (statx(AT_FDCWD, path.c_str(), 0, 0, &file) == 0 &&
        (file.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (file.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
#else
    static_cast<void>(path);
#endif
    return status.st_dev != folder_status.st_dev;
}

// Whether the folder of the existing file `path` (`status` its own) is sure to
// refuse the rename over it: a sticky folder (/tmp) lets only the file's owner,
// the folder's owner and root replace a file, and a mount point cannot be
// replaced. Known before anything is written, so refused at once.
bool rename_refused(const std::string& path, const struct stat& status) {
    const std::string folder = folder_of(path);
    const char* const folder_name = folder.empty() ? "." : folder.c_str();
    struct stat folder_status {};
    // A folder that cannot be looked at refuses the temporary file too.
    if (stat(folder_name, &folder_status) != 0) return false;
    const uid_t user = geteuid();
    if ((folder_status.st_mode & S_ISVTX) != 0 && user != 0 && user != status.st_uid &&
        user != folder_status.st_uid) {
        return true;
    }
    return is_mount_point(path, status, folder_status);
}

// Fills `target` for `file_name`; `written` means that it may be written.
OutputResult find_target(const char* file_name, Target& target) {
    target = Target{};
    struct stat status {};
    if (stat(file_name, &status) == 0) {
        // A character device (/dev/null, a terminal) that is also the console takes both
        // texts without spoiling a file; any other file would mix them.
        struct stat console {};
        if (!S_ISCHR(status.st_mode) && fstat(STDOUT_FILENO, &console) == 0 &&
            identity_of(console) == identity_of(status)) {
            return OutputResult::same_as_console;
        }
        if (!S_ISREG(status.st_mode)) {
            target.path = file_name;
            target.direct = true;
            return OutputResult::written;
        }
        // A file the user may not write stays protected, as it is from '>'.
        if (access(file_name, W_OK) != 0) return OutputResult::cannot_open;
        target.mode = status.st_mode & 0777;
        target.replaces = true;
        target.owner = status.st_uid;
        target.group = status.st_gid;
    } else if (errno == ENOENT) {
        const mode_t mask = umask(0);
        umask(mask);
        target.mode = 0666 & ~mask;
    } else {
        return OutputResult::cannot_open;
    }
    target.path = follow_links(file_name);
    if (target.path.empty()) return OutputResult::cannot_open;
    if (target.replaces && rename_refused(target.path, status)) return OutputResult::cannot_open;
    return OutputResult::written;
}

FileIdentity identity_of_open(std::FILE* file) {
    struct stat status {};
    return fstat(fileno(file), &status) == 0 ? identity_of(status) : FileIdentity{};
}

FileIdentity identity_of_name(const char* file_name) {
    struct stat status {};
    return stat(file_name, &status) == 0 ? identity_of(status) : FileIdentity{};
}

// The identity of an open regular file; none for a device, a FIFO or a folder.
FileIdentity identity_of_open_regular(std::FILE* file) {
    struct stat status {};
    return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) ? identity_of(status)
                                                                        : FileIdentity{};
}

// Created readable by its owner only; it gets its final permission bits once complete.
std::FILE* create_temporary(const char* name) {
    const int descriptor = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) return nullptr;
    std::FILE* file = fdopen(descriptor, "wb");
    if (file == nullptr) close(descriptor);
    return file;
}

// Gives the temporary file the group of the file it replaces (as root, its owner
// too), as '>' keeps them. Where the group cannot be given (the user is not in
// it, or the file system keeps one owner for all), `mode` loses the group's bits:
// they were meant for that group, not the user's own. Any other failure is one.
bool give_owner_and_group(int descriptor, const Target& target, unsigned int& mode) {
    struct stat own {};
    if (fstat(descriptor, &own) != 0) return false;
    const bool as_root = geteuid() == 0;
    const auto owner = as_root ? static_cast<uid_t>(target.owner) : own.st_uid;
    const auto group = static_cast<gid_t>(target.group);
    if (own.st_uid == owner && own.st_gid == group) return true;
    if (fchown(descriptor, as_root ? owner : static_cast<uid_t>(-1), group) == 0) return true;
    if (errno != EPERM && errno != EINVAL) return false;
    mode &= ~0070u;
    return true;
}

// Whether the failure `error` of fchmod says that the file system keeps no
// permission bits (ENOTSUP and EOPNOTSUPP are one number on some systems).
bool keeps_no_permission_bits(int error) {
    if (error == ENOTSUP || error == ENOSYS) return true;
    return error == EOPNOTSUPP;
}

// The owner, group and permission bits, then the sync, so that all of them reach
// the disk with the contents. A file system that keeps no permission bits at all
// says so (ENOTSUP); any other failure of fchmod is a failure of the write.
bool finish_file(std::FILE* file, const Target& target) {
    const int descriptor = fileno(file);
    unsigned int mode = target.mode;
    if (target.replaces && !give_owner_and_group(descriptor, target, mode)) return false;
    if (fchmod(descriptor, static_cast<mode_t>(mode)) != 0 && !keeps_no_permission_bits(errno)) {
        return false;
    }
    return sync_to_disk(descriptor);
}

bool replace_with_temporary(const std::string& temporary, const std::string& path) {
    return rename(temporary.c_str(), path.c_str()) == 0;
}

void remove_temporary(const std::string& temporary) {
    unlink(temporary.c_str());
}

// Makes the rename itself survive a power cut. A file system that cannot sync a
// folder has the new name all the same, so a failure here is no failure of the run.
void sync_folder(const std::string& path) {
    const std::string folder = folder_of(path);
    const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    static_cast<void>(sync_to_disk(descriptor));
    close(descriptor);
}

#endif

// Opens a temporary file beside `path` under a name no other file has, and
// names it in `temporary`. Returns nullptr when none can be made (no write
// permission in the folder, say).
std::FILE* open_temporary_beside(const std::string& path, std::string& temporary) {
    const std::string start = folder_of(path) + "." + temporary_stem(path) + ".";
    constexpr unsigned int attempts = 100;
    for (unsigned int attempt = 0; attempt < attempts; ++attempt) {
        temporary = start + name_suffix(attempt) + ".tmp";
        const SignalsBlocked blocked;
        std::FILE* file = create_temporary(temporary.c_str());
        if (file != nullptr) {
            pending_temporary = temporary.c_str();
            return file;
        }
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

OutputResult replace_atomically(const Target& target, WriteContents write_contents,
                                const void* context) {
    const CleanupSignals cleanup;
    const char* const outer_temporary = pending_temporary;
    std::string temporary;
    std::FILE* file = open_temporary_beside(target.path, temporary);
    if (file == nullptr) return OutputResult::cannot_open;
    bool written = write_contents(file, context);
    written = std::fflush(file) == 0 && written;
    written = written && finish_file(file, target);
    // The temporary file becomes the target by its rename: the same file.
    const FileIdentity identity = identity_of_open(file);
    const bool closed = std::fclose(file) == 0;
    bool renamed = false;
    {
        const SignalsBlocked blocked;
        renamed = written && closed && replace_with_temporary(temporary, target.path);
        if (!renamed) remove_temporary(temporary);
        pending_temporary = outer_temporary;
    }
    if (!renamed) return OutputResult::write_failed;
    sync_folder(target.path);
    last_written = identity;
    return OutputResult::written;
}

// A device or a FIFO: there is no file to keep, so it is written as it stands.
OutputResult write_directly(const char* file_name, WriteContents write_contents,
                            const void* context) {
    std::FILE* file = std::fopen(file_name, "wb");
    if (file == nullptr) return OutputResult::cannot_open;
    const bool written = write_contents(file, context);
    const bool closed = std::fclose(file) == 0;
    return written && closed ? OutputResult::written : OutputResult::write_failed;
}

}  // namespace

OutputResult write_output_file(const char* file_name, WriteContents write_contents,
                               const void* context) {
    last_written = FileIdentity{};
    Target target;
    const OutputResult found = find_target(file_name, target);
    if (found != OutputResult::written) return found;
    if (target.direct) return write_directly(file_name, write_contents, context);
    return replace_atomically(target, write_contents, context);
}

bool names_last_written_file(const char* file_name) {
    return last_written.known && identity_of_name(file_name) == last_written;
}

WrittenFile last_written_file() {
    return WrittenFile{last_written.known, last_written.device, last_written.file};
}

bool names_file(const char* file_name, const WrittenFile& file) {
    return file.known &&
           identity_of_name(file_name) == FileIdentity{file.known, file.device, file.file};
}

void remember_input_file(std::FILE* file) {
    run_input = identity_of_open_regular(file);
}

bool names_input_file(const char* file_name) {
    return run_input.known && identity_of_name(file_name) == run_input;
}

void require_secondary_output_apart_from_input(const char* file_name, const char* option) {
    if (!names_input_file(file_name)) return;
    std::fprintf(console_output, FORMAT_OUTPUT_IS_INPUT, option);
    fail_with_message("");
}

void write_output_file_or_stop(const char* file_name, WriteContents write_contents,
                               const void* context) {
    switch (write_output_file(file_name, write_contents, context)) {
        case OutputResult::written:
            return;
        case OutputResult::cannot_open:
            fail_with_message(MESSAGE_CANNOT_OPEN);
        case OutputResult::write_failed:
            fail_with_message(MESSAGE_WRITE_FAILED);
        case OutputResult::same_as_console:
            fail_with_message(MESSAGE_OUTPUT_IS_CONSOLE);
    }
    fail_with_message(MESSAGE_WRITE_FAILED);
}
