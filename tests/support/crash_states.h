// Every state of the recorded folder that a power cut could leave, built from a recording of
// the score file's calls (fs_record.h).
//
// The model. A call makes three kinds of change: a change of name (a file created, renamed or
// removed), a file's bytes, a file's size (a size grown without its bytes reads as NUL bytes).
// A flush of a file (fsync, FlushFileBuffers) makes its bytes and its size durable; a flush of
// the folder makes every earlier change of name in it durable; a rename, flushed or not, is all
// or nothing. A power cut after call N leaves what was there before the recording, every change
// made durable by call N, and a subset of the changes not yet durable, applied in the order
// they were made:
// - journaled: the changes of name that reach the disk are the first ones of those pending, in
//   the order of the program; unflushed bytes and sizes in any subset (ext4, XFS and NTFS keep
//   their changes of name in a journal, in order);
// - unordered: any subset of what is pending, except that a rename brings the creation of the
//   file it moves along.
// Writes are not torn: every write must lie within one 512-byte sector (the score file and its
// key are a few hundred bytes at most), and a write that does not is refused until tearing is
// modelled.
#pragma once

#include "support/fs_record.h"

#include <map>
#include <string>
#include <vector>

enum class crash_rules
{
    journaled,
    unordered
};

const char* rules_name(crash_rules rules);

// The files of the folder as a power cut left them: name, bytes.
using crash_files = std::map<std::string, std::string>;

struct crash_state
{
    int after_call = 0; // the power cut came after this recorded call (0: before the first)
    crash_files files;
};

struct crash_state_set
{
    std::vector<crash_state> states; // every state, distinct within each point of the cut
    int built = 0;                   // states built over all the points, before that
    std::string refused;             // why the recording could not be modelled ("" if it could)
};

crash_state_set crash_states(const fs_recording& recording, crash_rules rules);
