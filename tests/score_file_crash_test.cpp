// Power cuts at every point of a save or a load of the score file. The calls that change the
// folder are recorded under the seam (support/fs_record.h); every state a power cut after each
// call could leave is built under the journaled and the unordered rules
// (support/crash_states.h, where the model is written down), and each is loaded by the game,
// twice: it must give the table before the save or the table after it.
#include "scores/score_file.h"
#include "support/crash_states.h"
#include "support/fs_faults.h"
#include "support/fs_record.h"
#include "support/score_table.h"
#include "support/system.h"
#include "support/test_env.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string LOADING = "Chargement des hi_scores.\n";
const std::string CORRUPT = "Fichier hi_scores corrompu.\n";
const char* const FOLDER = "./data";

using table = score_table;

const table OLD_TABLE = table::of({{"OLD", 777}});
const table NEW_TABLE = table::of({{"NEW", 999}});
// Keys "1232883329 61" and "16213729 61": two digits apart.
const table SHORT_KEY_TABLE = table::of({{"ABC", 999}});
const table LONG_TABLE = score_table::long_rows();

std::string text_of(const table& t)
{
    return scores_file_text(t.names, t.scores);
}

std::string key_of(const table& t)
{
    return key_for(text_of(t));
}

// What the log gained since the mark was made, its line ends read as "\n". Only that part is
// read: the random sequences below write tens of thousands of lines.
class log_mark
{
public:
    log_mark() : offset(fs::file_size(path())) {}
    std::string since() const
    {
        std::ifstream in(path(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(offset));
        std::string text;
        for (char ch; in.get(ch);)
            if (ch != '\r')
                text += ch;
        return text;
    }

private:
    static std::string path() { return test_work_dir() + "/brimzo.log"; }
    uintmax_t offset;
};

// The score files of data/ as they are now, by name.
crash_files files_now()
{
    crash_files files;
    for (const fs::directory_entry& entry : fs::directory_iterator(FOLDER)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, 7, "scores.") == 0)
            files[name] = read_file(std::string(FOLDER) + "/" + name);
    }
    return files;
}

// data/ holding exactly `files` among the score files.
void install(const crash_files& files)
{
    for (const auto& file : files_now())
        fs::remove(std::string(FOLDER) + "/" + file.first);
    for (const auto& file : files)
        write_file(std::string(FOLDER) + "/" + file.first, file.second);
}

// The numbers of a key, as many as can be read.
std::vector<unsigned long> numbers_of(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::vector<unsigned long> numbers;
    unsigned long n;
    while (in >> n)
        numbers.push_back(n);
    return numbers;
}

// A score file and a key (either of its pairs), or a score file and a pending key, that agree.
bool holds_matching_pair(const crash_files& files)
{
    const auto scores = files.find("scores.txt");
    if (scores == files.end())
        return false;
    const std::vector<unsigned long> want = numbers_of(key_for(scores->second));
    // The key's two pairs at most, the pending key's one.
    for (const auto& key :
         {std::make_pair("scores.cle", size_t(2)), std::make_pair("scores.cle.new", size_t(1))}) {
        const auto found = files.find(key.first);
        if (found == files.end())
            continue;
        const std::vector<unsigned long> have = numbers_of(found->second);
        for (size_t pair = 0; pair < key.second && 2 * pair + 1 < have.size(); ++pair)
            if (have[2 * pair] == want[0] && have[2 * pair + 1] == want[1])
                return true;
    }
    return false;
}

// One recorded operation and the two tables its crash states may load to.
struct crash_case
{
    const char* name;
    bool refusing;           // data/ refuses new files: every write is made in place
    crash_files (*before)(); // the files before the operation
    bool save;               // a save of `new_table`; else a load
    table old_table, new_table;
};

void PrintTo(const crash_case& c, std::ostream* out)
{
    *out << c.name;
}

crash_files saved(const table& t)
{
    install({});
    table copy = t;
    EXPECT_TRUE(save_scores(copy.names, copy.scores));
    return files_now();
}

