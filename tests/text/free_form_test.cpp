/*
 * Checks the reading of numbers from a line of free-form text, first against tables of expected
 * outcomes, then against a reference on generated lines. read_free_form serves real and integer
 * targets in order and tells why it stopped, and read_all succeeds when every target got a value.
 * read_leading_reals must agree bit for bit with the longest run of targets that read_all can
 * serve. For that comparison leading_reals runs the function under test, leading_by_read_all gives
 * the reference, and number_lines supplies lines from a fixed seed, so that a run can be repeated.
 */
#include "text/free_form.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cross_check.hpp"
#include "leading_reals_reference.hpp"
#include "number_texts.hpp"
#include "real_text_families.hpp"
#include "survey_gen.hpp"
#include "test_support.hpp"

namespace quavlet {
namespace {

// A value that no text in the tables reads as, so that a target left alone can be told from one
// that was given a number.
constexpr double untouched = -777.0;
constexpr free_form_stop complete = free_form_stop::complete;
constexpr free_form_stop slash = free_form_stop::slash;
constexpr free_form_stop text_ended = free_form_stop::text_ended;
constexpr free_form_stop malformed = free_form_stop::malformed;

// A null value uses up its target without serving it, so a read can be complete with fewer served
// than there are targets: "1,,3" completes three targets and serves 2. The list of values must
// have one entry for each target.
struct real_read {
    const char* text;
    int targets;
    free_form_stop stop;
    int served;
    std::vector<double> values;  // untouched where a target keeps its value
};

// In "2* 3" the repetition of no value passes over two targets and the 3 goes to the third, so one
// is served. In "5*2" with three targets the two repeats left over are dropped. An exponent may do
// without its letter when it has a sign: "1.5-3" is 0.0015. An exponent of any length is accepted
// where the result is zero, but a value too large for a double is malformed.
const real_read real_reads[] = {
    {"10.0, 20,30 40", 4, complete, 4, {10, 20, 30, 40}},
    {"10 20", 4, text_ended, 2, {10, 20, untouched, untouched}},
    {"3*1.5", 3, complete, 3, {1.5, 1.5, 1.5}},
    {"1,,3", 3, complete, 2, {1, untouched, 3}},
    {"1, ,3", 3, complete, 2, {1, untouched, 3}},
    {"1 / 5 6", 3, slash, 1, {1, untouched, untouched}},
    {"5%", 1, malformed, 0, {untouched}},
    {"0.05", 1, complete, 1, {0.05}},
    {"", 1, text_ended, 0, {untouched}},
    {"      ", 1, text_ended, 0, {untouched}},
    {"1 2 3 4 5 6 7", 4, complete, 4, {1, 2, 3, 4}},
    {"1 2 3 4 five", 4, complete, 4, {1, 2, 3, 4}},  // surplus is not looked at
    // separators
    {"\t1\t2 ,\t3", 3, complete, 3, {1, 2, 3}},
    {"1 ,  , 3", 3, complete, 2, {1, untouched, 3}},
    {",2", 2, complete, 1, {untouched, 2}},  // a comma before the first value is a null value
    {"1            \t         2          ", 2, complete, 2, {1, 2}},  // long runs of blanks
    {"1                   ", 2, text_ended, 1, {1, untouched}},
    {"          1         ,          ,         2", 3, complete, 2, {1, untouched, 2}},
    {"1                  /2", 2, slash, 1, {1, untouched}},
    {"1,", 2, text_ended, 1, {1, untouched}},
    {"1/", 2, slash, 1, {1, untouched}},
    {"/", 1, slash, 0, {untouched}},
    // repetition
    {"2* 3", 3, complete, 1, {untouched, untouched, 3}},
    {"2*,3", 3, complete, 1, {untouched, untouched, 3}},
    {"5*2", 3, complete, 3, {2, 2, 2}},
    {"1 2*7", 4, text_ended, 3, {1, 7, 7, untouched}},
    {"0*1", 1, malformed, 0, {untouched}},
    {"*1", 1, malformed, 0, {untouched}},
    {"-2*1", 2, malformed, 0, {untouched, untouched}},
    {"2*x", 2, malformed, 0, {untouched, untouched}},
    // number forms
    {"1 1. .5 +1 -2.5", 5, complete, 5, {1, 1, 0.5, 1, -2.5}},
    {"1e3 1D3 2.5q-1 2.5Q+1 1E-2", 5, complete, 5, {1000, 1000, 0.25, 25, 0.01}},
    {"1.5-3 1.0000000+100 2+2", 3, complete, 3, {0.0015, 1e100, 200}},
    {"1.5-3,2+1/", 3, slash, 2, {0.0015, 20, untouched}},
    {"-7.50000E-01\t4.75000E-02", 2, complete, 2, {-0.75, 0.0475}},
    {"  1.2500000E+01  1.5000000E+01 -7.50000E-01", 3, complete, 3, {12.5, 15, -0.75}},
    {"0 5 30 35 125.34695 3.77041", 6, complete, 6, {0, 5, 30, 35, 125.34695, 3.77041}},
    {"1 2*1.5e1 3", 4, complete, 4, {1, 15, 15, 3}},
    {"-0", 1, complete, 1, {-0.0}},
    {"1e-400", 1, complete, 1, {0.0}},
    {"-1e-400", 1, complete, 1, {-0.0}},
    {"4.9406564584124654e-324", 1, complete, 1, {5e-324}},
    {"2.4703282292062328e-324",
     1,
     complete,
     1,
     {5e-324}},  // just above half the smallest: rounds up
    {"1.7976931348623157e308", 1, complete, 1, {1.7976931348623157e308}},
    {"0.000000000000000000000000000001e30", 1, complete, 1, {1}},
    {"1e99999999999999999999", 1, malformed, 0, {untouched}},
    {"0e99999999999999999999", 1, complete, 1, {0}},
    {"1e-99999999999999999999", 1, complete, 1, {0}},
    // malformed
    {"1e400", 1, malformed, 0, {untouched}},
    {"2e308", 1, malformed, 0, {untouched}},
    {"1.2.3", 1, malformed, 0, {untouched}},
    {"--1", 1, malformed, 0, {untouched}},
    {"+-1", 1, malformed, 0, {untouched}},
    {".", 1, malformed, 0, {untouched}},
    {"-", 1, malformed, 0, {untouched}},
    {"1e", 1, malformed, 0, {untouched}},
    {"1e+", 1, malformed, 0, {untouched}},
    {"1.5+", 1, malformed, 0, {untouched}},
    {"1e+ 2", 2, malformed, 0, {untouched, untouched}},  // an exponent needs its digits
    {"1.5- 2", 2, malformed, 0, {untouched, untouched}},
    {"1e,2", 2, malformed, 0, {untouched, untouched}},
    {"1d/", 1, malformed, 0, {untouched}},
    {"2 1q\t3", 3, malformed, 1, {2, untouched, untouched}},
    {"1e5e5 2", 2, malformed, 0, {untouched, untouched}},
    {"1.5x,2", 2, malformed, 0, {untouched, untouched}},
    {"1*2.5*3", 2, malformed, 0, {untouched, untouched}},
    {"1..5", 1, malformed, 0, {untouched}},
    {"e5", 1, malformed, 0, {untouched}},
    {"1x", 1, malformed, 0, {untouched}},
    {"inf", 1, malformed, 0, {untouched}},
    {"nan", 1, malformed, 0, {untouched}},
    {"Infinity", 1, malformed, 0, {untouched}},
    {"0x10", 1, malformed, 0, {untouched}},
    {"1 2 x 4", 4, malformed, 2, {1, 2, untouched, untouched}},
};

TEST(ReadFreeForm, RealTargets) {
    for (const real_read& c : real_reads) {
        SCOPED_TRACE(std::string("text: \"") + c.text + '"');
        std::vector<double> values(static_cast<std::size_t>(c.targets), untouched);
        std::vector<free_form_target> targets;
        // The targets point into this vector, which therefore has its full size before the first
        // of them is made.
        for (double& v : values) {
            targets.emplace_back(&v);
        }
        const free_form_result result = read_free_form(c.text, targets);
        EXPECT_EQ(result.stop, c.stop);
        EXPECT_EQ(result.served, c.served);
        // The loop below indexes both lists, so a table row with the wrong number of values has to
        // stop the test here.
        ASSERT_EQ(values.size(), c.values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i], c.values[i]) << "target " << i;
            // -0.0 equals 0.0 under the comparison above, so the sign is checked on its own; the
            // rows "-0" and "-1e-400" depend on it.
            EXPECT_EQ(std::signbit(values[i]), std::signbit(c.values[i])) << "target " << i;
        }
    }
}

