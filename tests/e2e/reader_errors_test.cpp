// Every way the built program refuses an observation file: the whole
// standard output, standard error and exit status of the run.
#include <gtest/gtest.h>

#include <string>

#include "e2e/run_program.hpp"

namespace quavlet {
namespace {

using testing::crlf;
using testing::named;
using testing::program_result;
using testing::run_program;
using testing::temp_dir;

// One row holds an input file and everything a run on it must give back. The text fields are
// templates: they carry neither the real path nor the real line ends, so that the test can expand
// the same row twice, once for each way of naming the input. Rows are filled by position, so a new
// field belongs at the end or needs an edit in every row; a row with too few entries still
// compiles and leaves null pointers or a 0 behind.
struct refusal {
    // Goes only into the failure trace, so it has to tell this row from its neighbours; the
    // program never sees it.
    const char* name;
    // Being a plain C string, the content ends at the first NUL byte. A hex escape takes in every
    // hex digit after it, so the rows with a byte-order mark close the literal after \xBF:
    // otherwise the C of COMMON_CURRENT would become part of the escape.
    const char* file;  // content of in.dat, "\n" line ends
    // Decides how many values a header has: two positions and a count with LOC_X, four positions
    // and a count with LOC_XZ. Read with LOC_X, the header "0 0 5 0 2" therefore gives the
    // positions 0 and 0 and a count of 5, not 2; with two data lines below it, the file ends
    // before datum 3 of 5. The word also goes unquoted into a shell command, so it must hold
    // nothing the shell would interpret.
    const char* loc;   // LOC_X or LOC_XZ
    const char* out;   // expected standard output, "\n" line ends; "NAME" is the input path
    const char* err;
    // It is 65 in every row, since each of these files can be opened and has at least one line.
    // Input that cannot be opened and a file without any line end with other statuses, which the
    // last test of the file checks.
    int status;
};

const refusal refusals[] = {
    // the frame
    {"z locations with the general layout", "T\n0 0 10 20 5\n", "LOC_XZ",
     "\nThe Z locations in the data file can only be used with the\ncommon current format.\nNAME\n",
     "quavlet: NAME:1: LOC_XZ: the file is in the general layout (its first line is not "
     "\"COMMON_CURRENT\"), which has x positions only: read it with LOC_X\n",
     65},
    {"title only", "T\n", "LOC_X", "\nError: there is no data.\nNAME\n",
     "quavlet: NAME:1: no data line follows the first line\n", 65},
    {"comments and blanks only", "T\n% c\n\n   \n! c\n", "LOC_X",
     "\nError: there is no data.\nNAME\n", "quavlet: NAME:5: no data line follows the first line\n",
     65},
    {"no sources", "COMMON_CURRENT\n0\n", "LOC_X", "\nError: there is no data.\nNAME\n",
     "quavlet: NAME:2: count of sources: 0, expected 1 or more\n", 65},
    {"sources without data", "COMMON_CURRENT\n2\n0 5 0\n5 10 0\n", "LOC_X",
     "\nError: there is no data.\nNAME\n",
     "quavlet: NAME:3: no source announces a datum: every count of receivers is 0 or less\n", 65},
    {"negative count", "COMMON_CURRENT\n2\n0 5 -1\n5 10 1\n10 15 1.5 0.1\n", "LOC_X", "",
     "idat_idx(ncur+1)-1 /= ndat\nquavlet: NAME:3: count of receivers: source 1 announces -1 data; "
     "the sources announce 0 data in all, and the file holds 1\n",
     65},
    {"negative counts that cancel in 32 bits",
     "COMMON_CURRENT\n3\n0 5 -2147483648\n5 10 -2147483648\n10 15 1\n20 25 1.5 0.1\n", "LOC_X", "",
     "idat_idx(ncur+1)-1 /= ndat\nquavlet: NAME:3: count of receivers: source 1 announces "
     "-2147483648 data; the sources announce -4294967295 data in all, and the file holds 1\n",
     65},
    // The first source that announces fewer than no data, not one that announces none.
    {"negative count after a zero count",
     "COMMON_CURRENT\n3\n0 5 2\n10 15 1.5 0.1\n15 20 2.5 0.1\n5 10 0\n10 15 -1\n", "LOC_X", "",
     "idat_idx(ncur+1)-1 /= ndat\nquavlet: NAME:7: count of receivers: source 3 announces -1 data; "
     "the sources announce 1 data in all, and the file holds 2\n",
     65},

    // the general layout
    {"position that does not read", "T\n0 0 x 20 5\n", "LOC_X",
     "\n0 0 x 20 5\nError reading data file.\nNAME\n",
     "quavlet: NAME:2: position of M: \"x\" is not a number\n", 65},
    {"comment sign after a blank", "T\n % not a comment\n", "LOC_X",
     "\n % not a comment\nError reading data file.\nNAME\n",
     "quavlet: NAME:2: position of A: \"%\" is not a number\n", 65},
    {"tabs only", "T\n\t\t\n", "LOC_X", "\n\t\t\nError reading data file.\nNAME\n",
     "quavlet: NAME:2: position of A: missing: the line holds no value, only \"\\t\\t\", 5 "
     "expected\n",
     65},
    {"null value", "T\n0,,10,20,5\n", "LOC_X", "\n0,,10,20,5\nError reading data file.\nNAME\n",
     "quavlet: NAME:2: position of B: left empty by a comma\n", 65},
    {"IP type 1", "T\n0 0 10 20 5\nIPTYPE=1\n0 0 20 30 6\n", "LOC_X",
     "\nError: for DC data, IPTYPE should be 0.\n0 0 20 30 6\nNAME\n",
     "quavlet: NAME:3: IPTYPE value: 1, expected 0: every datum is a DC datum\n", 65},
    {"IP type that does not read", "T\nIPTYPE=x\n0 0 10 20 5\n", "LOC_X",
     "\nIPTYPE=x\nError reading data file.\nNAME\n",
     "quavlet: NAME:2: IPTYPE value: \"x\" is not an integer\n", 65},
    {"two IP-type lines", "T\nIPTYPE=0\nIPTYPE=0\n0 0 10 20 5\n", "LOC_X",
     "\nIPTYPE=0\nError reading data file.\nNAME\n",
     "quavlet: NAME:3: position of A: \"IPTYPE=0\" is not a number; the line after an IPTYPE line "
     "is always a data line\n",
     65},
    {"two IP-type lines, the first not 0", "T\nIPTYPE=3\nIPTYPE=0\n0 0 10 20 5\n", "LOC_X",
     "\nError: for DC data, IPTYPE should be 0.\nIPTYPE=0\nNAME\n",
     "quavlet: NAME:2: IPTYPE value: 3, expected 0: every datum is a DC datum\n", 65},
    {"IP-type line last", "T\n0 0 10 20 5\nIPTYPE=0\n", "LOC_X",
     "\nIPTYPE=0\nError reading data file.\nNAME\n",
     "quavlet: NAME:3: the file ends after the IPTYPE line on line 3, where a data line must "
     "follow\n",
     65},
    // The last line read, as in the common-current layout.
    {"IP-type line 0 last, then a comment", "T\n0 0 10 20 5\nIPTYPE=0\n% end\n", "LOC_X",
     "\n% end\nError reading data file.\nNAME\n",
     "quavlet: NAME:4: the file ends after the IPTYPE line on line 3, where a data line must "
     "follow\n",
     65},
    {"IP-type line last, then a comment", "T\n0 0 10 20 5\nIPTYPE=2\n% end\n", "LOC_X",
     "\nError: for DC data, IPTYPE should be 0.\n% end\nNAME\n",
     "quavlet: NAME:3: IPTYPE value: 2, expected 0: every datum is a DC datum\n", 65},
    {"lower-case IP type", "T\niptype=0\n0 0 10 20 5\n", "LOC_X",
     "\niptype=0\nError reading data file.\nNAME\n",
     "quavlet: NAME:2: position of A: \"iptype=0\" is not a number\n", 65},
    {"four values", "T\n0 0 10 20\n", "LOC_X", "\n0 0 10 20\nError reading data file.\nNAME\n",
     "quavlet: NAME:2: value: missing: the line holds 4 values, 5 expected\n", 65},
    {"first-pass faults come first", "T\n0 0 10 20 x\n0 0 y 20 5\n", "LOC_X",
     "\n0 0 y 20 5\nError reading data file.\nNAME\n",
     "quavlet: NAME:3: position of M: \"y\" is not a number\n", 65},
    {"standard deviation missing on a later line", "T\n0 0 10 20 5 1\n0 0 20 30 6\n", "LOC_X",
     "\n0 0 20 30 6\nError reading data file.\nNAME\n",
     "quavlet: NAME:3: sd: missing: the line holds 5 values, 6 expected; line 2 has an sd column, "
     "so every line needs one\n",
     65},
    {"standard deviation 0", "T\n0 0 10 20 5 1\n0 0 20 30 6 0\n", "LOC_X",
     "\n0 0 20 30 6 0\nStandard deviation must be greater than zero.\nNAME\n",
     "quavlet: NAME:3: sd: \"0\", expected a number above zero\n", 65},
    {"negative standard deviation", "T\n0 0 10 20 5 -0.1\n", "LOC_X",
     "\n0 0 10 20 5 -0.1\nStandard deviation must be greater than zero.\nNAME\n",
     "quavlet: NAME:2: sd: \"-0.1\", expected a number above zero\n", 65},
    {"slash before the value", "T\n0 0 10 20 / 5\n", "LOC_X",
     "\n0 0 10 20 / 5\nError reading data file.\nNAME\n",
     "quavlet: NAME:2: value: missing: a slash ends the line before it\n", 65},
    {"repetition that does not read", "T\n0 2*x 20 5\n", "LOC_X",
     "\n0 2*x 20 5\nError reading data file.\nNAME\n",
     "quavlet: NAME:2: position of B: \"2*x\" is not a number\n", 65},
    {"lines counted with CR LF ends", "T\r\n% c\r\n0 0 10 20 5\r\n\r\n0 0 10 q 5\r\n", "LOC_X",
     "\n0 0 10 q 5\nError reading data file.\nNAME\n",
     "quavlet: NAME:5: position of N: \"q\" is not a number\n", 65},
    {"layout keyword in lower case", "common_current\n1\n0 5 1\n10 15 1 1\n", "LOC_X",
     "\n1\nError reading data file.\nNAME\n",
     "quavlet: NAME:2: position of B: missing: the line holds 1 value, 5 expected; line 1 holds "
     "\"common_current\", not the layout keyword \"COMMON_CURRENT\" alone in upper case, so the "
     "file is read in the general layout\n",
     65},
    {"layout keyword behind a byte-order mark",
     "\xEF\xBB\xBF"
     "COMMON_CURRENT\n1\n0 5 1\n",
     "LOC_X", "\n1\nError reading data file.\nNAME\n",
     "quavlet: NAME:2: position of B: missing: the line holds 1 value, 5 expected; line 1 holds "
     "\"\\xEF\\xBB\\xBFCOMMON_CURRENT\", a byte-order mark and then \"COMMON_CURRENT\", not the "
     "layout keyword \"COMMON_CURRENT\" alone in upper case, so the file is read in the general "
     "layout\n",
     65},
    // Not "read it with LOC_X": with LOC_X the same file fails too.
    {"x-z file behind a byte-order mark",
     "\xEF\xBB\xBF"
     "COMMON_CURRENT\n1\n0 0 5 0 1\n10 0 15 0 1 0.1\n",
     "LOC_XZ",
     "\nThe Z locations in the data file can only be used with the\ncommon current format.\nNAME\n",
     "quavlet: NAME:1: LOC_XZ: the file is in the general layout (its first line is not "
     "\"COMMON_CURRENT\"), which has x positions only; line 1 holds "
     "\"\\xEF\\xBB\\xBFCOMMON_CURRENT\", a byte-order mark and then \"COMMON_CURRENT\", not the "
     "layout keyword \"COMMON_CURRENT\" alone in upper case, so the file is read in the general "
     "layout\n",
     65},

    // the common-current layout
    {"count line missing", "COMMON_CURRENT\n", "LOC_X", "\n\nError reading data file: NAME\n",
     "quavlet: NAME:1: the file ends before the count of sources\n", 65},
    {"count line missing after a comment", "COMMON_CURRENT\n% c\n", "LOC_X",
     "\n% c\nError reading data file: NAME\n",
     "quavlet: NAME:2: the file ends before the count of sources\n", 65},
    {"count that does not read", "COMMON_CURRENT\n2.5\n", "LOC_X",
     "\n2.5\nError reading data file: NAME\n",
     "quavlet: NAME:2: count of sources: \"2.5\" is not an integer\n", 65},
    {"header missing", "COMMON_CURRENT\n2\n0 5 1\n10 15 1 1\n", "LOC_X",
     "\n10 15 1 1\nError reading data file: NAME\n",
     "quavlet: NAME:4: the file ends before the header of source 2 of the 2 that line 2 "
     "announces\n",
     65},
    {"header without count", "COMMON_CURRENT\n1\n0 5\n10 15 1 1\n", "LOC_X",
     "\n0 5\nError reading data file: NAME\n",
     "quavlet: NAME:3: count of receivers: missing: the line holds 2 values, 3 expected\n", 65},
    {"x-only header read in x-z mode", "COMMON_CURRENT\n1\n0 5 1\n10 15 1 1\n", "LOC_XZ",
     "\n0 5 1\nError reading data file: NAME\n",
     "quavlet: NAME:3: z of B: missing: the line holds 3 values, 5 expected; the line reads as a "
     "header with LOC_X\n",
     65},
    {"file ends inside a source", "COMMON_CURRENT\n1\n0 5 3\n10 15 1 1\n% c\n", "LOC_X",
     "\n% c\nError reading data file: NAME\n",
     "quavlet: NAME:5: the file ends before datum 2 of the 3 that source 1 announces on line 3\n",
     65},
    {"two billion data announced", "COMMON_CURRENT\n1\n0 5 2000000000\n10 15 1 1\n", "LOC_X",
     "\n10 15 1 1\nError reading data file: NAME\n",
     "quavlet: NAME:4: the file ends before datum 2 of the 2000000000 that source 1 announces on "
     "line 3\n",
     65},
    {"first header whose count is not an integer", "COMMON_CURRENT\n1\n0 5 1.5\n10 15 1 1\n",
     "LOC_X", "\n0 5 1.5\nError reading data file: NAME\n",
     "quavlet: NAME:3: count of receivers: \"1.5\" is not an integer\n", 65},
    // A count that names more data than follow: the next header is read as a
    // datum, and a datum as the header after it.
    {"source announcing more data than it lists",
     "COMMON_CURRENT\n2\n0 5 3\n10 15 1.5\n15 20 2.5\n5 10 2\n10 20 8.8\n20 25 9.1\n", "LOC_X",
     "\n10 20 8.8\nError reading data file: NAME\n",
     "quavlet: NAME:7: count of receivers: \"8.8\" is not an integer; it reads as a datum: "
     "source 1 announces 3 data on line 3, so this line is taken for the header of source 2\n",
     65},
    {"header taken for a datum with an sd column",
     "COMMON_CURRENT\n2\n0 5 3\n10 15 1.5 0.1\n15 20 2.5 0.1\n5 10 1\n10 20 1 0.2\n20 25 3 0.2\n",
     "LOC_X", "\n5 10 1\nError reading data file: NAME\n",
     "quavlet: NAME:6: sd: missing: the line holds 3 values, 4 expected; line 4 has an sd column, "
     "so every line needs one; it reads as a header: it is taken for datum 3 of the 3 that "
     "source 1 announces on line 3\n",
     65},
    {"datum position that does not read", "COMMON_CURRENT\n1\n0 5 1\n10 x 1 1\n", "LOC_X",
     "\n10 x 1 1\nError reading data file: NAME\n",
     "quavlet: NAME:4: position of N: \"x\" is not a number\n", 65},
    {"IP type 1 before a header", "COMMON_CURRENT\n1\nIPTYPE=1\n0 5 1\n10 15 1 1\n", "LOC_X",
     "\nError: for DC data, IPTYPE should be 0.\nNAME\n",
     "quavlet: NAME:3: IPTYPE value: 1, expected 0: every datum is a DC datum\n", 65},
    {"IP-type line between data", "COMMON_CURRENT\n1\n0 5 2\n10 15 1 1\nIPTYPE=0\n15 20 1 1\n",
     "LOC_X", "\nIPTYPE=0\nError reading data file: NAME\n",
     "quavlet: NAME:5: position of M: \"IPTYPE=0\" is not a number; an IPTYPE line stands only "
     "before a header\n",
     65},
    {"second IP-type line", "COMMON_CURRENT\n1\nIPTYPE=0\nIPTYPE=0\n0 5 1\n10 15 1 1\n", "LOC_X",
     "\nIPTYPE=0\nError reading data file: NAME\n",
     "quavlet: NAME:4: position of A: \"IPTYPE=0\" is not a number; the line after an IPTYPE line "
     "is always a header\n",
     65},
    {"IP-type value that does not read", "COMMON_CURRENT\n1\nIPTYPE=\n0 5 1\n10 15 1 1\n", "LOC_X",
     "\nIPTYPE=\nError reading data file: NAME\n",
     "quavlet: NAME:3: IPTYPE value: missing: the line holds no value, 1 expected\n", 65},
    {"value that does not read", "COMMON_CURRENT\n1\n0 5 1\n10 15 x\n", "LOC_X",
     "\n10 15 x\nError reading data file: NAME\n",
     "quavlet: NAME:4: value: \"x\" is not a number\n", 65},
    {"later position fault reported first", "COMMON_CURRENT\n1\n0 5 2\n10 15 x 1\n15 y 1 1\n",
     "LOC_X", "\n15 y 1 1\nError reading data file: NAME\n",
     "quavlet: NAME:5: position of N: \"y\" is not a number\n", 65},
    {"standard deviation missing later", "COMMON_CURRENT\n1\n0 5 2\n10 15 1 1\n15 20 1\n", "LOC_X",
     "\n15 20 1\nError reading data file: NAME\n",
     "quavlet: NAME:5: sd: missing: the line holds 3 values, 4 expected; line 4 has an sd column, "
     "so every line needs one\n",
     65},
    {"standard deviation 0 in x-z mode", "COMMON_CURRENT\n1\n0 0 5 0 1\n10 0 15 0 1 0\n", "LOC_XZ",
     "\n10 0 15 0 1 0\nStandard deviation must be greater than zero.\nNAME\n",
     "quavlet: NAME:4: sd: \"0\", expected a number above zero\n", 65},
    {"x-z file read with x only",
     "COMMON_CURRENT\n1\n0 0 5 0 2\n10 0 15 0 1 0.1\n20 0 25 0 2 0.1\n", "LOC_X",
     "\n20 0 25 0 2 0.1\nError reading data file: NAME\n",
     "quavlet: NAME:5: the file ends before datum 3 of the 5 that source 1 announces on line 3; "
     "the header on line 3 holds 5 values, as a header does with LOC_XZ\n",
     65},
    {"six values on the first header, read with x only",
     "COMMON_CURRENT\n1\n0 0 5 0 2 7\n10 15 1 0.1\n", "LOC_X",
     "\n10 15 1 0.1\nError reading data file: NAME\n",
     "quavlet: NAME:4: the file ends before datum 2 of the 5 that source 1 announces on line 3\n",
     65},
    {"IP-type line last before a header", "COMMON_CURRENT\n1\nIPTYPE=0\n% c\n", "LOC_X",
     "\n% c\nError reading data file: NAME\n",
     "quavlet: NAME:4: the file ends before the header of source 1, which must follow the IPTYPE "
     "line on line 3\n",
     65},
};

// Each file read by its name and from standard input: the same messages, the
// same lines, the name "-".
TEST(ReaderRefusals, WholeOutputAndStatus) {
    // A failed EXPECT does not leave the loop, so one run of the test shows every row that
    // differs, each under its own name.
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        // Made anew for each row, so that an out.dat left by one row cannot make the check at the
        // end of the next one fail.
        temp_dir dir;
        // The bytes go in as the row gives them, with no change of line ends, because some rows
        // are about CR LF in the input. Both runs below read this one file.
        testing::write_file(dir / "in.dat", r.file);
        const std::string name = (dir / "in.dat").string();
        const std::string out = (dir / "out.dat").string();
        // The output path is a valid one in a writable directory, so the input is the only thing
        // left for the program to refuse.
        const program_result by_name = run_program({name, out, "0.05", "0", r.loc, "ADD_SD"});
        // The name is put in before the line ends are converted. All three parts are compared
        // whole, so an extra line on either stream fails the row just as a wrong status does.
        EXPECT_EQ(by_name,
                  (program_result{crlf(named(r.out, name)), crlf(named(r.err, name)), r.status}));
        // Here the shell opens the file and the program is given only "-", so it cannot learn the
        // real path. The single quotes keep the paths whole as long as the temporary directory has
        // no single quote in its own name; $QUAVLET stands in double quotes because the shell must
        // expand it.
        const program_result from_stdin = testing::run_shell(
            "\"$QUAVLET\" - '" + out + "' 0.05 0 " + r.loc + " ADD_SD < '" + name + "'");
        // Only the name differs from the first run: "quavlet: NAME:2:" becomes "quavlet: -:2:".
        // Line numbers and echoed lines have to stay the same, so reading from a stream may not
        // change how lines are counted.
        EXPECT_EQ(from_stdin,
                  (program_result{crlf(named(r.out, "-")), crlf(named(r.err, "-")), r.status}));
        // Both runs were given the same output path, so this one check after the second covers
        // them both: a refused input leaves no output file, not even an empty one.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.dat"));
    }
}

// Two lines longer than the limit are tried: one whose fault lies before the cut, which shows how
// much is echoed, and one whose missing value lies behind it, which shows that the rest is not
// read.
TEST(ReaderRefusals, LinesAreEchoedAsReadCutAt500Characters) {
    temp_dir dir;
    // The six values take 14 characters with their blanks, and the 600 nines bring the line to
    // 614, so the echo must hold the 14 and then 486 nines. The sixth value, an sd of 0, is what
    // gets the line refused, and it stands well before the cut.
    const std::string long_line = "0 0 10 20 5 0 " + std::string(600, '9');
    testing::write_file(dir / "in.dat", "T\r\n" + long_line + "\r\n");
    const std::string name = (dir / "in.dat").string();
    const program_result got =
        run_program({name, (dir / "out.dat").string(), "0.05", "0", "LOC_X", "ADD_SD"});
    // Standard error says nothing of the cut here, because the value it complains about was read
    // in full.
    EXPECT_EQ(got,
              (program_result{
                  crlf("\n" + long_line.substr(0, 500) +
                       "\nStandard deviation must be greater than zero.\n" + name + "\n"),
                  crlf("quavlet: " + name + ":2: sd: \"0\", expected a number above zero\n"), 65}));

    // What lies beyond the cut is not read, and the message says so.
    const std::string wide_line = "1 2 3 4" + std::string(500, ' ') + "5 1";
    // Overwrites the first file, so name still points at the input. The four positions take 7
    // characters and the blanks reach to 507, so the value 5 starts at character 508, beyond the
    // 500 that are read. Uncut, the line would have a value of 5 and an sd of 1 and would be
    // accepted.
    testing::write_file(dir / "in.dat", "T\n" + wide_line + "\n");
    // The echo ends right after the 4: the 493 blanks that still fit before the cut are not shown.
    EXPECT_EQ(run_program({name, (dir / "out.dat").string(), "0.05", "0", "LOC_X", "ADD_SD"}),
              (program_result{crlf("\n1 2 3 4\nError reading data file.\n" + name + "\n"),
                              crlf("quavlet: " + name +
                                   ":2: value: missing: the line holds 4 values, 5 expected; only "
                                   "the first 500 characters of a line are read\n"),
                              65}));
}

// Standard error says where in one record, however the file is named: the
// name's control bytes and backslashes are escaped there, so that a backslash
// and an n stay apart from a line feed (standard output shows the name as
// given, as its messages always have).
TEST(ReaderRefusals, NamesStayOnOneLine) {
    temp_dir dir;
    // The name holds a backslash followed by an n, then a real line feed, then an escape byte: the
    // first two would look the same in the message if only the line feed were escaped.
    const std::string odd = "in\\n\n\x1b[31m.dat";
    testing::write_file(dir / odd, "T\n0 0 x 20 5\n");
    // Once the compiler has read the literal, the backslash is doubled, the line feed is a
    // backslash and an n, and the escape byte is \x1B in upper-case hex. The directory is put in
    // unescaped, which holds as long as its own path has no backslash or control byte.
    const std::string shown = dir.path().string() + "/in\\\\n\\n\\x1B[31m.dat";
    const std::string out = (dir / "out.dat").string();
    // Only standard error is compared, since standard output carries the name unescaped.
    EXPECT_EQ(run_program({(dir / odd).string(), out, "0.05", "0", "LOC_X", "ADD_SD"}).err,
              crlf("quavlet: " + shown + ":2: position of M: \"x\" is not a number\n"));
    // This file is never created, so the run fails on opening it. That message is a different one
    // from the report with a line number, and the tab in the name must be escaped there too.
    EXPECT_EQ(run_program({(dir / "gone\t.dat").string(), out, "0.05", "0", "LOC_X", "ADD_SD"}).err,
              crlf("quavlet: cannot open input file: " + dir.path().string() +
                   "/gone\\t.dat: No such file or directory\n"));
}

// Three inputs that fail before any line can be judged: a missing file, a directory and an empty
// file. The first two end with 66, the third with 74, and all three runs are given the same output
// path o.
TEST(ReaderRefusals, InputThatCannotBeOpenedOrRead) {
    temp_dir dir;
    const std::string missing = (dir / "missing.dat").string();
    EXPECT_EQ(run_program({missing, (dir / "o").string(), "0.05", "0", "LOC_X", "ADD_SD"}),
              (program_result{crlf("\n ERROR: data location file not found: " + missing + "\n"),
                              crlf("quavlet: cannot open input file: " + missing +
                                   ": No such file or directory\n"),
                              66}));
    // On Linux a directory can be opened for reading and fails only when it is read, so a
    // successful open alone does not show that the input is usable. The test wants it reported as
    // an input that cannot be opened, with the same text on standard output and the same status as
    // a missing file.
    const std::string directory = dir.path().string();
    EXPECT_EQ(
        run_program({directory, (dir / "o").string(), "0.05", "0", "LOC_X", "ADD_SD"}),
        (program_result{
            crlf("\n ERROR: data location file not found: " + directory + "\n"),
            crlf("quavlet: cannot open input file: " + directory + ": Is a directory\n"), 66}));

    // A file without any line: the fatal report names the file.
    testing::write_file(dir / "empty.dat", "");
    // Zero bytes is a different case from the "title only" row of the table: there the first line
    // exists and the run ends with 65 and a message on standard output, while here there is no
    // line at all and standard output stays empty.
    const std::string empty = (dir / "empty.dat").string();
    const program_result got =
        run_program({empty, (dir / "o").string(), "0.05", "0", "LOC_X", "ADD_SD"});
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.status, 74);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the report begins with the program's name. The wording after it is left open; the next check
    // asks only that the path appears somewhere.
    EXPECT_EQ(got.err.rfind("quavlet: ", 0), 0u) << got.err;
    EXPECT_NE(got.err.find(empty), std::string::npos) << got.err;
    // Stands last because the missing file, the directory and the empty file all had o as their
    // output: none of the three runs may have created it.
    EXPECT_FALSE(std::filesystem::exists(dir / "o"));
}

}  // namespace
}  // namespace quavlet
