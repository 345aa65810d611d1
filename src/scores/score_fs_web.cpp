// The score file's operations in a web page. The table is kept in the browser's IndexedDB, in a
// database of the game's own ("brimzo-scores", one object store "files" of raw bytes, keyed by
// the file's absolute path), so that it outlives the tab; two tabs of the game are kept apart by
// the Web Locks API ("brimzo-scores"). When IndexedDB is missing, blocked or failing as the game
// starts, the table lives in the page's in-memory file system instead, through the POSIX
// operations (score_fs_memory.h), for as long as the tab.
//
// Each IndexedDB operation is one transaction awaited inside the game's pass (the game is built
// with asyncify); every write asks for strict durability, so that it is on disk before it is
// reported done. Every wait has a deadline: past it the transaction is aborted, and the operation
// fails once the abort is confirmed. A transaction that neither commits nor aborts keeps the lock
// held until it settles, so that a late commit never lands over another tab's save; and after one
// missed deadline every further operation fails at once for the rest of the visit.
#include "scores/score_fs.h"

#include "scores/score_fs_memory.h"
#include "scores/score_fs_web.h"

#include <algorithm>
#include <cstdint>
#include <emscripten.h>
#include <filesystem>
#include <vector>

int score_fs_web_deadline_ms = 3000;

// clang-format off

// The helpers every operation shares, kept on Module.scoreStore; `run` is one transaction with its
// deadline (see above), returning what `work` filled once the transaction has committed, or null.
EM_JS(void, score_web_install, (int deadline_ms), {
    if (Module.scoreStore) return;
    const S = Module.scoreStore = {db: null, failing: false, pending: 0, deadline: deadline_ms,
                                   lockRelease: null, unlockWanted: false};
    S.within = function(promise, ms) {
        return new Promise(function(resolve) {
            const timer = setTimeout(function() { resolve("late"); }, ms);
            promise.then(function(value) { clearTimeout(timer); resolve(value); });
        });
    };
    S.release = function() {
        if (S.unlockWanted && S.pending === 0 && S.lockRelease) {
            const release = S.lockRelease;
            S.lockRelease = null;
            S.unlockWanted = false;
            release();
        }
    };
    S.run = async function(mode, work) {
        if (S.failing || !S.db) return null;
        let tx;
        try {
            tx = mode === "readwrite" ? S.db.transaction("files", mode, {durability: "strict"})
                                      : S.db.transaction("files", mode);
        } catch (e) {
            return null;
        }
        const settled = new Promise(function(resolve) {
            tx.oncomplete = function() { resolve("complete"); };
            tx.onabort = function() { resolve("abort"); };
        });
        S.pending++;
        settled.then(function() { S.pending--; S.release(); });
        let result = null;
        try {
            result = work(tx.objectStore("files"), tx);
        } catch (e) {
            try { tx.abort(); } catch (ignored) {}
        }
        let outcome = await S.within(settled, S.deadline);
        if (outcome === "late") {
            S.failing = true;
            console.warn("brimzo: IndexedDB past its deadline, scores no longer stored this visit");
            try { tx.abort(); } catch (ignored) {}
            outcome = await S.within(settled, S.deadline);
        }
        return outcome === "complete" ? result : null;
    };
    // One write transaction that runs act(store, value) on the record under `key`, and is aborted
    // when there is none (a write in place, a cut, a move, a removal need the file).
    S.change = function(key, act) {
        return S.run("readwrite", function(store, tx) {
            const request = store.get(key);
            request.onsuccess = function() {
                if (request.result === undefined) tx.abort();
                else act(store, request.result);
            };
            return true;
        });
    };
    // A record's bytes, copied out of the wasm's memory.
    S.bytes = function(pointer, length) { return HEAPU8.slice(pointer, pointer + length); };
    // A record as bytes. The game stores Uint8Array; one changed by hand may hold anything: a
    // buffer or a view gives its bytes, a string its characters' low bytes, anything else none.
    S.asBytes = function(value) {
        if (value instanceof Uint8Array) return value;
        if (value instanceof ArrayBuffer) return new Uint8Array(value);
        if (ArrayBuffer.isView(value)) return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
        if (typeof value === "string") return Uint8Array.from(value, function(c) { return c.charCodeAt(0) & 255; });
        return new Uint8Array(0);
    };
});

