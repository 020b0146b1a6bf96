// The rules both layouts share through the data collector, one table run against
// each layout: the IP type, the standard-deviation column decided once per
// file, and the failures held until the whole file has been read.
#include "survey/data_collector.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "reader_test_support.hpp"

namespace quavlet {
namespace {

// A datum's line after its positions ("1.5 0.1": a value and a standard
// deviation), or an IP-type line standing before the datum that follows it.
using entries = std::vector<std::string>;

// What ends the read: nothing, or a message about the entry at `at`.
enum class outcome { reads, read_error, sd_error, ip_type_error };

struct rule_case {
    const char* what;
    entries data;
    outcome end;
    std::size_t at;  // the entry the message shows (for the IP type: the IP-type line)
};

// The file in one layout: every datum its own source in the common-current
// layout, so that the rules also hold across sources; positions before every
// entry ("x" among them: positions that do not read). The layouts' messages
// differ in how the read error names the file and whether the IP-type error
// shows the line after the IP-type line.
struct layout_case {
    const char* name;
    std::string first_lines;
    std::string (*datum)(std::size_t i, const std::string& rest);
    std::string (*header)(std::size_t i);
    const char* read_error;  // after the echoed line
    bool ip_type_shows_next;
};

std::string general_datum(std::size_t i, const std::string& rest) {
    return std::to_string(i) + " 100 " + rest;
}
std::string no_header(std::size_t) {
    return "";
}

std::string common_datum(std::size_t, const std::string& rest) {
    return rest;
}
std::string common_header(std::size_t i) {
    return std::to_string(i) + " 100 1\n";
}

// The message that ends the read, shown the line of the entry and the one
// after it.
std::string message(const layout_case& layout, outcome end, const std::string& shown,
                    const std::string& next) {
    switch (end) {
        case outcome::read_error:
            return "\n" + shown + layout.read_error;
        case outcome::sd_error:
            return "\n" + shown + "\nStandard deviation must be greater than zero.\nNAME\n";
        case outcome::ip_type_error:
            return "\nError: for DC data, IPTYPE should be 0.\n" +
                   (layout.ip_type_shows_next ? next + "\n" : "") + "NAME\n";
        case outcome::reads:
            break;
    }
    return "";
}

void PrintTo(const layout_case& c, std::ostream* os) {
    *os << c.name;
}

const layout_case layouts[] = {
    {"general", "title\n", general_datum, no_header, "\nError reading data file.\nNAME\n", true},
    {"common-current", "COMMON_CURRENT\n", common_datum, common_header,
     "\nError reading data file: NAME\n", false},
};

const rule_case rules[] = {
    {"values and standard deviations", {"10 20 1.5 0.1", "20 30 2.5 0.2"}, outcome::reads, 0},
    {"no standard deviation anywhere", {"10 20 1.5", "20 30 2.5"}, outcome::reads, 0},
    {"first without sd: later ones not looked at",
     {"10 20 1.5", "20 30 2.5 0", "30 40 3.5 -1", "40 50 4 word"},
     outcome::reads,
     0},
    {"first with sd: a later one without it",
     {"10 20 1.5 0.1", "20 30 2.5"},
     outcome::read_error,
     1},
    {"sd 0", {"10 20 1.5 0.1", "20 30 2.5 0"}, outcome::sd_error, 1},
    {"sd -0", {"10 20 1.5 -0"}, outcome::sd_error, 0},
    {"sd negative tiny", {"10 20 1.5 -1e-300"}, outcome::sd_error, 0},
    {"value malformed", {"10 20 1.5e 0.1"}, outcome::read_error, 0},
    {"value missing", {"10 20"}, outcome::read_error, 0},
    {"value null", {"10,20,,0.1"}, outcome::read_error, 0},
    {"positions first, though a value failed earlier",
     {"10 20 x 0.1", "20 30 2.5 0.1", "x 30 2.5 0.1"},
     outcome::read_error,
     2},
    {"positions first, though an sd failed earlier",
     {"10 20 1.5 0", "x 30 2.5 0.1"},
     outcome::read_error,
     1},
    {"the first held failure wins", {"10 20 1.5 0", "20 30 y 0.1"}, outcome::sd_error, 0},
    {"ip type 0 accepted", {"10 20 1.5", "IPTYPE=0", "20 30 2.5"}, outcome::reads, 0},
    {"ip type 1", {"10 20 1.5", "IPTYPE=1", "20 30 2.5"}, outcome::ip_type_error, 1},
    {"ip type -1", {"IPTYPE=-1", "10 20 1.5"}, outcome::ip_type_error, 0},
    {"ip type not an integer", {"IPTYPE=0.5", "10 20 1.5"}, outcome::read_error, 0},
};

class SharedDatumRules : public ::testing::TestWithParam<layout_case> {};

TEST_P(SharedDatumRules, HoldInBothLayouts) {
    const layout_case& layout = GetParam();
    for (const rule_case& rule : rules) {
        SCOPED_TRACE(rule.what);
        std::string file = layout.first_lines;
        if (layout.header != no_header) {
            std::size_t sources = 0;
            for (const std::string& e : rule.data) {
                sources += e.starts_with("IPTYPE=") ? 0U : 1U;
            }
            file += std::to_string(sources) + "\n";
        }
        std::vector<std::string> lines;  // each entry as the file has it
        std::size_t datum = 0;
        for (const std::string& e : rule.data) {
            if (e.starts_with("IPTYPE=")) {
                lines.push_back(e);
                file += e + "\n";
                continue;
            }
            // In the common-current layout the IP-type line comes before the
            // header, which follows it here.
            file += layout.header(datum);
            lines.push_back(layout.datum(datum, e));
            file += lines.back() + "\n";
            ++datum;
        }
        const testing::read_outcome r = testing::read_text(file);
        if (rule.end == outcome::reads) {
            EXPECT_EQ(r.end, std::nullopt) << r.out;
            continue;
        }
        EXPECT_EQ(r.end, end_kind::malformed_data);
        // The IP-type error shows the line that follows the IP-type line.
        const std::string next = rule.at + 1 < lines.size() ? lines[rule.at + 1] : "";
        EXPECT_EQ(r.out, testing::expected(message(layout, rule.end, lines[rule.at], next)));
        EXPECT_EQ(r.log, r.out);
    }
}

INSTANTIATE_TEST_SUITE_P(layouts, SharedDatumRules, ::testing::ValuesIn(layouts),
                         [](const ::testing::TestParamInfo<layout_case>& param) {
                             return std::string(param.param.name) == "general" ? "General"
                                                                               : "CommonCurrent";
                         });

}  // namespace
}  // namespace quavlet
