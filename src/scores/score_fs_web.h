// The score file's storage in a web page (score_fs_web.cpp).
#pragma once

// Picks where the table is kept for this visit: the browser's IndexedDB when it opens and takes
// a write within its deadline, otherwise the page's memory. Tells the page which (its
// Module.onScoreStorage(kind, reason), kind "indexeddb" or "memory"). Called as the game starts;
// the first operation of the score file calls it too. Only the first call chooses.
void score_fs_web_start();

// How long each wait on IndexedDB or on the lock may last: 3000 ms.
extern int score_fs_web_deadline_ms;
