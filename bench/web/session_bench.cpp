// The web's frame and memory figures, measured in the page (bench/web/run.mjs drives it).
//
// Frames: the native frame benchmark's session, played through the real screens by the session
// driver with no pacing, each pass followed by a bare pass (the intro picture blitted, a flip).
// Wall time from performance.now() (the page is cross-origin isolated, so it is precise to a
// few microseconds); the flip is also timed on its own, through the linker's wrap of SDL_Flip,
// since in the page it hands the frame to WebGL and yields to the browser. The pointer is moved
// through the browser's mouse events (the wrap of SDL_WarpMouse below).
//
// Memory: then ten whole games from the menu as in the native memory benchmark. After game 1
// and game 10 the program gives the page malloc's bytes in use (mallinfo) and waits until the
// driver has taken the JavaScript heap after a forced collection.
#include "app/app.h"
#include "frame_stats.h"
#include "media/media.h"
#include "session_driver.h"
#include "support/system.h"
#include "support/test_env.h"

#include <cstdio>
#include <emscripten.h>
#include <map>
#include <string>
#include <vector>

// clang-format off
EM_JS(void, bench_row, (const char* bytes, int length), {
    let text = "";
    for (let i = 0; i < length; i++)
        text += String.fromCharCode(HEAPU8[bytes + i]);
    (Module['benchRows'] = Module['benchRows'] || []).push(text);
});
EM_JS(void, bench_point, (int game, double malloc_bytes), {
    Module['benchPoint'] = {game: game, malloc: malloc_bytes};
});
EM_JS(int, bench_may_go_on, (int game), {
    return Module['benchGo'] === game ? 1 : 0;
});
// The pointer moved as a player's mouse moves it: a mousemove on the canvas, which SDL 2 turns
// into motion and its mouse state. (SDL 2's web video has no warp: SDL_WarpMouse does nothing
// there outside relative mode.)
EM_JS(void, bench_pointer_to, (int x, int y), {
    const canvas = Module['canvas'];
    const r = canvas.getBoundingClientRect();
    canvas.dispatchEvent(new MouseEvent('mousemove', {
        bubbles: true, cancelable: true, view: window,
        clientX: Math.round(r.left + x * r.width / canvas.width),
        clientY: Math.round(r.top + y * r.height / canvas.height)}));
});
EM_JS(void, bench_done, (int status), {
    Module['benchDone'] = status;
});
// clang-format on

namespace {

double flip_ms = 0; // time spent in SDL_Flip since the caller last cleared it

struct samples
{
    std::vector<double> pass, bare, work, blit, pass_flip, bare_flip;
};

template <typename... Args> void row(const char* format, Args... args)
{
    char text[256];
    const int n = std::snprintf(text, sizeof text, format, args...);
    bench_row(text, n < int(sizeof text) ? n : int(sizeof text) - 1);
}

int fail(const char* what)
{
    row("# session_bench: %s", what);
    bench_done(1);
    return 1;
}

// Hands malloc's count to the page and waits for the driver to measure the JavaScript heap.
void checkpoint(int game)
{
    bench_point(game, double(test_system::heap_bytes_in_use()));
    while (!bench_may_go_on(game))
        emscripten_sleep(20);
}

} // namespace

extern "C" int __real_SDL_Flip(SDL_Surface* surface);
extern "C" int __wrap_SDL_Flip(SDL_Surface* surface)
{
    const double t = emscripten_get_now();
    const int result = __real_SDL_Flip(surface);
    flip_ms += emscripten_get_now() - t;
    return result;
}

// The session driver moves the pointer with SDL_WarpMouse (app_harness::move): in the page it
// goes through the browser's own mouse events instead.
extern "C" void __wrap_SDL_WarpMouse(Uint16 x, Uint16 y)
{
    bench_pointer_to(x, y);
}

