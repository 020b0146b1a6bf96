#include "text/run_end.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "test_support.hpp"

namespace quavlet {
namespace {

using testing::ending_of;

// A fatal report goes to standard error alone, as one line that names the
// failure, then the file however its name is made, then the reason if there
// is one: a name can hold line ends and terminal controls, and a report
// must still be one line that a person or a program reading standard error
// can take apart at ": ".
TEST(Endings, AReportIsOneLineWhateverTheName) {
    struct name_case {
        std::string name;
        std::string shown;
    };
    const name_case names[] = {
        {"out.dat", "out.dat"},
        {"/data/survey 1.dat", "/data/survey 1.dat"},
        {"donn\xC3\xA9"
         "es.dat",
         "donn\xC3\xA9"
         "es.dat"},  // letters of any language kept
        {"a: b.dat", "a: b.dat"},
        {"two\nlines.dat", R"(two\nlines.dat)"},
        {"back\r\x1b[2Kover", R"(back\r\x1B[2Kover)"},
        {std::string("nul\0byte", 8), R"(nul\x00byte)"},
    };
    for (const name_case& n : names) {
        for (const std::string_view reason : {"", "No space left on device"}) {
            SCOPED_TRACE(n.shown + " / " + std::string(reason));
            const auto end = ending_of([&] {
                stop_run_with_report(end_kind::io_failure, "cannot write output file", n.name,
                                     reason);
            });
            ASSERT_TRUE(end.has_value());
            EXPECT_EQ(end->kind, end_kind::io_failure);
            EXPECT_EQ(end->to_output, "");
            EXPECT_EQ(end->to_log, "");
            const std::string& said = end->to_error;
            EXPECT_TRUE(std::none_of(said.begin(), said.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
            })) << said;
            const std::string expected = "quavlet: cannot write output file: " + n.shown +
                                         (reason.empty() ? "" : ": " + std::string(reason));
            EXPECT_EQ(said, expected);
        }
    }
}

// A message keeps its records as they are made, line ends and echoed bytes
// included, for standard output and the run log; what it says on standard
// error stays apart. A procedure that does not end the run gives no ending.
TEST(Endings, AMessageKeepsItsRecordsApartFromWhatItSays) {
    const std::string records = "\r\n0 1 2 \x1b x\r\nError reading data file.\r\nin.dat\r\n";
    const std::string said = "quavlet: in.dat:2: value: \"\\x1B\" is not a number";
    for (const end_kind kind : {end_kind::malformed_data, end_kind::input_not_found,
                                end_kind::out_of_memory, end_kind::usage}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_EQ(ending_of([&] { stop_run_with_message(kind, records, said); }),
                  (run_end{kind, records, "", said}));
        EXPECT_EQ(ending_of([&] { stop_run_with_message(kind, records); }),
                  (run_end{kind, records, "", ""}));
    }
    EXPECT_EQ(ending_of([] {}), std::nullopt);
}

}  // namespace
}  // namespace quavlet