TEST(ReadFreeForm, IntegerTargets) {
    struct integer_read {
        const char* text;
        free_form_stop stop;
        std::int32_t value;
    };
    // Both ends of the 32-bit range are read and the integers just beyond them are refused. The
    // lowest is written as a subtraction because 2147483648 does not fit an int. "7/" is complete,
    // not stopped by the slash, since its only target is served before the slash matters.
    const integer_read reads[] = {
        {"12", complete, 12},
        {"-7", complete, -7},
        {"+7", complete, 7},
        {"2147483647", complete, 2147483647},
        {"-2147483648", complete, -2147483647 - 1},
        {"2147483648", malformed, -1},
        {"-2147483649", malformed, -1},
        {"99999999999999999999", malformed, -1},
        {"1.5", malformed, -1},
        {"1.", malformed, -1},
        {"1e3", malformed, -1},
        {"x", malformed, -1},
        {"", text_ended, -1},
        {"3*4", complete, 4},
        {"1*", complete, -1},
        {"7/", complete, 7},
        {"-7,", complete, -7},
        {"\t12 x", complete, 12},
        {"2147483647 1", complete, 2147483647},
        {"1-", malformed, -1},
        {"12x", malformed, -1},
        {"12*", complete, -1},
    };
    for (const integer_read& c : reads) {
        SCOPED_TRACE(std::string("text: \"") + c.text + '"');
        // The mark of a target without a value: a refused text, an empty one and a repetition of
        // no value such as "1*" must all leave it.
        std::int32_t value = -1;
        const free_form_target target[] = {&value};
        const free_form_result result = read_free_form(c.text, target);
        EXPECT_EQ(result.stop, c.stop);
        EXPECT_EQ(value, c.value);
    }
}

