// The tests' system calls in a web page (Emscripten): the in-memory file system of the page, with
// no child processes, and no links, owners, modes or users of the POSIX kind. The test cases
// that need these are left out of the page's run by their label (cmake/web.cmake).
#include "support/system.h"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace test_system