// Opens the database and makes one write in it: 1 when IndexedDB keeps the table, 0 (with the
// reason in Module.scoreStore.why) when it is missing, blocked or failing.
EM_ASYNC_JS(int, score_web_open, (), {
    const S = Module.scoreStore;
    if (typeof indexedDB === "undefined" || !indexedDB) {
        S.why = "missing";
        return 0;
    }
    const opened = new Promise(function(resolve) {
        let request;
        try {
            request = indexedDB.open("brimzo-scores", 1);
        } catch (e) {
            resolve(null);
            return;
        }
        request.onupgradeneeded = function() { request.result.createObjectStore("files"); };
        request.onsuccess = function() { resolve(request.result); };
        request.onerror = function() { resolve(null); };
    });
    const db = await S.within(opened, S.deadline);
    if (db === "late" || db === null) {
        S.why = db === "late" ? "blocked" : "failed to open";
        // A connection that opens after all is closed at once.
        opened.then(function(late) { if (late) late.close(); });
        return 0;
    }
    // Another version of the database wanted by a newer page: this visit's connection gives way.
    db.onversionchange = function() { db.close(); };
    S.db = db;
    const probe = await S.run("readwrite", function(store) {
        store.put(new Uint8Array([1]), ":probe");
        return true;
    });
    if (probe === null) {
        S.why = "failing";
        S.db = null;
        db.close();
        return 0;
    }
    return 1;
});

// The record's size, -1 when there is none, -2 when it cannot be read.
EM_ASYNC_JS(int, score_web_size, (const char* path), {
    const key = UTF8ToString(path);
    const got = await Module.scoreStore.run("readonly", function(store) {
        const r = {size: -1};
        const request = store.get(key);
        request.onsuccess = function() {
            if (request.result !== undefined) r.size = Module.scoreStore.asBytes(request.result).length;
        };
        return r;
    });
    return got === null ? -2 : got.size;
});

// The record's bytes, kept for score_web_take: their count, -1 when there is none, -2 when it
// cannot be read.
EM_ASYNC_JS(int, score_web_read, (const char* path), {
    const S = Module.scoreStore;
    const key = UTF8ToString(path);
    S.lastRead = null;
    const got = await S.run("readonly", function(store) {
        const r = {value: undefined};
        const request = store.get(key);
        request.onsuccess = function() { r.value = request.result; };
        return r;
    });
    if (got === null) return -2;
    if (got.value === undefined) return -1;
    S.lastRead = S.asBytes(got.value);
    return S.lastRead.length;
});

EM_JS(void, score_web_take, (char* to, int count), {
    const S = Module.scoreStore;
    HEAPU8.set(S.lastRead.subarray(0, count), to);
    S.lastRead = null;
});

// The bytes stored under `path`, in one transaction; `existing` asks for a record already there
// (a write in place), which the transaction otherwise leaves unchanged. 1 when committed.
EM_ASYNC_JS(int, score_web_put, (const char* path, const char* bytes, int length, int existing), {
    const S = Module.scoreStore;
    const key = UTF8ToString(path);
    const value = S.bytes(bytes, length);
    const write = function(store) { store.put(value, key); };
    const done = existing ? await S.change(key, write)
                          : await S.run("readwrite", function(store) { write(store); return true; });
    return done === null ? 0 : 1;
});

// The record cut to `length` bytes, or grown to it with NUL bytes. 1 when committed.
EM_ASYNC_JS(int, score_web_cut, (const char* path, int length), {
    const S = Module.scoreStore;
    const key = UTF8ToString(path);
    const done = await S.change(key, function(store, record) {
        const old = S.asBytes(record);
        const value = new Uint8Array(length);
        value.set(old.subarray(0, Math.min(length, old.length)));
        store.put(value, key);
    });
    return done === null ? 0 : 1;
});

// The record under `from` moved over the one under `to`, in one transaction. 1 when committed.
EM_ASYNC_JS(int, score_web_move, (const char* from, const char* to), {
    const source = UTF8ToString(from);
    const target = UTF8ToString(to);
    const done = await Module.scoreStore.change(source, function(store, record) {
        store.put(record, target);
        store.delete(source);
    });
    if (done !== null && Module.onScoresStored) Module.onScoresStored();
    return done === null ? 0 : 1;
});

// 1 when the record was there and is removed.
EM_ASYNC_JS(int, score_web_remove, (const char* path), {
    const key = UTF8ToString(path);
    const done = await Module.scoreStore.change(key, function(store) { store.delete(key); });
    return done === null ? 0 : 1;
});

// The lock, tried once: 0 held, 1 held by another tab, 2 no lock to be had (no Web Locks API, as
// on a page served over plain HTTP). Still held by this tab (its release waits for a transaction),
// it is taken again.
EM_ASYNC_JS(int, score_web_try_lock, (), {
    const S = Module.scoreStore;
    if (S.lockRelease) {
        S.unlockWanted = false;
        return 0;
    }
    if (!navigator.locks || typeof navigator.locks.request !== "function") return 2;
    const tried = new Promise(function(resolve) {
        navigator.locks.request("brimzo-scores", {ifAvailable: true}, function(lock) {
            if (!lock) {
                resolve(1);
                return undefined;
            }
            return new Promise(function(release) {
                S.lockRelease = release;
                resolve(0);
            });
        }).catch(function() { resolve(2); });
    });
    const got = await S.within(tried, S.deadline);
    return got === "late" ? 2 : got;
});

EM_JS(void, score_web_unlock, (), {
    const S = Module.scoreStore;
    S.unlockWanted = true;
    S.release();
});