TEST(ReadFreeForm, MixedTargetsTakeValuesInOrder) {
    double a = 0;
    double b = 0;
    std::int32_t n = 0;
    const free_form_target targets[] = {&a, &b, &n};
    // The values are 0, 10.5 and 12; the reading is over once the third target is served, so
    // "extra" does no harm.
    EXPECT_TRUE(read_all("0 10.5 12 extra", targets));
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 10.5);
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(read_all("0 10.5 12.5", targets));  // the count must be an integer
    EXPECT_FALSE(read_all("0,,12", targets));        // an unserved target is a failed read
}

TEST(ReadFreeForm, LongTextsAndLongNumbers) {
    // The value stands behind 480 blanks, at the very end of the text.
    std::string text(480, ' ');
    text += "1.25";
    double value = 0;
    const free_form_target target[] = {&value};
    EXPECT_TRUE(read_all(text, target));
    EXPECT_EQ(value, 1.25);

    // The 5 is the 901st decimal, so the digits alone mean 5e-901, far below the smallest double,
    // and the exponent brings it back to 5. The digits and the exponent have to be combined before
    // anything is rounded, or the result would be 0.
    std::string digits = "0." + std::string(900, '0') + "5e901";
    EXPECT_TRUE(read_all(digits, target));
    EXPECT_EQ(value, 5.0);
}

// ---------------------------------------------------------------------------
// read_leading_reals: the largest j for which read_all of j real targets
// succeeds, and what that read gives them.

