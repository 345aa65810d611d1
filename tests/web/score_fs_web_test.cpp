// The score file's operations in a web page, alone, against Chromium's real IndexedDB: each
// operation, its failures, the Web Locks lock, and a transaction held past its deadline (aborted,
// reported failed once the abort is confirmed, and storage failing for the rest of the visit).
// The records are read and written beside the game's code through the tests' own connection
// (read_file, write_file, file_exists).
#include "scores/score_file.h"
#include "scores/score_fs.h"
#include "scores/score_fs_web.h"
#include "support/score_table.h"
#include "support/test_env.h"

#include <chrono>
#include <emscripten.h>
#include <gtest/gtest.h>

namespace {

// clang-format off

EM_JS(int, store_kind_is_indexeddb, (), {
    return Module.scoreStore && Module.scoreStore.kind === "indexeddb" ? 1 : 0;
});

// Another holder of the game's lock in this page, until released: 1 once it holds it (a lock
// the game has just released is freed a moment later), 0 when it did not get it within a second.
EM_ASYNC_JS(int, hold_lock_elsewhere, (), {
    const controller = new AbortController();
    const timer = setTimeout(function() { controller.abort(); }, 1000);
    return await new Promise(function(resolve) {
        navigator.locks.request("brimzo-scores", {signal: controller.signal}, function(lock) {
            clearTimeout(timer);
            return new Promise(function(release) {
                Module.otherRelease = release;
                resolve(1);
            });
        }).catch(function() { resolve(0); });
    });
});

EM_JS(void, release_lock_elsewhere, (), {
    if (Module.otherRelease) Module.otherRelease();
    Module.otherRelease = null;
});

// Whether the lock is free now, seen from outside the game's code.
EM_ASYNC_JS(int, lock_is_free, (), {
    return await new Promise(function(resolve) {
        navigator.locks.request("brimzo-scores", {ifAvailable: true}, function(lock) {
            resolve(lock ? 1 : 0);
            return undefined;
        });
    });
});

// A connection of its own that keeps a write transaction on the store open for `ms`, by asking
// for one record after another: every other write waits behind it.
EM_ASYNC_JS(void, block_store_for, (int ms), {
    const db = await new Promise(function(resolve) {
        const request = indexedDB.open("brimzo-scores", 1);
        request.onsuccess = function() { resolve(request.result); };
    });
    const tx = db.transaction("files", "readwrite");
    const store = tx.objectStore("files");
    const until = performance.now() + ms;
    Module.blockerDone = new Promise(function(resolve) {
        tx.oncomplete = function() { db.close(); resolve(); };
    });
    (function again() {
        if (performance.now() < until) store.get("/none").onsuccess = again;
    })();
});

EM_ASYNC_JS(void, wait_blocker, (), {
    await Module.blockerDone;
});

// clang-format on

const std::string TABLE = "ZED 120AAA 100";

// The browser frees a released lock a moment later: whether it is free within half a second.
bool lock_freed()
{
    for (int i = 0; i < 50; ++i) {
        if (lock_is_free() == 1)
            return true;
        emscripten_sleep(10);
    }
    return false;
}

class WebStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        score_fs_web_start();
        ASSERT_EQ(store_kind_is_indexeddb(), 1) << "the game did not keep its scores in IndexedDB";
        remove_score_files();
    }
    void TearDown() override { remove_score_files(); }

    static score_fs_file resolved(const char* path)
    {
        score_fs_file file;
        EXPECT_TRUE(score_fs_resolve(path, file));
        return file;
    }
};

TEST_F(WebStore, ResolveNamesTheRecordByItsAbsolutePathAndTellsItsSize)
{
    score_fs_file file = resolved(SCORES_PATH);
    EXPECT_EQ(file.path, test_work_dir() + "/data/scores.txt");
    EXPECT_FALSE(file.exists);
    write_file(SCORES_PATH, TABLE);
    file = resolved(SCORES_PATH);
    EXPECT_TRUE(file.exists);
    EXPECT_EQ(file.size, TABLE.size());
    EXPECT_EQ(score_fs_permission_of(file), score_fs_permission::writable);
}

TEST_F(WebStore, WriteNewThenReplaceMovesTheRecordOverTheOldOne)
{
    write_file(SCORES_PATH, "old bytes, longer than the new ones");
    const score_fs_file file = resolved(SCORES_PATH);
    ASSERT_EQ(score_fs_write_new(file, TABLE), score_fs_written::written);
    EXPECT_EQ(read_file(SCORES_NEW_PATH), TABLE);
    EXPECT_EQ(read_file(SCORES_PATH), "old bytes, longer than the new ones");
    ASSERT_TRUE(score_fs_replace(file));
    EXPECT_EQ(read_file(SCORES_PATH), TABLE);
    EXPECT_FALSE(file_exists(SCORES_NEW_PATH));
    // Nothing left to move: the move fails and the file stays.
    EXPECT_FALSE(score_fs_replace(file));
    EXPECT_EQ(read_file(SCORES_PATH), TABLE);
}

TEST_F(WebStore, EveryByteIsKeptAsItIs)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const score_fs_file file = resolved(SCORES_PATH);
    ASSERT_EQ(score_fs_write_new(file, all), score_fs_written::written);
    ASSERT_TRUE(score_fs_replace(file));
    std::string bytes;
    ASSERT_TRUE(score_fs_read_all(SCORES_PATH, bytes));
    EXPECT_EQ(bytes, all);
    EXPECT_EQ(read_file(SCORES_PATH), all);
}

