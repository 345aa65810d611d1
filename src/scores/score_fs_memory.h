// The POSIX operations (score_fs_posix.cpp) under other names, for the web build: there they
// work on the page's in-memory file system, the store the web operations (score_fs_web.cpp) fall
// back on when the browser cannot keep the table. The build compiles score_fs_posix.cpp with each
// score_fs_X defined as score_fs_memory_X (cmake/web.cmake); these are its declarations.
#pragma once

#include "scores/score_fs.h"

bool score_fs_memory_resolve(const char* path, score_fs_file& file, bool counted);
score_fs_file score_fs_memory_unresolved(const char* path);
score_fs_permission score_fs_memory_permission_of(const score_fs_file& file);
score_fs_written score_fs_memory_write_new(const score_fs_file& file, const std::string& bytes);
void score_fs_memory_flush_names(const score_fs_file& file);
bool score_fs_memory_replace(const score_fs_file& file);
bool score_fs_memory_remove(const std::string& path);
bool score_fs_memory_write_in_place(const score_fs_file& file, const std::string& bytes,
                                    uint64_t pad_to);
bool score_fs_memory_cut(const score_fs_file& file, uint64_t length);
bool score_fs_memory_read_all(const char* path, std::string& bytes, uint64_t limit);
score_fs_lock_state score_fs_memory_try_lock(const std::string& directory, score_fs_lock& lock);
void score_fs_memory_unlock(score_fs_lock& lock);
void score_fs_memory_pause(int ms);