struct leading {
    // Once filled by the functions below, values holds only the numbers that were read, without
    // the targets that got none.
    std::size_t count = 0;
    std::vector<double> values;
};

// What read_all gives, tried with count targets, then one fewer, and so on.
leading leading_by_read_all(std::string_view text, std::size_t count) {
    leading expected;
    expected.values.assign(count, untouched);
    // This is the function of the same name in the testing namespace. It gets every target to work
    // on, and the entries past the count it returns are cut off afterwards because they are no
    // part of the result.
    expected.count = testing::leading_by_read_all(text, expected.values);
    expected.values.resize(expected.count);
    return expected;
}

// read_leading_reals on a copy of the text in a heap block of exactly its
// size, so that the sanitizers see any reading past its end.
leading leading_reals(std::string_view text, std::size_t count) {
    // The copy has no terminating zero, so the reading must go by the length of the view. It has
    // to live until the call below is done.
    const auto copy = testing::exact_copy(text);
    leading got;
    got.values.assign(count, untouched);
    got.count = read_leading_reals(std::string_view(copy.get(), text.size()), got.values);
    // A count above the number of targets would make resize append zeros. The minimum prevents
    // that, while got.count keeps the wrong number for the comparison to find.
    got.values.resize(std::min(got.count, count));
    return got;
}

// Compares representations, so that -0.0 and 0.0 differ and a last-bit error shows. The sizes come
// first because std::equal reads as many elements of b as a has.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
               return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
           });
}