// What a save in place leaves while it runs: the key holding the new pair and the old one.
std::string both_keys(const table& first, const table& second)
{
    return key_of(first) + " " + key_of(second);
}

const crash_case CASES[] = {
    {"first_save", false, [] { return crash_files(); }, true, table(), NEW_TABLE},
    {"save", false, [] { return saved(OLD_TABLE); }, true, OLD_TABLE, NEW_TABLE},
    {"in_place_key_shorter", true, [] { return saved(OLD_TABLE); }, true, OLD_TABLE,
     SHORT_KEY_TABLE},
    {"in_place_key_longer", true, [] { return saved(SHORT_KEY_TABLE); }, true, SHORT_KEY_TABLE,
     OLD_TABLE},
    {"in_place_table_shorter", true, [] { return saved(LONG_TABLE); }, true, LONG_TABLE, NEW_TABLE},
    {"in_place_table_longer", true, [] { return saved(OLD_TABLE); }, true, OLD_TABLE, LONG_TABLE},
    // A save cut short between its two renames: the new table, the old key, the new key pending.
    {"mend_pending_key", false,
     [] {
         return crash_files{{"scores.txt", text_of(NEW_TABLE)},
                            {"scores.cle", key_of(OLD_TABLE)},
                            {"scores.cle.new", key_of(NEW_TABLE)}};
     },
     false, OLD_TABLE, NEW_TABLE},
    // A save in place cut short with the key holding both pairs: the score file written...
    {"mend_two_pairs_new", true,
     [] {
         return crash_files{{"scores.txt", text_of(NEW_TABLE)},
                            {"scores.cle", both_keys(NEW_TABLE, OLD_TABLE)}};
     },
     false, OLD_TABLE, NEW_TABLE},
    // ... or not yet (or put back): the key is then rewritten to its second pair.
    {"mend_two_pairs_old", true,
     [] {
         return crash_files{{"scores.txt", text_of(OLD_TABLE)},
                            {"scores.cle", both_keys(NEW_TABLE, OLD_TABLE)}};
     },
     false, OLD_TABLE, NEW_TABLE},
    // A shorter table written over a longer one, not yet cut.
    {"mend_cut", true,
     [] {
         const std::string longer = text_of(LONG_TABLE), shorter = text_of(NEW_TABLE);
         return crash_files{{"scores.txt", shorter + longer.substr(shorter.size())},
                            {"scores.cle", both_keys(NEW_TABLE, LONG_TABLE)}};
     },
     false, LONG_TABLE, NEW_TABLE},
    // A score file grown for a longer table, the new bytes not yet written.
    {"mend_grown", true,
     [] {
         const std::string older = text_of(OLD_TABLE), longer = text_of(LONG_TABLE);
         return crash_files{{"scores.txt", older + std::string(longer.size() - older.size(), '\0')},
                            {"scores.cle", both_keys(LONG_TABLE, OLD_TABLE)}};
     },
     false, OLD_TABLE, LONG_TABLE},
};

// What the crash states of one recording loaded to.
struct tally
{
    int built = 0, distinct = 0, kept_old = 0, kept_new = 0, lost = 0;
    std::vector<std::string> losses; // the first few, said
};

// Loads one state twice, under the seam of the case; "" when it kept a table (`kept_new` then
// tells which), else what went wrong.
std::string load_state(const crash_case& c, const crash_files& files, bool& kept_new)
{
    install(files);
    fs_faults refusing;
    refusing.refuse_new_files = c.refusing;
    fs_fault_scope scope(refusing);
    log_mark mark;
    const table t = loaded_table();
    const std::string log = mark.since();
    if (t != c.old_table && t != c.new_table)
        return (t == table() ? "the defaults: " : "neither table: ") + log;
    if (log.find(CORRUPT) != std::string::npos && holds_matching_pair(files))
        return "\"corrompu\" with a matching pair: " + log;
    kept_new = t == c.new_table;
    const crash_files after = files_now();
    const auto scores = after.find("scores.txt"), key = after.find("scores.cle");
    if (scores == after.end() || key == after.end())
        return "a file missing after the load: " + log;
    if (numbers_of(key->second) != numbers_of(key_for(scores->second)))
        return "the files disagree after the load: key '" + key->second + "'";
    if (after.size() != 2)
        return "a pending file left after the load";
    log_mark again;
    const table second = loaded_table();
    if (second != t)
        return "the second load gave another table";
    if (again.since() != LOADING)
        return "the second load logged: " + again.since();
    return std::string();
}