TEST_F(WebStore, ReadSeesTheRecordAsItIsNowAndHonoursItsLimit)
{
    std::string bytes = "left over";
    EXPECT_FALSE(score_fs_read_all(SCORES_PATH, bytes));
    EXPECT_EQ(bytes, "");
    write_file(SCORES_PATH, TABLE);
    ASSERT_TRUE(score_fs_read_all(SCORES_PATH, bytes));
    EXPECT_EQ(bytes, TABLE);
    write_file(SCORES_PATH, "changed elsewhere"); // another tab's save
    ASSERT_TRUE(score_fs_read_all(SCORES_PATH, bytes, 7));
    EXPECT_EQ(bytes, "changed");
}

TEST_F(WebStore, WriteInPlaceAndCutNeedTheRecordAndLeaveExactlyTheirBytes)
{
    score_fs_file missing = resolved(KEY_PATH);
    EXPECT_FALSE(score_fs_write_in_place(missing, "1 2", 10));
    EXPECT_FALSE(score_fs_cut(missing, 3));
    EXPECT_FALSE(file_exists(KEY_PATH));

    write_file(KEY_PATH, "4216712299 62");
    const score_fs_file key = resolved(KEY_PATH);
    ASSERT_TRUE(score_fs_write_in_place(key, "954095228 71", 13));
    EXPECT_EQ(read_file(KEY_PATH), "954095228 71");
    ASSERT_TRUE(score_fs_cut(key, 9));
    EXPECT_EQ(read_file(KEY_PATH), "954095228");
    ASSERT_TRUE(score_fs_cut(key, 12));
    EXPECT_EQ(read_file(KEY_PATH), std::string("954095228\0\0\0", 12));
}

TEST_F(WebStore, RemoveTellsWhetherTheRecordWasThere)
{
    write_file(KEY_NEW_PATH, "1 1");
    EXPECT_TRUE(score_fs_remove(KEY_NEW_PATH));
    EXPECT_FALSE(file_exists(KEY_NEW_PATH));
    EXPECT_FALSE(score_fs_remove(KEY_NEW_PATH));
}

TEST_F(WebStore, LockIsHeldUntilUnlockedAndBusyWhileAnotherHoldsIt)
{
    score_fs_lock lock;
    ASSERT_EQ(score_fs_try_lock("/data", lock), score_fs_lock_state::held);
    EXPECT_EQ(lock_is_free(), 0);
    score_fs_unlock(lock);
    EXPECT_TRUE(lock_freed());

    ASSERT_EQ(hold_lock_elsewhere(), 1);
    score_fs_lock other;
    EXPECT_EQ(score_fs_try_lock("/data", other), score_fs_lock_state::busy);
    release_lock_elsewhere();
    // Freed a moment later, as the game's own tries (every 20 ms) find it.
    score_fs_lock_state state = score_fs_lock_state::busy;
    for (int i = 0; i < 25 && state == score_fs_lock_state::busy; ++i) {
        emscripten_sleep(20);
        state = score_fs_try_lock("/data", other);
    }
    EXPECT_EQ(state, score_fs_lock_state::held);
    score_fs_unlock(other);
}

// The save and the load through the lock: another holder makes the save wait, then give up
// after score_lock_wait_ms without a write.
TEST_F(WebStore, SaveGivesUpWithoutWritingWhileAnotherHoldsTheLock)
{
    score_table loaded = loaded_table();
    const std::string before = read_file(SCORES_PATH);
    ASSERT_EQ(hold_lock_elsewhere(), 1);
    const int wait = score_lock_wait_ms;
    score_lock_wait_ms = 300;
    LogMark mark;
    const score_table zed = score_table().with(0, "ZED", 120);
    EXPECT_FALSE(save_scores(zed.names, zed.scores));
    score_lock_wait_ms = wait;
    release_lock_elsewhere();
    EXPECT_EQ(mark.since(), "Verrou des hi_scores non obtenu, r\xe9sultat non sauvegard\xe9\n");
    EXPECT_EQ(read_file(SCORES_PATH), before);
    EXPECT_EQ(loaded, score_table());
}

// Last in this program: once a deadline is missed, storage fails for the rest of the visit.
TEST_F(WebStore, TransactionPastItsDeadlineIsAbortedAndStorageFailsFromThen)
{
    write_file(SCORES_PATH, "old");
    const score_fs_file file = resolved(SCORES_PATH);
    block_store_for(score_fs_web_deadline_ms + 2000);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(score_fs_write_new(file, TABLE), score_fs_written::failed);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(score_fs_web_deadline_ms));
    wait_blocker();
    // Aborted: never written, even once the store is free again.
    EXPECT_FALSE(file_exists(SCORES_NEW_PATH));
    // Every operation fails from now on, at once.
    std::string bytes = "x";
    EXPECT_TRUE(score_fs_read_all(SCORES_PATH, bytes));
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(score_fs_write_new(file, TABLE), score_fs_written::failed);
    EXPECT_FALSE(score_fs_replace(file));
    EXPECT_FALSE(score_fs_remove(SCORES_PATH));
    EXPECT_FALSE(score_fs_cut(file, 1));
    EXPECT_EQ(read_file(SCORES_PATH), "old");
}

} // namespace
