// Making the score file's file-system calls fail on demand, through its seam: the POSIX calls.
#include "support/fs_faults.h"

#include "scores/score_fs_posix.h"
#include "support/system.h"

#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace {

// Set only while a scope lives; every f_ function dereferences it.
fs_faults* active = nullptr;
score_fs_calls next; // the table in place when the scope began: the system's, or a recorder's
// Descriptors opened at full_disk_path. Their writes fail with ENOSPC until they are closed.
std::set<int> full_disk_fds;

// Counts each call routed here, so exactly call number fail_at fails. With fail_at 0, none does,
// because the count is already 1 at the first call.
bool fails()
{
    ++active->calls;
    if (active->calls == active->fail_at) {
        errno = active->error;
        return true;
    }
    return false;
}

// The call just made was the one to stop at.
template <typename T> T made(T result)
{
    // The kill comes after the call has taken effect or failed, so a child stopped here leaves
    // exactly what that call left.
    if (active->kill_after != 0 && active->calls == active->kill_after)
        test_system::kill_self();
    return result;
}

bool refused()
{
    if (!active->refuse_new_files)
        return false;
    errno = EACCES;
    return true;
}

int f_open(const char* path, int flags, mode_t mode)
{
    // With refuse_new_files, only opens with O_CREAT are refused, so existing files still open.
    if (fails() || ((flags & O_CREAT) != 0 && refused()))
        return made(-1);
    const int fd = next.open(path, flags, mode);
    // Matched by exact path string; the same file reached by another spelling is not tracked.
    if (fd >= 0 && !active->full_disk_path.empty() && active->full_disk_path == path)
        full_disk_fds.insert(fd);
    return made(fd);
}

ssize_t f_write(int fd, const void* bytes, size_t count)
{
    if (fails())
        return made(-1);
    // Checked after fails(), so the counted failure takes precedence.
    if (full_disk_fds.count(fd) != 0) {
        errno = ENOSPC;
        return made(-1);
    }
    return made(next.write(fd, bytes, count));
}

int f_fsync(int fd)
{
    return made(fails() ? -1 : next.fsync(fd));
}

int f_close(int fd)
{
    // Erased before the real close, because the number may be reused by the next open.
    full_disk_fds.erase(fd);
    const int result = next.close(fd); // a failed close still releases the fd
    // The injected failure comes after the real close, so the descriptor is gone even when the
    // caller sees -1.
    return made(fails() ? -1 : result);
}

int f_rename(const char* from, const char* to)
{
    return made(fails() || refused() ? -1 : next.rename(from, to));
}

int f_unlink(const char* path)
{
    return made(fails() || refused() ? -1 : next.unlink(path));
}

int f_lstat(const char* path, struct stat* st)
{
    return made(fails() ? -1 : next.lstat(path, st));
}

ssize_t f_readlink(const char* path, char* buffer, size_t size)
{
    return made(fails() ? -1 : next.readlink(path, buffer, size));
}

int f_access(const char* path, int mode)
{
    return made(fails() ? -1 : next.access(path, mode));
}

int f_fchmod(int fd, mode_t mode)
{
    return made(fails() ? -1 : next.fchmod(fd, mode));
}

int f_ftruncate(int fd, off_t length)
{
    return made(fails() ? -1 : next.ftruncate(fd, length));
}

int f_try_lock(const char* directory)
{
    // Lock calls bypass fails() and made(), so they neither count nor trigger the kill.
    if (active->lock_error != 0) {
        errno = active->lock_error;
        return -1;
    }
    return next.try_lock(directory);
}

void f_unlock(int fd)
{
    next.unlock(fd);
}

} // namespace

fs_fault_scope::fs_fault_scope(fs_faults& faults)
{
    active = &faults;
    // Saved so that the f_ functions forward to it and the destructor restores it, whether it is
    // the system's table or a recorder's.
    next = score_fs;
    score_fs =
        score_fs_calls{f_open,     f_write,  f_fsync,  f_close,     f_rename,   f_unlink, f_lstat,
                       f_readlink, f_access, f_fchmod, f_ftruncate, f_try_lock, f_unlock};
}

fs_fault_scope::~fs_fault_scope()
{
    score_fs = next;
    active = nullptr;
    full_disk_fds.clear();
}
