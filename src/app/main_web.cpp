// Program entry in the web build: the game runs as on the desktop (its loop sleeps through the
// browser's event loop), and its exit status goes to the page, which shows the end screen for 0
// and the error for anything else. The page learns as the game starts where its scores are kept.
// The page never runs main a second time: the log is opened once, when the program starts.
#include "app/app.h"
#include "scores/score_fs_web.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, brimzo_page_ended, (int status), {
    if (Module['onGameEnded'])
        Module['onGameEnded'](status);
});
// clang-format on

int main(int, char**)
{
    // Where the table is kept is settled before the first screen: the page can say at once
    // when the browser cannot keep it.
    score_fs_web_start();
    const int status = brimzo_main();
    brimzo_page_ended(status);
    return status;
}
