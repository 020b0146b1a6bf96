/*
 * Runs each stopping function inside ending_of and compares the whole run_end it yields, so a text
 * landing in the wrong member fails too. A message is kept verbatim in the second member, while a
 * report is joined with colons into the last.
 */
#include "text/run_end.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quavlet {
namespace {

using testing::ending_of;

TEST(Endings, EachCarriesItsKindAndTexts) {
    EXPECT_EQ(ending_of([] { stop_run_with_message(end_kind::malformed_data, "\r\nbad\r\n"); }),
              (run_end{end_kind::malformed_data, "\r\nbad\r\n", "", ""}));
    EXPECT_EQ(ending_of([] {
                  stop_run_with_report(end_kind::output_not_creatable, "cannot create output file",
                                       "out.dat", "No such file or directory");
              }),
              (run_end{end_kind::output_not_creatable, "", "",
                       "quavlet: cannot create output file: out.dat: No such file or directory"}));
    // An empty last argument also drops its separator, so the report ends at the file name.
    EXPECT_EQ(ending_of([] {
                  stop_run_with_report(end_kind::io_failure,
                                       "cannot read the first line of input file", "f", "");
              }),
              (run_end{end_kind::io_failure, "", "",
                       "quavlet: cannot read the first line of input file: f"}));
    // A callable that returns normally has no ending.
    EXPECT_EQ(ending_of([] {}), std::nullopt);
}

}  // namespace
}  // namespace quavlet