std::string said(const crash_files& files)
{
    std::string out;
    for (const auto& file : files) {
        std::string shown;
        for (const char ch : file.second)
            shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
        out += " " + file.first + "='" + shown + "'";
    }
    return out;
}

tally check_states(const crash_case& c, const fs_recording& recording, crash_rules rules)
{
    tally t;
    const crash_state_set set = crash_states(recording, rules);
    EXPECT_EQ(set.refused, "");
    t.built = set.built;
    std::map<crash_files, std::string> verdicts; // a state seen at two points is loaded once
    for (const crash_state& state : set.states) {
        auto found = verdicts.find(state.files);
        bool kept_new = false;
        if (found == verdicts.end()) {
            const std::string verdict = load_state(c, state.files, kept_new);
            found = verdicts.emplace(state.files, verdict).first;
            ++t.distinct;
            if (!verdict.empty()) {
                ++t.lost;
                if (t.losses.size() < 5)
                    t.losses.push_back("after call " + std::to_string(state.after_call) + ":" +
                                       said(state.files) + ": " + verdict);
            } else {
                (kept_new ? t.kept_new : t.kept_old) += 1;
            }
        }
    }
    return t;
}

void print(const char* name, crash_rules rules, const tally& t)
{
    std::printf("%s, %s: %d states built, %d distinct loaded: %d kept the old table, %d the new "
                "one, %d lost\n",
                name, rules_name(rules), t.built, t.distinct, t.kept_old, t.kept_new, t.lost);
    for (const std::string& loss : t.losses)
        std::printf("  lost %s\n", loss.c_str());
}

// The work is done in a folder of its own, in memory where the system has one: the thousands of
// flushes of the loads cost nothing there, and what a power cut keeps is the model's business.
class CrashStates : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.enter("brimzo-crash-")); }
    void TearDown() override { ASSERT_TRUE(folder.leave()); }

    // Records the operation of `c` from its files (`before` when given), with `faults` in the
    // recorder.
    static fs_recording record(const crash_case& c, fs_record_faults faults = {},
                               const crash_files* before = nullptr)
    {
        install(before != nullptr ? *before : c.before());
        fs_recording recording;
        recording.faults = faults;
        fs_faults refusing;
        refusing.refuse_new_files = c.refusing;
        fs_fault_scope refusing_scope(refusing);
        fs_record_scope scope(recording, FOLDER);
        table t = c.new_table;
        if (c.save) {
            EXPECT_TRUE(save_scores(t.names, t.scores)) << c.name;
        } else {
            load_scores(t.names, t.scores);
            EXPECT_TRUE(t == c.old_table || t == c.new_table) << c.name << " loaded " << t;
        }
        return recording;
    }

    memory_data_folder folder;
};

// The rule sets a save must hold under here: both where the save flushes its folder (POSIX);
// on Windows, which cannot, the journaled rules of NTFS only.
std::vector<crash_rules> rule_sets()
{
    if (fs_record_flushes_folders)
        return {crash_rules::journaled, crash_rules::unordered};
    return {crash_rules::journaled};
}

class PowerCut : public CrashStates, public ::testing::WithParamInterface<crash_case>
{
};

