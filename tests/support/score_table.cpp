// High-score tables as the score file's tests build, load and compare them.
#include "support/score_table.h"

#include "support/system.h"
#include "support/test_env.h"

#include <cstdio>
#include <filesystem>
#include <zlib.h>

score_table::score_table()
{
    default_scores(names, scores);
}

score_table score_table::of(const std::vector<std::pair<std::string, int>>& rows)
{
    score_table t;
    // Rows past the table's size are ignored, and rows not given keep their default values.
    for (size_t i = 0; i < rows.size() && i < SCORE_ENTRIES; ++i) {
        t.names[i] = rows[i].first;
        t.scores[i] = rows[i].second;
    }
    return t;
}

score_table score_table::long_rows()
{
    score_table t;
    for (int i = 0; i < SCORE_ENTRIES; ++i) {
        t.names[i] = "LNG";
        t.scores[i] = 999999 - i;
    }
    return t;
}

score_table score_table::with(int row, const std::string& name, int points) const
{
    score_table t = *this;
    // Copies from the bottom up, so each row is moved before it is overwritten, and the last row
    // falls off. With ten rows, with(0, ...) moves rows 0–8 to 1–9 and drops the old row 9. `row`
    // must lie inside the table.
    for (int i = SCORE_ENTRIES - 1; i > row; --i) {
        t.names[i] = t.names[i - 1];
        t.scores[i] = t.scores[i - 1];
    }
    t.names[row] = name;
    t.scores[row] = points;
    return t;
}

bool score_table::operator==(const score_table& other) const
{
    for (int i = 0; i < SCORE_ENTRIES; ++i)
        if (names[i] != other.names[i] || scores[i] != other.scores[i])
            return false;
    return true;
}

std::ostream& operator<<(std::ostream& out, const score_table& t)
{
    for (int i = 0; i < SCORE_ENTRIES; ++i)
        out << '[' << t.names[i] << ' ' << t.scores[i] << ']';
    return out;
}

score_table loaded_table()
{
    score_table t;
    load_scores(t.names, t.scores);
    return t;
}

std::string key_for(const std::string& bytes)
{
    // zlib's crc32 started from 0, followed by the byte count, both in decimal: 100 bytes whose
    // CRC is C give "C 100".
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
    return std::to_string(crc) + " " + std::to_string(bytes.size());
}

void remove_score_files()
{
    for (const char* path : {SCORES_PATH, KEY_PATH, SCORES_NEW_PATH, KEY_NEW_PATH}) {
        std::string none;
        bool existed = false;
        // A path not held in browser storage is removed from disk instead. Failure to remove a
        // missing file is ignored.
        if (!test_system::stored_file(test_system::stored_operation::remove, path, none, existed))
            std::remove(path);
    }
}

bool memory_data_folder::enter(const std::string& prefix)
{
    // The path is kept even when making data/ or changing folder fails, so leave() still removes
    // what was made.
    path = test_system::make_memory_temp_dir(prefix);
    return !path.empty() && std::filesystem::create_directory(path + "/data") &&
           test_system::change_dir(path);
}

bool memory_data_folder::leave()
{
    if (path.empty())
        return true;
    // Changes folder first so that the folder removed is not the current one. Errors in removing
    // it are ignored; only the change of folder is reported.
    const bool back = test_system::change_dir(test_work_dir());
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    path.clear();
    return back;
}
