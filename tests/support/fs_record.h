// Recording the calls of the score file's saves and loads that change what a power cut could
// leave on disk, under its seam. One implementation per platform (fs_record_posix.cpp,
// fs_record_windows.cpp), over the seam's table of calls as it stands when the recording
// starts: it chains to whatever table is in place (the system's, or fs_faults'), and fs_faults
// chains to it in turn, so that faults and recording combine in either order. Reads are not
// recorded. crash_states.h turns a recording into every state a power cut could leave.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One change a call made, as the disk sees it. Files are named by their name in the recorded
// folder and by an inode number the recording gives them (the files there when it starts are
// numbered from 1, in the order of their names).
struct fs_change
{
    enum kind
    {
        create,     // `name` made, a new empty file `inode`
        rename,     // `name` moved over `to`
        remove,     // `name` removed
        write,      // `bytes` written into `inode` at `offset`
        resize,     // `inode` cut or grown to `length` bytes (grown with NUL bytes)
        flush_file, // the bytes and the size of `inode` made durable (fsync, FlushFileBuffers)
        flush_dir,  // every earlier change of name in the folder made durable (fsync)
    };
    kind what = create;
    int call = 0; // the recorded call (from 1) that made it
    std::string name, to;
    int inode = 0;
    uint64_t offset = 0, length = 0;
    std::string bytes;
};

// Faults made by the recorder itself, as if the save had been written so (its code unchanged).
struct fs_record_faults
{
    bool drop_new_scores_flush = false;   // the flush of scores.txt.new is made, not recorded
    bool key_renamed_first = false;       // the key's rename is done before the score file's
    bool drop_flush_after_rename = false; // the folder's flush after the first rename: dropped
};

struct fs_recording
{
    std::string folder;                        // as the game names it: "./data"
    std::map<std::string, std::string> before; // the files there at the start: name, bytes
    std::map<std::string, int> inodes_before;  // their inode numbers
    std::vector<fs_change> changes;
    int calls = 0; // calls that changed something, counted from 1
    fs_record_faults faults;
};

// Whether the platform's save flushes its folder (POSIX: fsync of the directory). Windows has
// no such call: a change of name is never made durable by the program there, and only the
// journaled rules (NTFS logs its changes of name in order) can keep a save.
extern const bool fs_record_flushes_folders;

// Records into `recording` while it lives; the table that was in place before afterwards. The
// files of the folder whose names begin with "scores." are read when it starts.
class fs_record_scope
{
public:
    fs_record_scope(fs_recording& recording, const std::string& folder = "./data");
    ~fs_record_scope();
    fs_record_scope(const fs_record_scope&) = delete;
    fs_record_scope& operator=(const fs_record_scope&) = delete;
};

// The part of the recorder both platforms share. Each call that changes something is one
// recorded call: begin_call() numbers it, then its changes are added. A path is reduced to its
// name in the recorded folder ("" when it lies elsewhere, and is not recorded).
namespace fs_record_detail {
extern fs_recording* active;
std::string name_in_folder(const std::string& path);
void start(fs_recording& recording, const std::string& folder);
void begin_call();
int inode_of(const std::string& name); // 0 when the name is not there
int create(const std::string& name);   // the new file's inode
void rename(const std::string& from, const std::string& to);
void remove(const std::string& name);
// A write that ends past the file's size grows it first: the size and the bytes are two
// changes, either of which may reach the disk without the other.
void write(int inode, uint64_t offset, const std::string& bytes);
void resize(int inode, uint64_t length);
void flush_file(int inode);
void flush_dir();
} // namespace fs_record_detail