// Unlike read_free_form, which passes over a null value and goes on, this reading ends there:
// "1,,3 4" gives only the 1.
TEST(ReadLeadingReals, StopsAtTheFirstTargetWithoutAValue) {
    struct leading_case {
        std::string text;
        std::size_t targets;
        std::vector<double> expected;  // the values read; their number is the result
    };
    // Long enough to put a value well into the line and to make wide gaps between values.
    const std::string padding(40, ' ');
    // A repetition counts once for each target it fills: "1 3*2.5 4" gives five values to six
    // targets, and with three targets it is cut after the second 2.5. A bad value matters only if
    // a target asks for it, so "1 2 3\r" serves two targets in full, while a third finds "3\r" and
    // gets nothing.
    const leading_case cases[] = {
        {"0 5 30 35 125.34695 3.77041", 6, {0, 5, 30, 35, 125.34695, 3.77041}},
        {"0 5 30 35 125.34695", 6, {0, 5, 30, 35, 125.34695}},
        {"0 5 30 35 125.34695 3.77041 junk", 6, {0, 5, 30, 35, 125.34695, 3.77041}},
        {"0 5 30 35 125.34695 3.77041", 4, {0, 5, 30, 35}},
        {"1 2", 0, {}},
        {"", 6, {}},
        {"  1.0000000E+01  1.5000000E+01  2.0000000E+01  2.5000000E+01  -7.50000E-01   "
         "4.75000E-02",
         6,
         {10, 15, 20, 25, -0.75, 0.0475}},
        {"  1.0000000+100 -2.5000000-120", 6, {1e100, -2.5e-120}},  // bare-sign exponents
        {"1,2 ,3\t, 4", 6, {1, 2, 3, 4}},
        {"1,2 ,3\t,\t4 ,", 6, {1, 2, 3, 4}},
        {"1,2 ,3\t,\t4 ,5/6", 6, {1, 2, 3, 4, 5}},
        {"1,,3 4", 4, {1}},  // a null value ends the run
        {",1 2", 2, {}},
        {"1 2 / 3", 4, {1, 2}},
        {"1 2/", 4, {1, 2}},
        {"1 3*2.5 4", 6, {1, 2.5, 2.5, 2.5, 4}},  // a repetition, and on after it
        {"1 3*2.5 4", 3, {1, 2.5, 2.5}},
        {"1 2* 4", 4, {1}},
        {"1 2 3x 4", 4, {1, 2}},
        {"1 2 3.5.5 4", 4, {1, 2}},
        {"1 2 3\r", 3, {1, 2}},  // a carriage return left on the line is part of a value
        {"1 2 3\r", 2, {1, 2}},
        {"1.5-3 2.5d2 -3.5Q-1 +.5 5. 1e0", 6, {0.0015, 250, -0.35, 0.5, 5, 1}},
        {"123456789.123456789 0.00000000001 1e-300 1e300 -0 4.9406564584124654e-324",
         6,
         {123456789.123456789, 1e-11, 1e-300, 1e300, -0.0, 4.9406564584124654e-324}},
        {"1e400 2", 2, {}},  // too large
        {"1e-400 2", 2, {0.0, 2}},
        {"12345678 1234567.1234567 0.12345678 1.5e0001",
         4,
         {12345678, 1234567.1234567, 0.12345678, 15}},
        // the last value, read up to the end of the text
        {"1 2.5", 2, {1, 2.5}},
        {"1 2.", 2, {1, 2}},
        {"1 .5", 2, {1, 0.5}},
        {"1 -1e5", 2, {1, -1e5}},
        {"1 1e-0005", 2, {1, 1e-5}},
        {"1 1e", 2, {1}},
        {"1 1.5-", 2, {1}},
        {"1 -", 2, {1}},
        {padding + "1.25", 2, {1.25}},
        {padding + "1.25 ", 2, {1.25}},
        {padding + "1.25,", 2, {1.25}},
        {padding + "1.25,,", 2, {1.25}},
        {padding + "1.25 3*", 4, {1.25}},
        {padding + "1.25 3*4", 4, {1.25, 4, 4, 4}},
        // long runs of blanks, tabs and commas
        {"1" + padding + "2" + padding + "3", 3, {1, 2, 3}},
        {"1\t\t" + padding + "\t" + padding + ",   \t   " + padding + "2", 3, {1, 2}},
        {"1" + padding + "," + padding + "," + padding + "2", 3, {1}},
        {"1.2345678901234567890123456789 " + padding + "0.1234567890123456789e-5",
         2,
         {1.2345678901234567890123456789, 0.1234567890123456789e-5}},
    };
    for (const leading_case& c : cases) {
        SCOPED_TRACE('"' + c.text + '"');
        const leading got = leading_reals(c.text, c.targets);
        EXPECT_EQ(got.count, c.expected.size());
        EXPECT_TRUE(same_bits(got.values, c.expected));
        // and it is what read_all reads
        const leading reference = leading_by_read_all(c.text, c.targets);
        EXPECT_EQ(got.count, reference.count);
        EXPECT_TRUE(same_bits(got.values, reference.values));
    }
}

// ---------------------------------------------------------------------------
// Cross-checks of read_leading_reals, bit for bit. QUAVLET_CROSS_CHECK_SCALE
// multiplies their sizes (for a long run: QUAVLET_CROSS_CHECK_SCALE=100).

// Every text of the families of real_text_families.hpp read as a line of
// one value: the value the text must read as, or none when it is refused.
class ReadLeadingRealsCrossCheck : public ::testing::TestWithParam<testing::real_text_family> {};

// The family's checker passes each text with the value its target held before. A refused text has
// to hand that value back, which stands for a target left unchanged. testing::real_read is another
// type than the real_read of the table above.
TEST_P(ReadLeadingRealsCrossCheck, ReadsEveryTextAsTheReference) {
    testing::check_family(GetParam(), "read_leading_reals",
                          [](std::string_view text, double before) {
                              const leading got = leading_reals(text, 1);
                              return got.count == 1 ? testing::real_read{true, got.values[0]}
                                                    : testing::real_read{false, before};
                          });
}

// Makes one test for each family, with a name taken from the family.
INSTANTIATE_TEST_SUITE_P(ReadLeadingReals, ReadLeadingRealsCrossCheck,
                         ::testing::ValuesIn(testing::real_text_families),
                         testing::real_text_family_name);