// Every state of every point, under both rule sets: the old table or the new one, never lost.
TEST_P(PowerCut, EveryStateLoadsTheOldOrTheNewTable)
{
    const crash_case& c = GetParam();
    const fs_recording recording = record(c);
    ASSERT_GT(recording.calls, 0);
    for (const crash_rules rules : rule_sets()) {
        const tally t = check_states(c, recording, rules);
        print(c.name, rules, t);
        EXPECT_EQ(t.lost, 0) << c.name << ", " << rules_name(rules) << ": "
                             << (t.losses.empty() ? "" : t.losses[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(ScoreFile, PowerCut, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<crash_case>& info) {
                             return std::string(info.param.name);
                         });

// Faults made by the recorder in the plain save, as if the save had been written with them:
// each loses the table in some state under the rules named, while a process killed after any
// call of the same faulty save still leaves the old table or the new one.
struct fault_case
{
    const char* name;
    fs_record_faults faults;
    crash_rules caught_under;
};

void PrintTo(const fault_case& c, std::ostream* out)
{
    *out << c.name;
}

fs_record_faults fault(bool drop_new_scores_flush, bool key_renamed_first,
                       bool drop_flush_after_rename)
{
    fs_record_faults f;
    f.drop_new_scores_flush = drop_new_scores_flush;
    f.key_renamed_first = key_renamed_first;
    f.drop_flush_after_rename = drop_flush_after_rename;
    return f;
}

const fault_case FAULTS[] = {
    // The renamed score file then has no durable bytes.
    {"new_scores_flush_dropped", fault(true, false, false), crash_rules::journaled},
    // The new key beside the old score file, with no pending key to vouch for it.
    {"key_renamed_first", fault(false, true, false), crash_rules::journaled},
    // Both renames pending at once: out of order, the key's may reach the disk alone.
    {"flush_after_rename_dropped", fault(false, false, true), crash_rules::unordered},
};

const crash_case& PLAIN_SAVE = CASES[1];

// In the child: "FAULT KILL_AFTER": the plain save with that fault in the recorder, the
// process killed right after call KILL_AFTER.
int killed_with_fault(const std::string& argument)
{
    std::istringstream in(argument);
    std::string name;
    fs_faults kill;
    in >> name >> kill.kill_after;
    for (const fault_case& each : FAULTS)
        if (in && name == each.name) {
            fs_recording recording;
            recording.faults = each.faults;
            fs_record_scope record(recording, FOLDER);
            fs_fault_scope scope(kill);
            table t = PLAIN_SAVE.new_table;
            save_scores(t.names, t.scores);
            return 0;
        }
    return 2;
}
const test_system::role KILLED_WITH_FAULT("killed_with_fault", killed_with_fault);

class InjectedFault : public CrashStates, public ::testing::WithParamInterface<fault_case>
{
};

TEST_P(InjectedFault, PowerCutsLoseTheTableWhereKillsDoNot)
{
    const fault_case& f = GetParam();
    if (f.faults.drop_flush_after_rename && !fs_record_flushes_folders)
        GTEST_SKIP() << "no folder is flushed here: no flush to drop";
    const crash_case& c = PLAIN_SAVE;
    const fs_recording recording = record(c, f.faults);
    const tally caught = check_states(c, recording, f.caught_under);
    print(f.name, f.caught_under, caught);
    EXPECT_GT(caught.lost, 0) << f.name << ": no state lost the table";
    if (f.caught_under == crash_rules::unordered) {
        const tally kept = check_states(c, recording, crash_rules::journaled);
        print(f.name, crash_rules::journaled, kept);
        EXPECT_EQ(kept.lost, 0) << f.name;
    }

    // The calls of the faulty save, counted; then a child killed after each of them.
    install(c.before());
    fs_faults counted;
    {
        fs_recording again;
        again.faults = f.faults;
        fs_record_scope record(again, FOLDER);
        fs_fault_scope scope(counted);
        table t = c.new_table;
        ASSERT_TRUE(save_scores(t.names, t.scores));
    }
    ASSERT_GT(counted.calls, 5);
    int kept_old = 0, kept_new = 0;
    for (int n = 1; n <= counted.calls; ++n) {
        install(c.before());
        test_system::child child = test_system::start_role(
            "killed_with_fault", std::string(f.name) + " " + std::to_string(n));
        ASSERT_TRUE(child.running);
        ASSERT_EQ(test_system::wait_child(child), -1) << f.name << ": not killed after " << n;
        LogMark mark;
        const table t = loaded_table();
        ASSERT_TRUE(t == c.old_table || t == c.new_table) << f.name << ", killed after " << n;
        ASSERT_EQ(mark.since().find(CORRUPT), std::string::npos)
            << f.name << ", killed after " << n;
        LogMark again;
        ASSERT_EQ(loaded_table(), t);
        ASSERT_EQ(again.since(), LOADING) << f.name << ", killed after " << n;
        (t == c.new_table ? kept_new : kept_old) += 1;
    }
    std::printf("%s, killed after each of its %d calls: %d kept the old table, %d the new one, "
                "none lost\n",
                f.name, counted.calls, kept_old, kept_new);
}

INSTANTIATE_TEST_SUITE_P(ScoreFile, InjectedFault, ::testing::ValuesIn(FAULTS),
                         [](const ::testing::TestParamInfo<fault_case>& info) {
                             return std::string(info.param.name);
                         });

// Seeded random sequences of saves and loads, in a plain folder or one that refuses new files,
// from a fresh install on: every crash state of each operation is loaded, then one of them,
// drawn at random, is where the next operation starts. BRIMZO_CRASH_SEED gives the seed (the
// same each run by default), BRIMZO_CRASH_ROUNDS the number of operations (tools/soak.sh runs
// many more).
table random_table(std::mt19937& gen)
{
    table t;
    int points = (1 + static_cast<int>(gen() % 2000000000u)) >> (gen() % 31);
    for (int i = 0; i < SCORE_ENTRIES; ++i) {
        std::string name;
        for (int k = 0; k < 3; ++k)
            name += " ABCDEFGHIJKLMNOPQRSTUVWXYZ"[gen() % 27];
        t.names[i] = name;
        t.scores[i] = points;
        points = points / 2 + static_cast<int>(gen() % 3);
    }
    return t;
}

TEST_F(CrashStates, RandomSavesAndLoadsKeepTheTable)
{
    const char* seed_text = std::getenv("BRIMZO_CRASH_SEED");
    const char* rounds_text = std::getenv("BRIMZO_CRASH_ROUNDS");
    const unsigned seed = seed_text != nullptr
                              ? static_cast<unsigned>(std::strtoul(seed_text, nullptr, 10))
                              : 20261213u;
    const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 40;
    std::printf("seed %u (BRIMZO_CRASH_SEED), %d operations (BRIMZO_CRASH_ROUNDS)\n", seed, rounds);
    std::mt19937 gen(seed);
    crash_files files; // where the next operation starts
    table current;     // the table those files load to
    int saves = 0, loads = 0, refusing_ops = 0, states = 0, lost = 0;
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        const bool have_pair = files.count("scores.txt") != 0 && files.count("scores.cle") != 0;
        const bool refusing = have_pair && gen() % 3 == 0;
        const bool save = !have_pair || gen() % 4 != 0;
        const table next = save ? random_table(gen) : current;
        const crash_case c{"random", refusing, nullptr, save, current, next};
        const fs_recording recording = record(c, {}, &files);
        std::vector<crash_state> journaled;
        for (const crash_rules rules : rule_sets()) {
            const tally t = check_states(c, recording, rules);
            states += t.distinct;
            lost += t.lost;
            EXPECT_EQ(t.lost, 0) << "seed " << seed << ", operation " << round << " ("
                                 << (save ? "save" : "load") << (refusing ? ", in place" : "")
                                 << "), " << rules_name(rules) << ": " << t.losses[0];
        }
        const crash_state_set set = crash_states(recording, crash_rules::journaled);
        ASSERT_FALSE(set.states.empty());
        const crash_state& cut = set.states[gen() % set.states.size()];
        bool kept_new = false;
        ASSERT_EQ(load_state(c, cut.files, kept_new), "") << "seed " << seed;
        current = kept_new ? c.new_table : c.old_table;
        files = files_now();
        (save ? saves : loads) += 1;
        refusing_ops += refusing;
    }
    std::printf("seed %u: %d saves, %d loads (%d in place), %d crash states loaded, %d lost\n",
                seed, saves, loads, refusing_ops, states, lost);
}

} // namespace
