// Recording the score file's calls under its seam: the Win32 calls (see fs_record.h). A
// handle's file pointer is followed, as WriteFile and SetEndOfFile work from it. No folder is
// ever flushed on Windows: no change of name is recorded as made durable by a flush. The
// lock's own calls (a folder opened to find its final path, the named mutex) change nothing.
#include "support/fs_record.h"

#include "scores/score_fs_windows.h"

#include <map>

namespace rec = fs_record_detail;

namespace {

// Set from score_win32 by the scope's constructor; each r_ function forwards to it.
score_win32_calls next; // the table in place when the recording started

struct open_file
{
    int inode = 0; // 0: not a file of the recorded folder
    std::string name;
    uint64_t position = 0;
};
// Keyed by handle. Folder handles opened with FILE_FLAG_BACKUP_SEMANTICS and files outside the
// folder are never entered.
std::map<HANDLE, open_file> files;
bool key_moved = false; // key_renamed_first has moved the key already

const char* const NEW_SCORES = "scores.txt.new";
const char* const NEW_KEY = "scores.cle.new";

// Turns a UTF-16 path into bytes one unit at a time: ASCII units are kept and every other unit
// becomes '?', so "data\é.txt" gives "data\?.txt". A null path gives "".
std::string narrow(LPCWSTR path)
{
    std::string out;
    for (; path != nullptr && *path != 0; ++path)
        out += *path < 128 ? static_cast<char>(*path) : '?';
    return out;
}

// Cuts at the last '/' or '\' and widens `name` byte by byte, which holds only for ASCII names
// such as the two passed here.
std::wstring sibling(LPCWSTR path, const std::string& name)
{
    std::wstring p = path;
    const size_t slash = p.find_last_of(L"/\\");
    p = slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
    return p + std::wstring(name.begin(), name.end());
}

HANDLE WINAPI r_create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD disposition, DWORD flags, HANDLE template_file)
{
    const std::string name = rec::name_in_folder(narrow(path));
    // Taken from the recording's table, as on POSIX.
    const bool existed = !name.empty() && rec::inode_of(name) != 0;
    HANDLE h = next.create_file(path, access, share, security, disposition, flags, template_file);
    // Failed opens, files outside the folder and folder handles are returned without an entry.
    if (h == INVALID_HANDLE_VALUE || name.empty() || (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0)
        return h;
    open_file file;
    file.name = name;
    // OPEN_ALWAYS on a missing name makes the file, so it is recorded as a create. CREATE_ALWAYS
    // on an existing file keeps its inode and is recorded as a cut to 0.
    if (!existed &&
        (disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) {
        rec::begin_call();
        file.inode = rec::create(name);
    } else {
        file.inode = rec::inode_of(name);
        if (file.inode != 0 && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
            rec::begin_call();
            rec::resize(file.inode, 0);
        }
    }
    files[h] = file;
    return h;
}

BOOL WINAPI r_write_file(HANDLE h, LPCVOID bytes, DWORD count, LPDWORD written,
                         LPOVERLAPPED overlapped)
{
    // Only the count in *written is recorded, at the followed file pointer, which then moves by
    // that count.
    const BOOL ok = next.write_file(h, bytes, count, written, overlapped);
    const auto found = files.find(h);
    if (ok && found != files.end() && found->second.inode != 0 && *written > 0) {
        rec::begin_call();
        rec::write(found->second.inode, found->second.position,
                   std::string(static_cast<const char*>(bytes), *written));
        found->second.position += *written;
    }
    return ok;
}

BOOL WINAPI r_flush_file_buffers(HANDLE h)
{
    // The real flush is made even when the fault then keeps it out of the recording.
    const BOOL ok = next.flush_file_buffers(h);
    const auto found = files.find(h);
    if (!ok || found == files.end() || found->second.inode == 0)
        return ok;
    if (rec::active->faults.drop_new_scores_flush && found->second.name == NEW_SCORES)
        return ok;
    rec::begin_call();
    rec::flush_file(found->second.inode);
    return ok;
}

BOOL WINAPI r_close_handle(HANDLE h)
{
    // The entry goes first because a later open may be given the same handle value.
    files.erase(h);
    return next.close_handle(h);
}

BOOL WINAPI r_move_file_ex(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    const std::string name = rec::name_in_folder(narrow(from));
    const std::string to_name = rec::name_in_folder(narrow(to));
    // As on POSIX, the key is moved over scores.cle before the score file, both in one recorded
    // call. A later move of the key only reports success.
    if (rec::active->faults.key_renamed_first) {
        if (name == NEW_KEY && key_moved)
            return TRUE; // done before the score file's
        if (name == NEW_SCORES && rec::inode_of(NEW_KEY) != 0) {
            const std::wstring key_from = sibling(from, NEW_KEY),
                               key_to = sibling(from, "scores.cle");
            if (!next.move_file_ex(key_from.c_str(), key_to.c_str(), flags))
                return FALSE;
            key_moved = true;
            rec::begin_call();
            rec::rename(NEW_KEY, "scores.cle");
            const BOOL ok = next.move_file_ex(from, to, flags);
            if (ok)
                rec::rename(name, to_name);
            return ok;
        }
    }
    const BOOL ok = next.move_file_ex(from, to, flags);
    // A move with either name outside the folder is made but not recorded.
    if (ok && !name.empty() && !to_name.empty()) {
        rec::begin_call();
        rec::rename(name, to_name);
    }
    return ok;
}

BOOL WINAPI r_delete_file(LPCWSTR path)
{
    const BOOL ok = next.delete_file(path);
    const std::string name = rec::name_in_folder(narrow(path));
    if (ok && !name.empty()) {
        rec::begin_call();
        rec::remove(name);
    }
    return ok;
}

DWORD WINAPI r_get_file_attributes(LPCWSTR path)
{
    return next.get_file_attributes(path);
}

BOOL WINAPI r_get_file_attributes_ex(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID info)
{
    return next.get_file_attributes_ex(path, level, info);
}

BOOL WINAPI r_set_file_pointer_ex(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER moved,
                                  DWORD method)
{
    const BOOL ok = next.set_file_pointer_ex(h, distance, moved, method);
    const auto found = files.find(h);
    // Only absolute moves (FILE_BEGIN) update the followed pointer. Moves from the current
    // position or the end are forwarded without changing it, and `moved` is not read.
    if (ok && found != files.end() && method == FILE_BEGIN)
        found->second.position = static_cast<uint64_t>(distance.QuadPart);
    return ok;
}

BOOL WINAPI r_set_end_of_file(HANDLE h)
{
    // SetEndOfFile sets the size to the file pointer, so the followed position is recorded as the
    // new length, whether the file is cut or grown.
    const BOOL ok = next.set_end_of_file(h);
    const auto found = files.find(h);
    if (ok && found != files.end() && found->second.inode != 0) {
        rec::begin_call();
        rec::resize(found->second.inode, found->second.position);
    }
    return ok;
}

} // namespace

const bool fs_record_flushes_folders = false;

fs_record_scope::fs_record_scope(fs_recording& recording, const std::string& folder)
{
    rec::start(recording, folder);
    files.clear();
    key_moved = false;
    next = score_win32;
    // Entries are assigned one by one, so any entry of score_win32 not named here keeps the
    // function already in place.
    score_win32.create_file = r_create_file;
    score_win32.write_file = r_write_file;
    score_win32.flush_file_buffers = r_flush_file_buffers;
    score_win32.close_handle = r_close_handle;
    score_win32.move_file_ex = r_move_file_ex;
    score_win32.delete_file = r_delete_file;
    score_win32.get_file_attributes = r_get_file_attributes;
    score_win32.get_file_attributes_ex = r_get_file_attributes_ex;
    score_win32.set_file_pointer_ex = r_set_file_pointer_ex;
    score_win32.set_end_of_file = r_set_end_of_file;
}

fs_record_scope::~fs_record_scope()
{
    // Puts back exactly the table seen at construction.
    score_win32 = next;
    rec::active = nullptr;
    files.clear();
}