// Lines of numbers of every form, from one seed: the program's own output
// lines, and mixtures of values, repetitions, null values, slashes and
// separators; and the endings that follow a line.
class number_lines {
  public:
    // Every choice the class makes draws from this one generator, so adding or moving a draw
    // changes all the lines after it.
    explicit number_lines(std::uint64_t seed) : random_(seed) {}

    // A number from 0 to n - 1. n must not be 0, as the remainder would then be undefined.
    std::uint64_t pick(std::uint64_t n) { return random_() % n; }

    // A line as the program writes it: fields of 15 and 14 characters,
    // values of any size (the exponent's letter gives way to a third digit).
    std::string output_line() {
        std::string line;
        for (int k = 0; k < 6; ++k) {
            // One value in eight is drawn from all finite doubles, which brings in the exponents
            // of three digits that survey-sized values hardly reach.
            const double x = pick(8) == 0 ? testing::random_finite(random_) : lognormal();
            // The first four fields have 7 decimals and the last two 5. The longest texts are then
            // 14 and 12 characters, as in "-1.2500000E-01", so at least one blank always parts the
            // fields. The minimum keeps the unsigned subtraction from wrapping round.
            std::string field = own_form(x, k < 4 ? 7 : 5);
            line += std::string(k < 4 ? 15 - std::min<std::size_t>(15, field.size())
                                      : 14 - std::min<std::size_t>(14, field.size()),
                                ' ') +
                    field;
        }
        return line + ending();
    }

    // Any mixture of values of every form, repetitions, null values,
    // slashes and separators.
    std::string mixed_line() {
        // A third of the lines begin with a separator; one with a comma makes the first value
        // null.
        std::string line = pick(3) == 0 ? separator() : "";
        const std::size_t items = pick(10);
        for (std::size_t k = 0; k < items; ++k) {
            if (k > 0) {
                line += separator();
            }
            // Two items in twelve are special. Case 0 is a repetition of 0 to 3, of no value a
            // third of the time; a count of 0 is refused. Case 1 is a slash, or a star without its
            // count.
            switch (pick(12)) {
                case 0:
                    line += std::to_string(pick(4)) + "*" + (pick(3) == 0 ? "" : number());
                    break;
                case 1:
                    line += pick(2) == 0 ? "/" : "*" + number();
                    break;
                default:
                    line += number();
            }
        }
        return line + ending();
    }

    // What follows the values a line is read for: nothing, a carriage
    // return, blanks, or another value.
    std::string ending() {
        // Seven lines in ten end plainly. The carriage return sticks to whatever comes last, so it
        // spoils a final number if a target asks for it.
        switch (pick(10)) {
            case 0:
                return "\r";
            case 1:
                return std::string(1 + pick(40), ' ');
            case 2:
                return " " + number();
            default:
                return "";
        }
    }

