// The driver in process: each ending written to its channel, its kind turned
// into the exit status, and a message that cannot be written reported.
#include "driver/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "system/fault_door.hpp"
#include "test_support.hpp"

namespace quavlet {
namespace {

using testing::plan;

struct run_result {
    int status;
    std::string out;
    std::string err;
    friend bool operator==(const run_result&, const run_result&) = default;
};

std::ostream& operator<<(std::ostream& os, const run_result& r) {
    return os << "{status " << r.status << ", out \"" << r.out << "\", err \"" << r.err << "\"}";
}

class Driver : public ::testing::Test {
  protected:
    void SetUp() override { plan = testing::door_plan{}; }
    void TearDown() override { plan = testing::door_plan{}; }

    // Runs the program with args; what it wrote to standard output and
    // standard error is kept.
    static run_result run(std::vector<const char*> args) {
        plan.capture_standard = true;
        plan.out.clear();
        plan.err.clear();
        args.insert(args.begin(), "quavlet");
        const door& system = testing::fault_door();
        const int status =
            run_quavlet(static_cast<int>(args.size()), args.data(), system, system.monotonic_now());
        return {status, plan.out, plan.err};
    }

    testing::temp_dir dir;
};

// The exit statuses that README.md documents, as status -> meaning: the rows
// "| STATUS | MEANING |" of the table whose first heading names the status,
// wherever it stands.
std::map<int, std::string> documented_statuses() {
    std::ifstream readme(std::filesystem::path(QUAVLET_SOURCE_DIR) / "README.md");
    const auto cells = [](std::string_view line) {
        std::vector<std::string> found;
        line.remove_prefix(1);
        for (std::size_t bar; (bar = line.find('|')) != std::string_view::npos;) {
            std::string_view cell = line.substr(0, bar);
            const std::size_t first = cell.find_first_not_of(' ');
            cell = first == std::string_view::npos
                       ? std::string_view{}
                       : cell.substr(first, cell.find_last_not_of(' ') - first + 1);
            found.emplace_back(cell);
            line.remove_prefix(bar + 1);
        }
        return found;
    };
    std::map<int, std::string> statuses;
    bool in_table = false;
    for (std::string text; std::getline(readme, text);) {
        std::string_view line = text;
        line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
        if (!line.starts_with('|')) {
            in_table = false;
            continue;
        }
        const std::vector<std::string> row = cells(line);
        if (row.size() < 2) {
            continue;
        }
        std::string heading = row[0];
        std::transform(heading.begin(), heading.end(), heading.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (heading.find("status") != std::string::npos) {
            in_table = true;
            continue;
        }
        int status = -1;
        const char* const last = row[0].data() + row[0].size();
        const auto [end, error] = std::from_chars(row[0].data(), last, status);
        if (in_table && error == std::errc{} && end == last) {
            statuses[status] = row[1];
        }
    }
    return statuses;
}

// Every kind of ending has an exit status of its own, which the README's
// table documents with the meaning of that kind, and the table documents no
// status that no ending gives: the code and the documentation agree.
TEST_F(Driver, EveryKindOfEndingHasItsDocumentedStatus) {
    const std::map<int, std::string> documented = documented_statuses();
    ASSERT_FALSE(documented.empty()) << "README.md has no table of exit statuses";
    struct kind_case {
        end_kind kind;
        const char* meaning;  // what the row of its status says, in part
    };
    const kind_case kinds[] = {
        {end_kind::usage, "argument"},
        {end_kind::malformed_data, "malformed"},
        {end_kind::input_not_found, "cannot be opened"},
        {end_kind::output_not_creatable, "cannot be created"},
        {end_kind::io_failure, "input/output"},
        {end_kind::out_of_memory, "memory"},
        {end_kind::internal_fault, "internal"},
    };
    std::set<int> given{0};  // a run that does its work
    for (const kind_case& k : kinds) {
        const int status = exit_status_of(k.kind);
        SCOPED_TRACE(std::to_string(status) + ", " + k.meaning);
        EXPECT_TRUE(given.insert(status).second) << "shared with another kind of ending";
        ASSERT_TRUE(documented.contains(status)) << "not in the README's table";
        EXPECT_NE(documented.at(status).find(k.meaning), std::string::npos)
            << documented.at(status);
    }
    std::set<int> in_table;
    for (const auto& [status, meaning] : documented) {
        in_table.insert(status);
    }
    EXPECT_EQ(in_table, given);
}

TEST_F(Driver, WritesWhatAnEndingShowsAndReports) {
    const run_result usage = run({"only one"});
    EXPECT_EQ(usage.status, 64);
    EXPECT_EQ(usage.out, testing::usage_text);
    EXPECT_EQ(usage.err, "");

    const std::string missing = (dir / "missing.dat").string();
    EXPECT_EQ(run({missing.c_str(), "out", "0", "0", "LOC_X", "ADD_SD"}),
              (run_result{66, "\r\n ERROR: data location file not found: " + missing + "\r\n",
                          "quavlet: cannot open input file: " + missing +
                              ": No such file or directory\r\n"}));

    testing::write_file(dir / "in.dat", "t\n0 1 2 3 4\n");
    const std::string in = (dir / "in.dat").string();
    const std::string nowhere = (dir / "no such directory" / "out.dat").string();
    plan.log.clear();
    EXPECT_EQ(run({in.c_str(), nowhere.c_str(), "0", "0", "LOC_X", "ADD_SD"}),
              (run_result{73, "",
                          "quavlet: cannot create output file: " + nowhere +
                              ": No such file or directory\r\n"}));
    // One write for the whole report, line end included, so that the reports
    // of runs sharing a standard error never interleave within a line.
    EXPECT_EQ(std::count(plan.log.begin(), plan.log.end(), "write standard error"), 1);

    const std::string out = (dir / "out.dat").string();
    EXPECT_EQ(run({in.c_str(), out.c_str(), "0.05", "0", "LOC_X", "ADD_SD"}),
              (run_result{0, "", ""}));
}

// A message that cannot be written, to standard output or to the run log, is
// reported on standard error with the reason, after the ending's own report;
// the run keeps the status of its ending, and one that would have succeeded
// ends as an input/output failure.
TEST_F(Driver, AMessageThatCannotBeWritten) {
    testing::write_file(dir / "in.dat", "t\n0 1 2 3 4\n");
    testing::write_file(dir / "bad.dat", "t\n0 1 2 x 4\n");
    const std::string in = (dir / "in.dat").string();
    const std::string bad = (dir / "bad.dat").string();
    const std::string missing = (dir / "missing.dat").string();
    const std::string out = (dir / "out.dat").string();
    const std::string no_space =
        "quavlet: cannot write: standard output: No space left on device\r\n";
    struct failed_message {
        std::vector<const char*> args;
        const char* fail;
        int error;
        run_result expected;
    };
    const failed_message cases[] = {
        {{"only one"}, "write standard output", ENOSPC, {64, "", no_space}},
        {{missing.c_str(), out.c_str(), "0", "0", "LOC_X", "ADD_SD"},
         "write standard output",
         ENOSPC,
         {66, "",
          "quavlet: cannot open input file: " + missing + ": No such file or directory\r\n" +
              no_space}},
        {{"--version"}, "write standard output", ENOSPC, {74, "", no_space}},
        {{bad.c_str(), out.c_str(), "0", "0", "LOC_X", "ADD_SD"},
         "write log",
         EIO,
         {65, "\r\n0 1 2 x 4\r\nError reading data file.\r\n" + bad + "\r\n",
          "quavlet: " + bad + ":2: position of N: \"x\" is not a number\r\n" +
              "quavlet: cannot write: run log: Input/output error\r\n"}},
        {{in.c_str(), out.c_str(), "0", "0", "LOC_X", "ADD_SD"},
         "write log",
         EIO,
         {74, "", "quavlet: cannot write: run log: Input/output error\r\n"}},
    };
    for (const failed_message& c : cases) {
        SCOPED_TRACE(std::string(c.args[0]) + ", " + c.fail);
        plan = testing::door_plan{};
        plan.fail_always[c.fail] = c.error;
        EXPECT_EQ(run(c.args), c.expected);
    }
}

// An input that cannot be opened: the system's reason on standard error.
// Only a shortage of descriptors or storage, which says nothing of the file,
// is not reported as a file not found.
TEST_F(Driver, AnInputThatCannotBeOpenedIsToldWhy) {
    const std::string in = (dir / "in.dat").string();
    const std::string out = (dir / "out.dat").string();
    const std::string not_found = "\r\n ERROR: data location file not found: " + in + "\r\n";
    struct open_case {
        int error;
        run_result expected;
    };
    const open_case cases[] = {
        {ENOENT, {66, not_found, ": No such file or directory"}},
        {EACCES, {66, not_found, ": Permission denied"}},
        {EISDIR, {66, not_found, ": Is a directory"}},
        {EMFILE, {74, "", ": Too many open files"}},
        {ENFILE, {74, "", ": Too many open files in system"}},
        {ENOMEM, {71, "", ": Cannot allocate memory"}},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.error);
        plan = testing::door_plan{};
        plan.fail_once["open input"] = c.error;
        run_result expected = c.expected;
        expected.err = "quavlet: cannot open input file: " + in + expected.err + "\r\n";
        EXPECT_EQ(run({in.c_str(), out.c_str(), "0", "0", "LOC_X", "ADD_SD"}), expected);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
}  // namespace quavlet
