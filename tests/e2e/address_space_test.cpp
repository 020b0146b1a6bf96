// The built program when memory runs out: every run ends with a message or
// the fatal report and a non-zero status, never a crash, always with one
// line on standard error that says so, and an existing output file is left
// exactly as it was.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_program.hpp"
#include "survey_gen.hpp"

namespace quavlet {
namespace {

using testing::program_result;
using testing::read_file;
using testing::run_options;
using testing::run_program;
using testing::temp_dir;

const std::string out_of_memory_message =
    testing::crlf("\nERROR: Not enough memory, program terminated!\n\n");

std::string large_survey(bool common_current, std::size_t ndat) {
    const auto data = surveys::make_survey(ndat, true);
    return common_current ? surveys::common_current_text(data, true)
                          : surveys::general_text(data, true);
}

// The smallest address-space limit, in steps of 256 KiB, under which the
// program starts at all (the loader maps its libraries first).
long starting_limit() {
    run_options options;
    for (long limit = 1L << 20;; limit += 256L << 10) {
        options.address_space_limit = limit;
        if (run_program({"--version"}, options).status == 0) {
            return limit;
        }
    }
}

// Whether text is one record on standard error from the program.
bool one_report(const std::string& text) {
    return text.starts_with("quavlet: ") && text.ends_with("\r\n") &&
           text.find_first_of("\r\n") == text.size() - 2;
}

// Runs the job under address-space limits rising in small steps from the
// least the program starts with, so that each storage request in turn is
// the one that fails, until the job succeeds. Each run ends with the
// out-of-memory message or a fatal report, one line on standard error and a
// non-zero status, and the old output survives every failure.
TEST(Robustness, AddressSpaceLimits) {
    if (testing::sanitized) {
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
    }
    const long start = starting_limit();
    for (const bool common_current : {false, true}) {
        SCOPED_TRACE(common_current ? "common-current layout" : "general layout");
        temp_dir dir;
        testing::write_file(dir / "in.dat", large_survey(common_current, 100000));
        const std::string old_output = "old output\n";
        int out_of_memory_messages = 0;
        int fatal_reports = 0;
        bool succeeded = false;
        for (long limit = start; !succeeded && limit < start + (64L << 20); limit += 256L << 10) {
            SCOPED_TRACE(std::to_string(limit >> 10) + " KiB");
            testing::write_file(dir / "out.dat", old_output);
            run_options options;
            options.address_space_limit = limit;
            const program_result got =
                run_program({(dir / "in.dat").string(), (dir / "out.dat").string(), "0.05", "0",
                             "LOC_X", "ADD_NOISE"},
                            options);
            if (got.status == 0) {
                succeeded = true;
                EXPECT_EQ(got.out, "");
                EXPECT_EQ(got.err, "");
                break;
            }
            ASSERT_LT(got.status, 128) << "killed by a signal: " << got.err;
            EXPECT_EQ(read_file(dir / "out.dat"), old_output);
            EXPECT_TRUE(one_report(got.err)) << got;
            if (got.out == out_of_memory_message) {
                ++out_of_memory_messages;
                EXPECT_EQ(got.status, 71);
                EXPECT_EQ(got.err, "quavlet: not enough memory for the electrodes while reading: " +
                                       (dir / "in.dat").string() + "\r\n");
            } else {
                ++fatal_reports;
                EXPECT_EQ(got.out, "");
            }
        }
        EXPECT_TRUE(succeeded);
        EXPECT_GT(out_of_memory_messages, 0);
        EXPECT_GT(fatal_reports, 0);
    }
}

// Under every address-space limit from below the least the loader needs to
// above the least a run needs, a page apart, the program does not start (the
// loader refuses, 127), ends for want of storage (71, with its one line on
// standard error), or does its work; it never crashes, also where the
// runtime itself has no storage left to throw the out-of-memory ending with.
TEST(Robustness, EveryTightAddressSpaceLimit) {
    if (testing::sanitized) {
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
    }
    temp_dir dir;
    const std::string input = (testing::data_dir / "common_x.dat").string();
    const std::string output = (dir / "out.dat").string();
    const program_result help = run_program({"--help"});
    long first_start = 1L << 20;
    run_options options;
    for (;; first_start += 256L << 10) {
        options.address_space_limit = first_start;
        if (run_program({"--help"}, options).status != 127) {
            break;
        }
    }
    int refused_by_loader = 0;
    int out_of_storage = 0;
    bool done = false;
    for (long limit = first_start - (256L << 10); !done && limit < first_start + (16L << 20);
         limit += 4L << 10) {
        SCOPED_TRACE(std::to_string(limit >> 10) + " KiB");
        options.address_space_limit = limit;
        const program_result got_help = run_program({"--help"}, options);
        testing::write_file(output, "old output\n");
        const program_result got_run =
            run_program({input, output, "0.1", "0", "LOC_X", "ADD_NOISE"}, options);
        for (const program_result& got : {got_help, got_run}) {
            ASSERT_TRUE(got.status == 0 || got.status == 71 || got.status == 127) << got;
            refused_by_loader += got.status == 127 ? 1 : 0;
            if (got.status == 71) {
                ++out_of_storage;
                EXPECT_TRUE(one_report(got.err)) << got;
                EXPECT_TRUE(got.out.empty() || got.out == out_of_memory_message) << got;
            }
        }
        if (got_help.status == 0) {
            EXPECT_EQ(got_help, help);
        }
        if (got_run.status != 0) {
            EXPECT_EQ(read_file(output), "old output\n");
        }
        done = got_run.status == 0;
    }
    EXPECT_TRUE(done);
    EXPECT_GT(refused_by_loader, 0);
    EXPECT_GT(out_of_storage, 0);
}

}  // namespace
}  // namespace quavlet
