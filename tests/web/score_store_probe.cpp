// The score file's own load and record_result, driven from a page by the browser tests
// (tests/web/store.html, scores.test.mjs): many pages on one IndexedDB, saves cut short at each
// step, the lock held by another page. Commands come one at a time from Module.probe.next(), each
// answered through Module.probe.answer(text):
//   load                  load_scores; answers the table
//   record POINTS NAME    record_result into the table last loaded; answers "ROW TABLE"
//   stop STEP             the next save waits for ever after that step of score_save_hook, and
//                         tells the page (Module.probe.stopped(step)): the test then closes the
//                         tab or crashes its renderer
//   wait MS               the lock's wait (score_lock_wait_ms)
// A table is answered as its rows "NAME POINTS" separated by ",".
#include "scores/score_file.h"
#include "scores/score_fs_web.h"

#include <emscripten.h>
#include <sstream>
#include <string>

namespace {

// clang-format off

EM_ASYNC_JS(int, probe_next, (char* to, int size), {
    const command = await Module.probe.next();
    stringToUTF8(command, to, size);
    return 1;
});

EM_JS(void, probe_answer, (const char* text), {
    Module.probe.answer(UTF8ToString(text));
});

// Told to the page, then never returns: the tab is closed or crashed there.
EM_ASYNC_JS(void, probe_stopped, (int step), {
    Module.probe.stopped(step);
    await new Promise(function() {});
});

// clang-format on

int stop_at = 0;

void stop_at_step(int step)
{
    if (step == stop_at)
        probe_stopped(step);
}

std::string table_text(const std::string (&names)[SCORE_ENTRIES],
                       const int (&scores)[SCORE_ENTRIES])
{
    std::string text;
    for (int i = 0; i < SCORE_ENTRIES; ++i)
        text += (i ? "," : "") + names[i] + " " + std::to_string(scores[i]);
    return text;
}

} // namespace

int main()
{
    std::string names[SCORE_ENTRIES];
    int scores[SCORE_ENTRIES];
    default_scores(names, scores);
    score_table_seen seen;
    score_save_hook = stop_at_step;
    score_fs_web_start();
    char buffer[256];
    while (probe_next(buffer, sizeof buffer) == 1) {
        std::istringstream in(buffer);
        std::string command;
        in >> command;
        if (command == "load") {
            default_scores(names, scores);
            load_scores(names, scores, &seen);
            probe_answer(table_text(names, scores).c_str());
        } else if (command == "record") {
            int points = 0;
            std::string name;
            in >> points >> name;
            const int row = record_result(names, scores, seen, points, name);
            probe_answer((std::to_string(row) + " " + table_text(names, scores)).c_str());
        } else if (command == "stop") {
            in >> stop_at;
            probe_answer("ok");
        } else if (command == "wait") {
            in >> score_lock_wait_ms;
            probe_answer("ok");
        } else {
            probe_answer(("unknown command: " + command).c_str());
        }
    }
    return 0;
}