  private:
    // A number in any of the forms the reading takes, or one it refuses.
    std::string number() {
        // Cases 3 and 4 share one branch, which gives the respelled numbers twice the weight of
        // the other forms.
        switch (pick(9)) {
            case 0:
                // From -200 to 799. The cast comes before the subtraction because pick returns an
                // unsigned number, which would wrap below zero.
                return std::to_string(static_cast<long>(pick(1000)) - 200);
            case 1:
                return fixed(lognormal(), static_cast<int>(pick(9)));
            case 2:
                return own_form(pick(2) == 0 ? lognormal() : testing::random_finite(random_),
                                static_cast<int>(pick(10)));
            case 3:
            case 4:
                return testing::respell(testing::split(printed(testing::random_finite(random_))),
                                        random_);
            case 5: {
                // around the edges of the short values read in the sweep:
                // 15 digits, exponents of 3 digits, powers of ten to 10^22
                std::string text = digits(1 + pick(9)) + "." + digits(pick(10));
                // Three in four get an exponent from -30 to 30, with any of the six letters and up
                // to two leading zeros, such as "D-007". With 1 to 9 digits before the point and 0
                // to 9 after it, the mantissas fall on both sides of 15 digits.
                if (pick(4) != 0) {
                    const long e = static_cast<long>(pick(61)) - 30;
                    text += std::string(1, "eEdDqQ"[pick(6)]) + (e < 0 ? "-" : "+") +
                            std::string(pick(3), '0') + std::to_string(std::labs(e));
                }
                return (pick(3) == 0 ? "-" : "") + text;
            }
            case 6: {
                // long mantissas
                const std::string all = digits(8 + pick(40));
                // The point may land before the first digit or after the last, so ".123" and
                // "123." both occur. The exponents, from -350 to 349, go past both ends of the
                // double range.
                const std::size_t point = pick(all.size() + 1);
                return all.substr(0, point) + "." + all.substr(point) +
                       (pick(2) == 0 ? "e" + std::to_string(static_cast<long>(pick(700)) - 350)
                                     : "");
            }
            case 7: {
                // Values where rounding or range is decided by the last digit. The two texts
                // beginning 2.47 lie just above and just below half the smallest subnormal, so one
                // rounds up to it and the other to zero. 1.7976931348623157e308 is the largest
                // double and the same text ending in 59 is too large. 9007199254740993 is 2^53 +
                // 1, halfway between two doubles.
                static const char* const edges[] = {
                    "4.9406564584124654e-324",
                    "2.4703282292062328e-324",
                    "2.4703282292062327e-324",
                    "-1e-400",
                    "1.7976931348623157e308",
                    "1.7976931348623159e308",
                    "1e309",
                    "-1e99999999999999999999",
                    "0e99999999999",
                    "2.2250738585072011e-308",
                    "9007199254740993",
                    "-0",
                    "-0.0e-5",
                    "+.5",
                    "5.",
                    "1e0001",
                    "1.5-0022",
                    "9999999.9999999e22",
                    "9999999.9999999+23",
                    "1234567.1234567D-22",
                };
                return edges[pick(std::size(edges))];
            }
            default: {
                if (pick(3) != 0) {
                    return fixed(lognormal(), static_cast<int>(1 + pick(7)));
                }
                // The last entry gives its length because it holds a zero byte between the 1 and
                // the 2, at which a plain string would end. Entries with a blank inside fall apart
                // into two items on the line.
                static constexpr std::string_view refused[] = {
                    "1.2.3", "x",     "inf",    "nan",        "1e",  "1.5+",  "--1",
                    ".",     "1e5e5", "0x10",   "1.5x",       "e5",  "+",     "1..5",
                    "1d/",   "1e+ 2", "1 e2",   "\r",         "1\r", "1.5\r", "1E",
                    "1.5-",  "1e+",   "1.5e-x", {"1\0002", 3}};
                return std::string(refused[pick(std::size(refused))]);
            }
        }
    }

    // Half of the magnitudes lie below e^-1, about 0.37, and the spread covers several powers of
    // ten either way. One in three is negative.
    double lognormal() {
        const double x = std::lognormal_distribution<double>(-1, 3)(random_);
        return pick(3) == 0 ? -x : x;
    }

    // Leading zeros are allowed, so the number of digits that count can be smaller than n.
    std::string digits(std::size_t n) {
        std::string text;
        for (std::size_t k = 0; k < n; ++k) {
            text += static_cast<char>('0' + pick(10));
        }
        return text;
    }

    static std::string fixed(double x, int decimals) {
        return testing::to_text(x, std::chars_format::fixed, decimals);
    }

    // The program's form: d.ddddE+dd, the letter dropped for three digits.
    static std::string own_form(double x, int decimals) {
        std::string text = testing::to_text(x, std::chars_format::scientific, decimals);
        // x must be finite: the text of an infinity has no 'e' to find, and the next line would
        // then write outside the string.
        const std::size_t e = text.find('e');
        text[e] = 'E';
        // "e+100" is five characters: letter, sign and three digits. Dropping the letter turns
        // 1.5E+100 into 1.5+100, which keeps the width of a value with two exponent digits.
        if (text.size() - e == 5) {
            text.erase(e, 1);
        }
        return text;
    }

