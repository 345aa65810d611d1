// The tests' system calls in a web page (Emscripten): the in-memory file system of the page, with
// no child processes, and no links, owners, modes or users of the POSIX kind. The test cases
// that need these are left out of the page's run by their label (cmake/web.cmake). The score
// file's four files are in the browser's IndexedDB when the game keeps them there.
#include "support/system.h"

#include "scores/score_fs_web.h"

#include <cstdio>
#include <cstdlib>
#include <emscripten.h>
#include <filesystem>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// clang-format off

// Whether the game chose IndexedDB for this visit.
EM_JS(int, stored_in_indexeddb, (), {
    return Module.scoreStore && Module.scoreStore.kind === "indexeddb" ? 1 : 0;
});

// One operation on the game's database through a connection of the tests' own: 0 read, 1 write,
// 2 remove, 3 probe. The record's length before the operation, -1 when it was missing, -2 when
// the database failed; a read keeps the bytes for stored_take.
EM_ASYNC_JS(int, stored_operate, (int operation, const char* path, const char* bytes, int length), {
    const key = UTF8ToString(path);
    const value = HEAPU8.slice(bytes, bytes + length);
    if (!Module.testStore) {
        Module.testStore = await new Promise(function(resolve) {
            const request = indexedDB.open("brimzo-scores", 1);
            request.onupgradeneeded = function() { request.result.createObjectStore("files"); };
            request.onsuccess = function() { resolve(request.result); };
            request.onerror = function() { resolve(null); };
        });
        if (!Module.testStore) return -2;
    }
    return await new Promise(function(resolve) {
        const tx = Module.testStore.transaction("files", operation === 0 || operation === 3 ? "readonly" : "readwrite",
                                                {durability: "strict"});
        const store = tx.objectStore("files");
        let before = -1;
        const request = store.get(key);
        request.onsuccess = function() {
            const old = request.result;
            if (old !== undefined) {
                const bytes = old instanceof Uint8Array ? old : new Uint8Array(0);
                before = bytes.length;
                if (operation === 0) Module.testRead = bytes;
            }
            if (operation === 1) store.put(value, key);
            if (operation === 2) store.delete(key);
        };
        tx.oncomplete = function() { resolve(before); };
        tx.onabort = function() { resolve(-2); };
    });
});

EM_JS(void, stored_take, (char* to), {
    HEAPU8.set(Module.testRead, to);
    Module.testRead = null;
});

// clang-format on

namespace test_system {

const char* const text_line_end = "\n";

void set_env(const std::string& name, const std::string& value, bool overwrite)
{
    setenv(name.c_str(), value.c_str(), overwrite ? 1 : 0);
}

void unset_env(const std::string& name)
{
    unsetenv(name.c_str());
}

std::string make_temp_dir(const std::string& prefix)
{
    std::string templ = "/tmp/" + prefix + "XXXXXX";
    if (mkdtemp(templ.data()) == nullptr)
        return std::string();
    return templ;
}

bool change_dir(const std::string& dir)
{
    return chdir(dir.c_str()) == 0;
}

size_t heap_bytes_in_use()
{
    return mallinfo().uordblks;
}

std::vector<std::string> base_environment()
{
    return {};
}

// No processes in a page: nothing is started, and a child never runs.
child start_child(const std::string&, const std::string&, const std::vector<std::string>&)
{
    return child();
}

bool child_ended(child& c, int& status)
{
    if (c.running)
        status = -1;
    c.running = false;
    return true;
}

bool ask_child_to_end(const child&)
{
    return false;
}

bool kill_child(child& c)
{
    c.running = false;
    return false;
}

int wait_child(child& c)
{
    c.running = false;
    return -1;
}

void kill_self()
{
    std::fflush(nullptr);
    std::_Exit(137);
}

bool in_role_child()
{
    return false;
}

child start_role_process(role_body, const std::string&, const std::string&,
                         const std::vector<std::string>&)
{
    return child();
}

std::string make_memory_temp_dir(const std::string& prefix)
{
    return make_temp_dir(prefix);
}

bool set_read_only(const std::string& path, bool read_only)
{
    return chmod(path.c_str(), read_only ? 0444 : 0644) == 0;
}

bool is_read_only(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == 0444;
}

// Links, modes, owners and users of the POSIX kind: not here.
bool make_link(const std::string&, const std::string&)
{
    return false;
}

bool is_link(const std::string&)
{
    return false;
}

unsigned mode_of(const std::string&)
{
    return 0;
}

bool set_mode(const std::string&, unsigned)
{
    return false;
}

bool set_owner(const std::string&, unsigned, unsigned)
{
    return false;
}

bool is_superuser()
{
    return false;
}

bool user_ids(const char*, unsigned&, unsigned&)
{
    return false;
}

bool become_user(unsigned, unsigned)
{
    return false;
}

// The table, its key and their ".new" files, by their names.
bool stored_file(stored_operation operation, const std::string& path, std::string& bytes,
                 bool& exists)
{
    const std::string name = std::filesystem::path(path).filename().string();
    if (name != "scores.txt" && name != "scores.cle" && name != "scores.txt.new" &&
        name != "scores.cle.new")
        return false;
    score_fs_web_start();
    if (stored_in_indexeddb() == 0)
        return false;
    const std::string key = std::filesystem::absolute(path).lexically_normal().string();
    const std::string written = operation == stored_operation::write ? bytes : std::string();
    const int before = stored_operate(static_cast<int>(operation), key.c_str(), written.data(),
                                      static_cast<int>(written.size()));
    if (before == -2) {
        std::fprintf(stderr, "IndexedDB failed on %s\n", key.c_str());
        std::abort();
    }
    exists = before >= 0;
    if (operation == stored_operation::read) {
        std::vector<char> buffer(static_cast<size_t>(before > 0 ? before : 0));
        if (before > 0)
            stored_take(buffer.data());
        bytes.assign(buffer.begin(), buffer.end());
    }
    return true;
}

} // namespace test_system
