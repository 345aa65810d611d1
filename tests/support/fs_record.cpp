// The part of the score file's recorder that both platforms share (see fs_record.h).
#include "support/fs_record.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace fs_record_detail {

// The recording being filled; null outside one, where name_in_folder returns an empty name.
fs_recording* active = nullptr;

namespace {

// Kept apart from the recording so that each call finds the inode and current size as they stand
// at that moment.
std::map<std::string, int> names; // the recorder's own view of the folder: name, inode
std::map<int, uint64_t> sizes;    // and the size of each file
// Inodes start at 1 after start(), so 0 from inode_of means an unknown name.
int last_inode = 0;

// For example, ".\\data\\" becomes "./data/", then "data/", then "data". A bare "./" keeps its dot
// and ends as ".".
std::string normal_folder(std::string path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
    while (path.size() > 2 && path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

void add(fs_change change)
{
    // Stamps the change with the call in progress, so begin_call must come first; all changes of
    // one call share its number.
    change.call = active->calls;
    active->changes.push_back(change);
}

} // namespace

std::string name_in_folder(const std::string& path)
{
    if (active == nullptr)
        return std::string();
    // A path without a slash is taken to be in ".".
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (normal_folder(folder) != normal_folder(active->folder))
        return std::string();
    // For "data/scores.txt" with folder "data", this returns "scores.txt".
    return path.substr(slash + 1);
}

void start(fs_recording& recording, const std::string& folder)
{
    // The faults survive the reset; everything else is cleared.
    const fs_record_faults faults = recording.faults;
    recording = fs_recording();
    recording.folder = folder;
    recording.faults = faults;
    active = &recording;
    names.clear();
    sizes.clear();
    last_inode = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Only regular files named "scores." plus more are captured; other files are invisible to
        // the model.
        if (name.compare(0, 7, "scores.") != 0 || !entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        recording.before[name] = bytes.str();
    }
    // std::map iterates in name order, so the numbering is the same on every run.
    for (const auto& file : recording.before) { // numbered in the order of their names
        names[file.first] = ++last_inode;
        sizes[last_inode] = file.second.size();
        recording.inodes_before[file.first] = last_inode;
    }
}

void begin_call()
{
    ++active->calls;
}

int inode_of(const std::string& name)
{
    const auto found = names.find(name);
    return found == names.end() ? 0 : found->second;
}

// Each create takes a fresh inode even if the name exists; the old inode just loses that name.
int create(const std::string& name)
{
    fs_change change;
    change.what = fs_change::create;
    change.name = name;
    change.inode = ++last_inode;
    names[name] = change.inode;
    sizes[change.inode] = 0;
    add(change);
    return change.inode;
}

void rename(const std::string& from, const std::string& to)
{
    fs_change change;
    change.what = fs_change::rename;
    change.name = from;
    change.to = to;
    change.inode = inode_of(from);
    names[to] = change.inode;
    names.erase(from);
    add(change);
}

void remove(const std::string& name)
{
    fs_change change;
    change.what = fs_change::remove;
    change.name = name;
    change.inode = inode_of(name);
    names.erase(name);
    add(change);
}

void write(int inode, uint64_t offset, const std::string& bytes)
{
    // A write past the end first records a resize. For example, 4 bytes at offset 0 of an empty
    // file record a resize to 4, then the write, so folder_of shows the bytes only where that
    // resize is applied.
    if (offset + bytes.size() > sizes[inode])
        resize(inode, offset + bytes.size());
    fs_change change;
    change.what = fs_change::write;
    change.inode = inode;
    change.offset = offset;
    change.bytes = bytes;
    add(change);
}

void resize(int inode, uint64_t length)
{
    fs_change change;
    change.what = fs_change::resize;
    change.inode = inode;
    change.length = length;
    // Follows the latest resize, shrinking as well as growing.
    sizes[inode] = length;
    add(change);
}

void flush_file(int inode)
{
    fs_change change;
    change.what = fs_change::flush_file;
    change.inode = inode;
    add(change);
}

// Carries no inode: crash_states makes every earlier name change durable.
void flush_dir()
{
    fs_change change;
    change.what = fs_change::flush_dir;
    add(change);
}

} // namespace fs_record_detail