    // Shortest, fixed (when not too long), scientific or general.
    std::string printed(double x) {
        switch (pick(4)) {
            case 0:
                return testing::shortest_text(x);
            case 1:
                // In fixed form a large double would run to hundreds of digits, so from 1e30 on it
                // is printed in scientific form instead.
                if (std::abs(x) < 1e30) {
                    return testing::to_text(x, std::chars_format::fixed,
                                            static_cast<int>(pick(20)));
                }
                [[fallthrough]];
            case 2:
                return testing::to_text(x, std::chars_format::scientific,
                                        static_cast<int>(pick(20)));
            default:
                return testing::to_text(x, std::chars_format::general, static_cast<int>(pick(20)));
        }
    }

    std::string separator() {
        static const char* const separators[] = {
            " ", " ", "  ", "\t", ",", " , ", "\t,\t", ",,", ", ,", " ,,  ", "   \t  ",
        };
        switch (pick(16)) {
            case 0:
                // The run can be empty, which joins two items into one: "12" and "5." become
                // "125.".
                return std::string(pick(40), ' ');
            case 1:
                return separators[pick(std::size(separators))];
            default:
                // The first six entries hold at most one comma each, so most lines keep going past
                // their first values instead of ending at a null.
                return separators[pick(6)];  // without a null value
        }
    }

    std::mt19937_64 random_;
};

// Lines of one kind against read_all, for a number of targets drawn for each:
// the count of lines, and of the values read_all gives them.
void cross_check_lines(const char* name, std::uint64_t seed, long count,
                       const std::function<std::string(number_lines&)>& make) {
    testing::cross_check check(name, "lines");
    number_lines lines(seed);
    for (long i = 0; i < count; ++i) {
        const std::string line = make(lines);
        // Four lines in five ask for 4 to 6 values, close to the six of an output line. The rest
        // ask for 0 to 9, which covers no target at all and more targets than the line has values.
        const std::size_t targets = lines.pick(5) == 0 ? lines.pick(10) : 4 + lines.pick(3);
        const leading got = leading_reals(line, targets);
        const leading expected = leading_by_read_all(line, targets);
        check.tally(expected.count, "values");
        // The count is compared as well as the values, because leading_reals cuts its list to the
        // number of targets and a count that is too high would not show there.
        check.compare(got.count == expected.count && same_bits(got.values, expected.values), [&] {
            return "\"" + line + "\" with " + std::to_string(targets) + " targets: read " +
                   std::to_string(got.count) + ", read_all " + std::to_string(expected.count);
        });
    }
}

TEST(ReadLeadingReals, CrossCheckSurveyLines) {
    // Data lines as users write them, made of a survey's data (survey_gen.hpp).
    const long count = 40000L * testing::cross_check_scale();
    const std::vector<surveys::survey_record> records =
        surveys::make_survey_on(4000, true, {60, 0.5, -12.25});
    // The spelling of the numbers has its own generator, apart from the one in number_lines that
    // draws the ending and the number of targets.
    surveys::survey_rng spelling{1};
    // Lives outside the lambda, so each call takes the next record and starts again from the first
    // when they run out.
    long next = 0;
    cross_check_lines("survey lines", 1, count, [&](number_lines& lines) {
        const auto& record = records[static_cast<std::size_t>(next++) % records.size()];
        return surveys::user_line(record, spelling) + lines.ending();
    });
}

TEST(ReadLeadingReals, CrossCheckOutputLines) {
    // Each kind of line has its own seed, so the kinds do not run through the same sequence of
    // draws.
    cross_check_lines("output lines", 2, 20000L * testing::cross_check_scale(),
                      [](number_lines& lines) { return lines.output_line(); });
}

TEST(ReadLeadingReals, CrossCheckMixedLines) {
    // This mixture is where null values, slashes and refused numbers meet, so the run often ends
    // early and the exact place where both readings stop is put to the test.
    cross_check_lines("mixed lines", 3, 60000L * testing::cross_check_scale(),
                      [](number_lines& lines) { return lines.mixed_line(); });
}

}  // namespace
}  // namespace quavlet