int main()
{
    // The page's own drivers, as the game gets them (the test environment asks for dummies).
    test_system::unset_env("SDL_VIDEODRIVER");
    test_system::unset_env("SDL_AUDIODRIVER");
    app_harness app;
    if (app.start() != 0)
        return fail("start-up failed");
    SDL_Surface* picture = load_image("./data/intro_bg.png");
    if (picture == nullptr || picture->w != SCREEN_WIDTH || picture->h != SCREEN_HEIGHT)
        return fail("no full-window picture");

    std::map<std::string, samples> by_screen;
    std::vector<std::string> order;
    long frames = 0;
    auto timed_frame = [&] {
        const int before = stateID;
        flip_ms = 0;
        const double t0 = emscripten_get_now();
        run_frame();
        const double t1 = emscripten_get_now();
        const double game_flip = flip_ms;
        flip_ms = 0;
        apply_surface(0, 0, picture, screen, nullptr);
        SDL_Flip(screen);
        const double t2 = emscripten_get_now();
        const std::string name = stateID != before ? "screen change" : screen_name();
        if (by_screen.find(name) == by_screen.end())
            order.push_back(name);
        samples& s = by_screen[name];
        s.pass.push_back(t1 - t0);
        s.bare.push_back(t2 - t1);
        s.work.push_back(t1 - t0 - game_flip);
        s.blit.push_back(t2 - t1 - flip_ms);
        s.pass_flip.push_back(game_flip);
        s.bare_flip.push_back(flip_ms);
        ++frames;
    };
    session_driver player(app, timed_frame, 7);
    player.intro_to_menu(150, 150, 150);
    int entries = 0;
    for (int game = 0; game < 3; ++game) {
        if (player.play_game(150) < 0)
            return fail("a game of the frame session did not end");
        entries += static_cast<hi_scores*>(currentState)->entering_name();
        player.scores_to_menu(20, 150);
    }

    // Rows as tools/bench.sh prints them: figure, measured, floor, ratio, goal, met.
    row("# frames %ld, name entries %d", frames, entries);
    struct stat_def
    {
        const char* label;
        double q, goal;
    };
    const stat_def stats[] = {{"median", 0.5, 2}, {"p99", 0.99, 5}, {"max", 1.0, 10}};
    std::vector<double> all_pass_flips, all_bare_flips;
    for (const std::string& name : order) {
        const samples& s = by_screen[name];
        const bool goal = name != "screen change";
        for (const stat_def& st : stats) {
            const double g = percentile(s.pass, st.q), f = percentile(s.bare, st.q);
            if (goal)
                row("Frame %s %s (%zu frames)\t%.3f ms\t%.3f ms\t%.2fx\t<= %gx\t%s", name.c_str(),
                    st.label, s.pass.size(), g, f, g / f, st.goal, g / f <= st.goal ? "yes" : "NO");
            else
                row("Frame %s %s (%zu frames)\t%.3f ms\t%.3f ms\t%.2fx\t-\tinfo", name.c_str(),
                    st.label, s.pass.size(), g, f, g / f);
        }
        for (const stat_def& st : stats) {
            const double g = percentile(s.work, st.q), f = percentile(s.blit, st.q);
            row("  %s %s without the flip\t%.3f ms\t%.3f ms\t%.2fx\t-\tinfo", name.c_str(),
                st.label, g, f, g / f);
        }
        if (goal) {
            all_pass_flips.insert(all_pass_flips.end(), s.pass_flip.begin(), s.pass_flip.end());
            all_bare_flips.insert(all_bare_flips.end(), s.bare_flip.begin(), s.bare_flip.end());
        }
    }
    for (const stat_def& st : stats) {
        const double g = percentile(all_pass_flips, st.q), f = percentile(all_bare_flips, st.q);
        row("Flip %s, game passes / bare passes\t%.3f ms\t%.3f ms\t%.2fx\t-\tinfo", st.label, g, f,
            g / f);
    }
    by_screen.clear();
    order.clear();

    // Memory: ten whole games from the menu, untimed.
    long memory_frames = 0;
    session_driver memory_player(
        app, [&] { app.frame(), ++memory_frames; }, 11);
    int memory_entries = 0;
    for (int game = 1; game <= 10; ++game) {
        if (memory_player.play_game(40) < 0)
            return fail("a game of the memory session did not end");
        memory_entries += stateID == STATE_HI_SCORES;
        memory_player.scores_to_menu(3, 20);
        if (stateID != STATE_MENU)
            return fail("a game of the memory session did not come back to the menu");
        if (game == 1 || game == 10)
            checkpoint(game);
    }
    row("# memory: 10 games, %ld frames, %d through the scores", memory_frames, memory_entries);
    SDL_FreeSurface(picture);
    bench_done(0);
    return 0;
}
