// The tests' system calls on Windows.
#include "support/system.h"

#include <windows.h>

#include <malloc.h>
#include <stdlib.h>
#include <wchar.h>

namespace test_system {

// Text-mode streams on this platform write each '\n' as this pair, so tests that compare files
// written in text mode expect it.
const char* const text_line_end = "\r\n";

namespace {

// Converts UTF-8 to UTF-16 in two passes: the first call, with no buffer, returns the count of
// wide characters, and the second fills a string of exactly that size. Passing the length rather
// than -1 leaves no trailing null in the result, and an empty input returns at once because a zero
// length would make the call report failure.
std::wstring wide(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

// The same two passes from UTF-16 back to UTF-8, with no default character, as the UTF-8 code page
// requires.
std::string narrow(const std::wstring& w)
{
    if (w.empty())
        return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

} // namespace

// With overwrite false, a variable that getenv already sees is left alone, so enter_test_dir's
// dummy SDL drivers do not replace a value the runner has set.
void set_env(const std::string& name, const std::string& value, bool overwrite)
{
    if (!overwrite && getenv(name.c_str()) != nullptr)
        return;
    // The C runtime's copy, which getenv reads, and the process's own, which children inherit.
    _putenv_s(name.c_str(), value.c_str());
    SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str());
}

// An empty value removes the variable from the C runtime's copy, and a null value removes it from
// the process's block.
void unset_env(const std::string& name)
{
    _putenv_s(name.c_str(), "");
    SetEnvironmentVariableW(wide(name).c_str(), nullptr);
}

std::string make_temp_dir(const std::string& prefix)
{
    wchar_t tmp[MAX_PATH + 1];
    // A result above MAX_PATH is the size the path would need, so it did not fit; the path
    // returned ends in a separator, and the prefix is appended directly after it.
    const DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
    if (n == 0 || n > MAX_PATH)
        return std::string();
    // A name nobody holds yet: CreateDirectoryW fails on an existing one, so retry with another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        LARGE_INTEGER t;
        QueryPerformanceCounter(&t);
        // The process id fills the high 32 bits and is XORed with the counter and the attempt
        // number, so two test processes or two tries rarely pick the same name; for example, pid
        // 0x1A4 starts as 0x000001A400000000 before the XOR.
        const unsigned long long tag =
            (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
            static_cast<unsigned long long>(t.QuadPart) ^ static_cast<unsigned long long>(attempt);
        wchar_t suffix[17];
        // Sixteen hex digits and the terminator fill the suffix exactly.
        swprintf(suffix, 17, L"%016llx", tag);
        const std::wstring dir = std::wstring(tmp) + wide(prefix) + suffix;
        if (CreateDirectoryW(dir.c_str(), nullptr)) {
            std::string path = narrow(dir);
            if (!path.empty() && (path.back() == '\\' || path.back() == '/'))
                path.pop_back();
            return path;
        }
        // Any failure other than a name clash, such as a missing temp folder, ends the search at
        // once.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return std::string();
    }
    // After 100 names that were all taken, the empty result makes enter_test_dir abort.
    return std::string();
}

bool change_dir(const std::string& dir)
{
    return SetCurrentDirectoryW(wide(dir).c_str()) != 0;
}

// Walks every block of the C runtime's heap and sums the sizes of those in use; the walk stops at
// the heap's end or at any error status.
size_t heap_bytes_in_use()
{
    size_t used = 0;
    _HEAPINFO entry = {};
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY)
            used += entry._size;
    return used;
}

// Children get this small environment: SystemRoot and windir when they are set, and a PATH holding
// only the system folder, which is left out if it is longer than MAX_PATH.
std::vector<std::string> base_environment()
{
    std::vector<std::string> env;
    for (const char* name : {"SystemRoot", "windir"}) {
        const char* value = getenv(name);
        if (value != nullptr)
            env.push_back(std::string(name) + "=" + value);
    }
    wchar_t system_dir[MAX_PATH + 1];
    const UINT n = GetSystemDirectoryW(system_dir, MAX_PATH + 1);
    if (n > 0 && n <= MAX_PATH)
        env.push_back("PATH=" + narrow(system_dir));
    return env;
}

// The program runs in dir with only env, not this process's environment; the command line is just
// the quoted program name, and on failure the default child, which is not running, comes back.
child start_child(const std::string& program, const std::string& dir,
                  const std::vector<std::string>& env)
{
    // The environment block: "NAME=value\0" each, ended by one more "\0".
    std::wstring block;
    for (const std::string& e : env) {
        block += wide(e);
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    std::wstring command = L"\"" + wide(program) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    child c;
    if (CreateProcessW(wide(program).c_str(), command.data(), nullptr, nullptr, FALSE,
                       CREATE_UNICODE_ENVIRONMENT, block.data(), wide(dir).c_str(), &startup,
                       &info)) {
        // Only the process handle is kept for waiting, so the thread handle is closed here.
        CloseHandle(info.hThread);
        c.handle = reinterpret_cast<intptr_t>(info.hProcess);
        c.running = true;
    }
    return c;
}

namespace {

// The exit code of a process ended by kill_child or kill_self, which no part of a test returns.
constexpr UINT KILLED = 0xdead;

// A failed query or the code KILLED both read as -1; callers wait for the end first, so a running
// process's code is never read.
int status_of(HANDLE process)
{
    DWORD code = 0;
    return GetExitCodeProcess(process, &code) && code != KILLED ? int(code) : -1;
}

} // namespace

// Polls with a zero timeout and returns false while the child runs; once it has ended, status is
// filled and the handle closed, so later calls return true without touching status.
bool child_ended(child& c, int& status)
{
    if (!c.running)
        return true;
    const HANDLE process = reinterpret_cast<HANDLE>(c.handle);
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0)
        return false;
    status = status_of(process);
    CloseHandle(process);
    c.running = false;
    return true;
}

// A child that never started, or was already reaped, gives -1 without waiting.
int wait_child(child& c)
{
    if (!c.running)
        return -1;
    const HANDLE process = reinterpret_cast<HANDLE>(c.handle);
    WaitForSingleObject(process, INFINITE);
    const int status = status_of(process);
    CloseHandle(process);
    c.running = false;
    return status;
}

// KILLED makes a parent's status_of report -1 for this process, just as for a child ended by
// kill_child.
void kill_self()
{
    TerminateProcess(GetCurrentProcess(), KILLED);
    ExitProcess(KILLED); // not reached
}

// Any value of BRIMZO_TEST_ROLE counts; enter_test_dir relies on this to skip copying data in a
// role child.
bool in_role_child()
{
    return getenv("BRIMZO_TEST_ROLE") != nullptr;
}

// This program started again, in the current folder, with this process's environment and
// `role_environment`; it runs the role from a global test environment, before any test.
child start_role_process(role_body, const std::string&, const std::string& gtest_filter,
                         const std::vector<std::string>& role_environment)
{
    child c;
    std::vector<wchar_t> program(32768);
    const DWORD n = GetModuleFileNameW(nullptr, program.data(), DWORD(program.size()));
    // A count equal to the buffer size means the path was cut off.
    if (n == 0 || n >= program.size())
        return c;
    std::wstring block;
    wchar_t* inherited = GetEnvironmentStringsW();
    // The inherited block is copied string by string up to the empty string that ends it, and the
    // role_environment entries follow.
    for (const wchar_t* e = inherited; *e != L'\0'; e += wcslen(e) + 1) {
        block += e;
        block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(inherited);
    for (const std::string& e : role_environment) {
        block += wide(e);
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    // The child runs only the tests that the filter selects; with a null folder it starts in this
    // process's current folder.
    std::wstring command =
        L"\"" + std::wstring(program.data()) + L"\" --gtest_filter=" + wide(gtest_filter);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(program.data(), command.data(), nullptr, nullptr, FALSE,
                       CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        c.handle = reinterpret_cast<intptr_t>(info.hProcess);
        c.running = true;
    }
    return c;
}

std::string make_memory_temp_dir(const std::string& prefix)
{
    return make_temp_dir(prefix);
}

bool set_read_only(const std::string& path, bool read_only)
{
    const std::wstring w = wide(path);
    const DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // Only the read-only bit changes and other attributes are kept; clearing it from a file with
    // no other bits gives 0, which is replaced by FILE_ATTRIBUTE_NORMAL.
    const DWORD marked = read_only ? attributes | FILE_ATTRIBUTE_READONLY
                                   : attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    return SetFileAttributesW(w.c_str(), marked == 0 ? FILE_ATTRIBUTE_NORMAL : marked) != 0;
}

bool is_read_only(const std::string& path)
{
    // A missing file counts as not read-only.
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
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

namespace {

// Passed through EnumWindows: the child's process id goes in, and whether any close message was
// posted comes out.
struct close_request
{
    DWORD process_id;
    bool sent;
};

// Returns TRUE for every window, so the enumeration reaches all the child's top-level windows
// instead of stopping at the first.
BOOL CALLBACK close_window_of(HWND window, LPARAM param)
{
    close_request* request = reinterpret_cast<close_request*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == request->process_id && PostMessageW(window, WM_CLOSE, 0, 0))
        request->sent = true;
    return TRUE;
}

} // namespace

// True only if at least one close message was posted; a child with no top-level window gets
// nothing, and this returns false.
bool ask_child_to_end(const child& c)
{
    if (!c.running)
        return false;
    close_request request = {GetProcessId(reinterpret_cast<HANDLE>(c.handle)), false};
    EnumWindows(close_window_of, reinterpret_cast<LPARAM>(&request));
    return request.sent;
}

// Terminates the child, then waits so that its exit code is final, and reports true only when that
// code is KILLED; a child that exited with its own code first gives false.
bool kill_child(child& c)
{
    if (!c.running)
        return false;
    const HANDLE process = reinterpret_cast<HANDLE>(c.handle);
    TerminateProcess(process, KILLED);
    WaitForSingleObject(process, INFINITE);
    const bool killed = status_of(process) == -1;
    CloseHandle(process);
    c.running = false;
    return killed;
}

// The score file lives in the file system.
bool stored_file(stored_operation, const std::string&, std::string&, bool&)
{
    // Always false, so read_file, write_file and file_exists fall back to the ordinary file
    // functions.
    return false;
}

} // namespace test_system
