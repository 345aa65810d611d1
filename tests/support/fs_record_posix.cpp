// Recording the score file's calls under its seam: the POSIX calls (see fs_record.h).
#include "support/fs_record.h"

#include "scores/score_fs_posix.h"

#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace rec = fs_record_detail;

namespace {

// Set by the scope's constructor to score_fs as it was then. Each r_ function forwards to it, so
// whatever table was in place (the system's, or fs_faults') still does the real work.
score_fs_calls next; // the table in place when the recording started

// What the recorder knows of one open descriptor, from r_open until r_close.
struct open_file
{
    int inode = 0; // 0: not a file of the recorded folder
    bool folder = false;
    std::string name;
    uint64_t position = 0;
};
// Keyed by descriptor. A descriptor opened before the recording started is absent, so its calls
// are forwarded and not recorded.
std::map<int, open_file> files;
bool renamed = false;       // a rename has been recorded
bool flush_dropped = false; // drop_flush_after_rename has been applied
bool key_moved = false;     // key_renamed_first has moved the key already

const char* const NEW_SCORES = "scores.txt.new";
const char* const NEW_KEY = "scores.cle.new";

// Replaces the path's last component with `name`: "./data/scores.txt.new" and "scores.cle.new"
// give "./data/scores.cle.new". A path with no slash gives `name` alone.
std::string sibling(const std::string& path, const std::string& name)
{
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

int r_open(const char* path, int flags, mode_t mode)
{
    const std::string name = rec::name_in_folder(path);
    // Judged from the recording's own table of names, not the disk. An O_CREAT open is recorded as
    // a create only for a name the recording does not hold.
    const bool existed = !name.empty() && rec::inode_of(name) != 0;
    const int fd = next.open(path, flags, mode);
    if (fd < 0)
        return fd;
    open_file file;
    if ((flags & O_DIRECTORY) != 0) {
        // Getting "x" back for a child path means `path` is the recorded folder itself. Only that
        // folder's fsync becomes flush_dir; directory descriptors never get an inode.
        file.folder = rec::name_in_folder(std::string(path) + "/x") == "x";
    } else if (!name.empty()) {
        file.name = name;
        // An O_CREAT open of a file already there changes nothing unless O_TRUNC is given, which
        // is recorded as a cut to length 0.
        if ((flags & O_CREAT) != 0 && !existed) {
            rec::begin_call();
            file.inode = rec::create(name);
        } else {
            file.inode = rec::inode_of(name);
            if ((flags & O_TRUNC) != 0 && file.inode != 0) {
                rec::begin_call();
                rec::resize(file.inode, 0);
            }
        }
    }
    // Files outside the folder are kept too, with inode 0, so later calls find them and skip
    // recording.
    files[fd] = file;
    return fd;
}

ssize_t r_write(int fd, const void* bytes, size_t count)
{
    // The position starts at 0 and only recorded writes move it, so writes are placed one after
    // another from the start. Only the bytes the call reports written are recorded.
    const ssize_t n = next.write(fd, bytes, count);
    const auto found = files.find(fd);
    if (n > 0 && found != files.end() && found->second.inode != 0) {
        rec::begin_call();
        rec::write(found->second.inode, found->second.position,
                   std::string(static_cast<const char*>(bytes), static_cast<size_t>(n)));
        found->second.position += static_cast<uint64_t>(n);
    }
    return n;
}

int r_fsync(int fd)
{
    // A failed fsync records nothing. The real flush is made before any fault is looked at, so a
    // fault only keeps it out of the recording, and the recording then treats it as never made.
    const int result = next.fsync(fd);
    const auto found = files.find(fd);
    if (result != 0 || found == files.end())
        return result;
    const fs_record_faults& faults = rec::active->faults;
    if (found->second.folder) {
        // Only the first folder flush after a recorded rename is dropped; later ones are recorded
        // as usual.
        if (faults.drop_flush_after_rename && renamed && !flush_dropped) {
            flush_dropped = true;
            return result;
        }
        rec::begin_call();
        rec::flush_dir();
    } else if (found->second.inode != 0) {
        if (faults.drop_new_scores_flush && found->second.name == NEW_SCORES)
            return result;
        rec::begin_call();
        rec::flush_file(found->second.inode);
    }
    return result;
}

int r_close(int fd)
{
    // The descriptor is forgotten first because the next open may be given the same number.
    files.erase(fd);
    return next.close(fd);
}

int r_rename(const char* from, const char* to)
{
    const std::string name = rec::name_in_folder(from), to_name = rec::name_in_folder(to);
    // Under key_renamed_first, the score file's rename first moves the key over scores.cle, and
    // both renames share one recorded call. The game's own later rename of the key then reports
    // success without touching the disk.
    if (rec::active->faults.key_renamed_first) {
        if (name == NEW_KEY && key_moved)
            return 0; // done before the score file's
        if (name == NEW_SCORES && rec::inode_of(NEW_KEY) != 0) {
            const std::string key_from = sibling(from, NEW_KEY),
                              key_to = sibling(from, "scores.cle");
            if (next.rename(key_from.c_str(), key_to.c_str()) != 0)
                return -1;
            key_moved = true;
            rec::begin_call();
            rec::rename(NEW_KEY, "scores.cle");
            renamed = true;
            const int result = next.rename(from, to);
            // Added to the call begun for the key's rename, with no begin_call of its own.
            if (result == 0)
                rec::rename(name, to_name);
            return result;
        }
    }
    const int result = next.rename(from, to);
    // A rename whose source or target lies outside the folder is made but not recorded.
    if (result == 0 && !name.empty() && !to_name.empty()) {
        rec::begin_call();
        rec::rename(name, to_name);
        renamed = true;
    }
    return result;
}

int r_unlink(const char* path)
{
    const int result = next.unlink(path);
    const std::string name = rec::name_in_folder(path);
    if (result == 0 && !name.empty()) {
        rec::begin_call();
        rec::remove(name);
    }
    return result;
}

int r_lstat(const char* path, struct stat* st)
{
    return next.lstat(path, st);
}

ssize_t r_readlink(const char* path, char* buffer, size_t size)
{
    return next.readlink(path, buffer, size);
}

int r_access(const char* path, int mode)
{
    return next.access(path, mode);
}

int r_fchmod(int fd, mode_t mode) // the mode is not part of what a power cut may lose here
{
    return next.fchmod(fd, mode);
}

int r_ftruncate(int fd, off_t length)
{
    // The length is recorded as given, whether it cuts or grows the file. The followed write
    // position does not move.
    const int result = next.ftruncate(fd, length);
    const auto found = files.find(fd);
    if (result == 0 && found != files.end() && found->second.inode != 0) {
        rec::begin_call();
        rec::resize(found->second.inode, static_cast<uint64_t>(length));
    }
    return result;
}

int r_try_lock(const char* directory)
{
    return next.try_lock(directory);
}

void r_unlock(int fd)
{
    next.unlock(fd);
}

} // namespace

const bool fs_record_flushes_folders = true;

fs_record_scope::fs_record_scope(fs_recording& recording, const std::string& folder)
{
    // rec::active, which the wrappers read on every call, is set first. The per-recording flags
    // are reset before the table is swapped, so no wrapper runs with state from an earlier
    // recording.
    rec::start(recording, folder);
    files.clear();
    renamed = flush_dropped = key_moved = false;
    next = score_fs;
    score_fs =
        score_fs_calls{r_open,     r_write,  r_fsync,  r_close,     r_rename,   r_unlink, r_lstat,
                       r_readlink, r_access, r_fchmod, r_ftruncate, r_try_lock, r_unlock};
}

fs_record_scope::~fs_record_scope()
{
    // Puts back exactly the table seen at construction, wrappers installed on top of this one
    // included.
    score_fs = next;
    rec::active = nullptr;
    files.clear();
}
