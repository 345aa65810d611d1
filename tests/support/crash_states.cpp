// Every state a power cut could leave after each recorded call (see crash_states.h).
#include "support/crash_states.h"

#include <algorithm>
#include <set>

namespace {

// Sector size for the torn-write check: a write whose first and last bytes fall in different
// 512-byte blocks is refused. For example, 10 bytes at offset 508 end at byte 517, which is sector
// 0 against sector 1.
constexpr uint64_t SECTOR = 512;
// Each point of the cut enumerates 2^pending subsets, so 17 pending changes make the recording
// refused rather than double the work.
constexpr size_t MOST_PENDING = 16; // 65,536 subsets at one point

// These are the changes that a folder flush makes durable and that the journaled rules keep in
// order; writes, resizes and flushes are not.
bool is_name_change(const fs_change& c)
{
    return c.what == fs_change::create || c.what == fs_change::rename ||
           c.what == fs_change::remove;
}

// The folder built from the state before the recording and the changes in `chosen`, applied
// in the order they were made.
crash_files folder_of(const fs_recording& recording, const std::vector<size_t>& chosen)
{
    // Starts from the inode numbers start() gave the files found before recording. Bytes are keyed
    // by inode, so a rename carries the content along with the name.
    std::map<std::string, int> names = recording.inodes_before;
    std::map<int, std::string> bytes;
    for (const auto& file : recording.before)
        bytes[recording.inodes_before.at(file.first)] = file.second;
    // `chosen` must be ascending (crash_states sorts it) so that the changes replay in recorded
    // order.
    for (const size_t i : chosen) {
        const fs_change& c = recording.changes[i];
        switch (c.what) {
        case fs_change::create:
            names[c.name] = c.inode;
            bytes[c.inode].clear();
            break;
        case fs_change::rename: {
            // A rename whose source name is absent in this state leaves the names unchanged.
            const auto from = names.find(c.name);
            if (from == names.end())
                break;
            const int inode = from->second;
            names.erase(from);
            names[c.to] = inode;
            break;
        }
        // Only the name goes; the inode's bytes stay in the map, unreachable unless another name
        // points to them.
        case fs_change::remove:
            names.erase(c.name);
            break;
        case fs_change::resize:
            // Growing pads with NUL bytes and shrinking cuts the tail.
            bytes[c.inode].resize(static_cast<size_t>(c.length), '\0');
            break;
        case fs_change::write: {
            // Only what lies within the file's size as it stands is seen.
            std::string& b = bytes[c.inode];
            // For example, a file still at size 0 because its resize was left out of the subset
            // shows nothing of a 5-byte write at offset 0.
            for (size_t k = 0; k < c.bytes.size() && c.offset + k < b.size(); ++k)
                b[static_cast<size_t>(c.offset + k)] = c.bytes[k];
            break;
        }
        default:
            break;
        }
    }
    // Only names present at the end are listed; an inode with bytes but no name is dropped.
    crash_files files;
    for (const auto& name : names)
        files[name.first] = bytes[name.second];
    return files;
}

} // namespace

const char* rules_name(crash_rules rules)
{
    return rules == crash_rules::journaled ? "journaled" : "unordered";
}

crash_state_set crash_states(const fs_recording& recording, crash_rules rules)
{
    crash_state_set set;
    const std::vector<fs_change>& changes = recording.changes;
    // This check runs over the whole recording first, so one straddling write yields no states at
    // all, only the reason.
    for (const fs_change& c : changes)
        if (c.what == fs_change::write && !c.bytes.empty() &&
            c.offset / SECTOR != (c.offset + c.bytes.size() - 1) / SECTOR) {
            set.refused = "a write of " + std::to_string(c.bytes.size()) + " bytes at " +
                          std::to_string(c.offset) + " spans two sectors (call " +
                          std::to_string(c.call) + "): torn writes are not modelled";
            return set;
        }
    // Point 0 is before the first call, where nothing is made and only the state before the
    // recording can result.
    for (int n = 0; n <= recording.calls; ++n) {
        // What is durable and what is pending once call n has been made.
        std::vector<bool> durable(changes.size(), false);
        std::vector<size_t> made;
        // Changes are stored in call order, so the loop stops at the first change from a later
        // call. A flush makes durable only changes already in `made`, that is, earlier ones.
        for (size_t i = 0; i < changes.size() && changes[i].call <= n; ++i) {
            const fs_change& c = changes[i];
            made.push_back(i);
            // A file flush covers writes and resizes of that inode, but not its name. A folder
            // flush covers every name change, whatever the file.
            if (c.what == fs_change::flush_file) {
                for (const size_t j : made)
                    if ((changes[j].what == fs_change::write ||
                         changes[j].what == fs_change::resize) &&
                        changes[j].inode == c.inode)
                        durable[j] = true;
            } else if (c.what == fs_change::flush_dir) {
                for (const size_t j : made)
                    if (is_name_change(changes[j]))
                        durable[j] = true;
            }
        }
        std::vector<size_t> pending;
        // Flush entries are never pending; they only decide what is durable.
        for (const size_t i : made)
            if (!durable[i] && changes[i].what != fs_change::flush_file &&
                changes[i].what != fs_change::flush_dir)
                pending.push_back(i);
        if (pending.size() > MOST_PENDING) {
            set.refused = std::to_string(pending.size()) + " changes pending after call " +
                          std::to_string(n) + ": too many subsets";
            return set;
        }
        std::set<crash_files> seen;
        // Bit k of `subset` says whether pending[k] reached the disk. With 3 pending, subset 5
        // (binary 101) keeps pending[0] and pending[2].
        for (uint64_t subset = 0; subset < (uint64_t(1) << pending.size()); ++subset) {
            auto in = [&](size_t k) { return (subset >> k & 1) != 0; };
            bool allowed = true;
            bool names_stopped = false; // journaled: a pending change of name was left out
            for (size_t k = 0; k < pending.size() && allowed; ++k) {
                const fs_change& c = changes[pending[k]];
                if (!is_name_change(c))
                    continue;
                // Once a pending name change is left out, every later one must be too, so only
                // prefixes survive. With a pending create then rename, {rename} alone is refused.
                if (rules == crash_rules::journaled) {
                    if (in(k) && names_stopped)
                        allowed = false;
                    names_stopped = names_stopped || !in(k);
                } else if (c.what == fs_change::rename && in(k)) {
                    for (size_t m = 0; m < k; ++m)
                        if (changes[pending[m]].what == fs_change::create &&
                            changes[pending[m]].inode == c.inode && !in(m))
                            allowed = false;
                }
            }
            if (!allowed)
                continue;
            // Durable changes are always applied. The two lists interleave, so the sort restores
            // recorded order.
            std::vector<size_t> chosen;
            for (const size_t i : made)
                if (durable[i])
                    chosen.push_back(i);
            for (size_t k = 0; k < pending.size(); ++k)
                if (in(k))
                    chosen.push_back(pending[k]);
            std::sort(chosen.begin(), chosen.end());
            // Counts every allowed subset, including those whose folder repeats one already seen,
            // so built is at least the number of states.
            ++set.built;
            crash_files files = folder_of(recording, chosen);
            // `seen` is per point, so the same folder can appear once for each point of the cut.
            if (seen.insert(files).second)
                set.states.push_back(crash_state{n, files});
        }
    }
    return set;
}
