// The web build's log: each line also goes to the browser's console as "brimzo.log: LINE", the
// line decoded from Latin-1, so that a developer or a test sees it as it is written.
#include "app/log_echo.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, brimzo_log_echo, (const char* bytes, int length), {
    let text = "";
    for (let i = 0; i < length; i++)
        text += String.fromCharCode(HEAPU8[bytes + i]);
    console.log('brimzo.log: ' + text);
    if (Module['onLogLine'])
        Module['onLogLine'](text);
});
// clang-format on

void log_echo(const std::string& line)
{
    brimzo_log_echo(line.data(), static_cast<int>(line.size()));
}