EM_JS(void, score_web_tell_page, (int kept), {
    const S = Module.scoreStore;
    const kind = kept ? "indexeddb" : "memory";
    S.kind = kind;
    if (Module.onScoreStorage) Module.onScoreStorage(kind, kept ? "" : S.why);
});

// clang-format on

namespace {

enum class store
{
    unknown,
    indexeddb,
    memory
};
store chosen = store::unknown;

bool in_memory()
{
    score_fs_web_start();
    return chosen == store::memory;
}

// The record's key: the file's absolute path, as the page's file system would name it.
std::string key_of(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

bool put(const std::string& key, const std::string& bytes, bool existing)
{
    return score_web_put(key.c_str(), bytes.data(), static_cast<int>(bytes.size()),
                         existing ? 1 : 0) == 1;
}

} // namespace

void score_fs_web_start()
{
    if (chosen != store::unknown)
        return;
    score_web_install(score_fs_web_deadline_ms);
    chosen = score_web_open() == 1 ? store::indexeddb : store::memory;
    score_web_tell_page(chosen == store::indexeddb ? 1 : 0);
}

bool score_fs_resolve(const char* path, score_fs_file& file, bool counted)
{
    if (in_memory())
        return score_fs_memory_resolve(path, file, counted);
    const std::string key = key_of(path);
    const int size = score_web_size(key.c_str());
    if (size == -2)
        return false;
    // A record is a plain file anyone may write: rw-rw-rw-.
    file = score_fs_file{key, size >= 0, size >= 0 ? 0100666u : 0u,
                         size >= 0 ? static_cast<uint64_t>(size) : 0};
    return true;
}

score_fs_file score_fs_unresolved(const char* path)
{
    if (in_memory())
        return score_fs_memory_unresolved(path);
    return score_fs_file{key_of(path), true, 0100666u, 0};
}

// A record can be neither read-only nor refused to this user.
score_fs_permission score_fs_permission_of(const score_fs_file& file)
{
    if (in_memory())
        return score_fs_memory_permission_of(file);
    return score_fs_permission::writable;
}

score_fs_written score_fs_write_new(const score_fs_file& file, const std::string& bytes)
{
    if (in_memory())
        return score_fs_memory_write_new(file, bytes);
    return put(key_of(file.temp()), bytes, false) ? score_fs_written::written
                                                  : score_fs_written::failed;
}

// Every transaction is durable once it has committed: there are no names to flush.
void score_fs_flush_names(const score_fs_file& file)
{
    if (in_memory())
        score_fs_memory_flush_names(file);
}

bool score_fs_replace(const score_fs_file& file)
{
    if (in_memory())
        return score_fs_memory_replace(file);
    return score_web_move(key_of(file.temp()).c_str(), key_of(file.path).c_str()) == 1;
}

bool score_fs_remove(const std::string& path)
{
    if (in_memory())
        return score_fs_memory_remove(path);
    return score_web_remove(key_of(path).c_str()) == 1;
}

// One transaction: the padding a file needs between its write and its cut never shows.
bool score_fs_write_in_place(const score_fs_file& file, const std::string& bytes, uint64_t pad_to)
{
    if (in_memory())
        return score_fs_memory_write_in_place(file, bytes, pad_to);
    return put(key_of(file.path), bytes, true);
}

bool score_fs_cut(const score_fs_file& file, uint64_t length)
{
    if (in_memory())
        return score_fs_memory_cut(file, length);
    // A table is a few hundred bytes; a length the page cannot hold is refused.
    if (length > static_cast<uint64_t>(INT32_MAX))
        return false;
    return score_web_cut(key_of(file.path).c_str(), static_cast<int>(length)) == 1;
}

// Read from the database as it is now: another tab's save is seen at once.
bool score_fs_read_all(const char* path, std::string& bytes, uint64_t limit)
{
    if (in_memory())
        return score_fs_memory_read_all(path, bytes, limit);
    bytes.clear();
    const int count = score_web_read(key_of(path).c_str());
    if (count == -1)
        return false;
    if (count == -2) // the store failing: no bytes, as for a file that opens but cannot be read
        return true;
    const int taken = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(count), limit));
    std::vector<char> buffer(static_cast<size_t>(taken));
    score_web_take(buffer.data(), taken);
    bytes.assign(buffer.begin(), buffer.end());
    return true;
}

score_fs_lock_state score_fs_try_lock(const std::string& directory, score_fs_lock& lock)
{
    if (in_memory())
        return score_fs_memory_try_lock(directory, lock);
    switch (score_web_try_lock()) {
    case 0:
        lock.handle = 1;
        return score_fs_lock_state::held;
    case 1:
        return score_fs_lock_state::busy;
    default:
        return score_fs_lock_state::unavailable;
    }
}

void score_fs_unlock(score_fs_lock& lock)
{
    if (in_memory()) {
        score_fs_memory_unlock(lock);
        return;
    }
    if (lock.handle == -1)
        return;
    score_web_unlock();
    lock.handle = -1;
}

void score_fs_pause(int ms)
{
    emscripten_sleep(static_cast<unsigned>(ms));
}
