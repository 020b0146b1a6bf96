// The reader frame: the layout test, the summary in the run log, the index of
// the first datum of each source, and the frame's own endings.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reader_test_support.hpp"

namespace quavlet {
namespace {

using testing::read_outcome;
using testing::reader_fixture;
using ints = std::vector<std::int32_t>;

std::string summary(const std::string& counts) {
    return "data were read from: NAME\n" + counts;
}
std::string counts(const char* ncur, const char* ndat) {
    return std::string("       # of current locations:") + ncur +
           "\n                    # of data:" + ndat + "\n";
}

TEST(reader_frame, WritesTheSummaryToTheRunLogOnly) {
    reader_fixture files;
    const read_outcome r = files.read("t\n0 0 10 20 5\n0 0 20 30 6\n-10 0 10 20 7\n");
    ASSERT_EQ(r.status, -1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.log, files.expected(summary(counts("    2", "    3"))));
    EXPECT_EQ(r.data.idat_idx, (ints{1, 2, 4}));
}

TEST(reader_frame, CountsTooWideForTheirFieldAreAsterisks) {
    reader_fixture files;
    std::string content = "t\n";
    for (int i = 0; i < 100000; ++i) {
        content += "0 1 2 3 4\n";
    }
    const read_outcome r = files.read(content);
    ASSERT_EQ(r.status, -1);
    EXPECT_EQ(r.log, files.expected(summary(counts("    1", "*****"))));
    EXPECT_EQ(r.data.idat_idx, (ints{1, 100001}));
}

TEST(reader_frame, LayoutKeywordMayBeFollowedByBlanksOnly) {
    reader_fixture files;
    const read_outcome r =
        files.read("COMMON_CURRENT      \r\n1\n0 0 1 0 1\n2 0 3 0 4 0.5\n", true);
    ASSERT_EQ(r.status, -1) << r.out;
    EXPECT_TRUE(r.data.common_current);
    EXPECT_TRUE(r.data.loc_xz);
    EXPECT_EQ(r.data.zn, (std::vector<double>{0}));
    EXPECT_EQ(r.log, files.expected(summary(counts("    1", "    1"))));
}

struct frame_case {
    const char* what;
    std::optional<std::string> file;  // nullopt: no file; "/": a directory
    bool loc_xz;
    int status;
    std::string out;  // "\n" line ends; NAME stands for the file name
    std::string log;
    std::string err;
};

void PrintTo(const frame_case& c, std::ostream* os) {
    *os << c.what;
}

class reader_frame_endings : public ::testing::TestWithParam<frame_case> {};

TEST_P(reader_frame_endings, WritesExactLines) {
    const frame_case& c = GetParam();
    reader_fixture files;
    const std::string path = files.dir() / "obs.dat";
    if (c.file == "/") {
        std::filesystem::create_directory(path);
    } else if (c.file) {
        files.write(*c.file);
    }
    const read_outcome r = testing::read_path(path, c.loc_xz);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, files.expected(c.out));
    EXPECT_EQ(r.log, files.expected(c.log));
    EXPECT_EQ(r.err, files.expected(c.err));
}

const std::string not_found = "\n ERROR: data location file not found: NAME\n";
const std::string z_locations =
    "\nThe Z locations in the data file can only be used with the\ncommon current format.\nNAME\n";
const std::string no_data = "\nError: there is no data.\nNAME\n";
const std::string index_error = "idat_idx(ncur+1)-1 /= ndat\n";

INSTANTIATE_TEST_SUITE_P(
    table, reader_frame_endings,
    ::testing::Values(
        frame_case{"missing file", std::nullopt, false, 66, not_found, not_found, ""},
        frame_case{"directory", "/", true, 66, not_found, not_found, ""},
        frame_case{
            "file without any line", "", false, 74, "", "",
            "quavlet: cannot read the first line of input file: NAME: the file has no line\n"},
        frame_case{"z locations with the general layout", "t\n0 0 1 2 5\n", true, 65, z_locations,
                   z_locations, ""},
        frame_case{"keyword in lower case is a title", "common_current\n1\n0 0 1 0 1\n", true, 65,
                   z_locations, z_locations, ""},
        frame_case{"keyword followed by text is a title", "COMMON_CURRENT x\n", true, 65,
                   z_locations, z_locations, ""},
        frame_case{"keyword followed by a tab is a title", "COMMON_CURRENT\t\n", true, 65,
                   z_locations, z_locations, ""},
        frame_case{"keyword after a blank is a title", " COMMON_CURRENT\n1\n0 10 1\n", false, 65,
                   "\n1\nError reading data file.\nNAME\n", "\n1\nError reading data file.\nNAME\n",
                   ""},
        frame_case{"title only", "t", false, 65, no_data,
                   summary(counts("    0", "    0")) + no_data, ""},
        frame_case{"comments and blank lines only", "t\n% c\n\n  \n!\n", false, 65, no_data,
                   summary(counts("    0", "    0")) + no_data, ""},
        frame_case{"no sources", "COMMON_CURRENT\n0\n", false, 65, no_data,
                   summary(counts("    0", "    0")) + no_data, ""},
        frame_case{"negative number of sources", "COMMON_CURRENT\n-5\n", true, 65, no_data,
                   summary(counts("   -5", "    0")) + no_data, ""},
        frame_case{"sources without data", "COMMON_CURRENT\n2\n0 1 0\n1 2 0\n", false, 65, no_data,
                   summary(counts("    2", "    0")) + no_data, ""},
        frame_case{"negative number of data", "COMMON_CURRENT\n2\n0 1 -1\n1 2 1\n3 4 5\n", false,
                   65, "", summary(counts("    2", "    1")), index_error},
        // In 32-bit arithmetic the two counts would add up to a multiple of 2^32
        // and cancel out.
        frame_case{"negative counts cancelling out in 32 bits",
                   "COMMON_CURRENT\n3\n0 1 -2147483648\n1 2 -2147483648\n2 3 1\n3 4 5\n", false, 65,
                   "", summary(counts("    3", "    1")), index_error}),
    testing::case_name<frame_case>);

// Out of memory: the read runs in a child process whose address space is
// limited to what it already uses plus a margin, so that the arrays of a large
// file cannot all be created.
#if defined(__SANITIZE_ADDRESS__)
#define QUAVLET_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUAVLET_ADDRESS_SANITIZER 1
#endif
#endif

std::size_t address_space_in_use() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
        std::abort();
    }
    std::fclose(statm);
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Allocates (and never frees) every block that the free memory the heap
// already holds can serve, from 32 MiB down to 64 KiB.
void use_up_free_heap() {
    for (std::size_t size = 32 << 20; size >= 64 * 1024;) {
        const std::size_t free_before = mallinfo2().fordblks;
        void* block = std::malloc(size);
        if (block != nullptr && mallinfo2().fordblks < free_before) {
            continue;  // served from free heap memory: keep it, try again
        }
        std::free(block);
        size /= 2;
    }
}

read_outcome read_with_address_margin(const std::string& path, bool loc_xz, std::size_t margin) {
    testing::captured_channels captured;
    const pid_t child = fork();
    if (child == 0) {
        // Every large block from its own mapping, so that the limit decides,
        // and free heap memory left by earlier tests used up beforehand.
        mallopt(M_MMAP_THRESHOLD, 64 * 1024);
        use_up_free_heap();
        const std::size_t limit = address_space_in_use() + margin;
        const rlimit address_limit{limit, limit};
        setrlimit(RLIMIT_AS, &address_limit);
        survey_data s;
        const int status = testing::ending_of([&] { read_observations(s, path, loc_xz); });
        std::fflush(nullptr);
        _exit(status == -1 ? 0 : status);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    read_outcome r;
    r.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -2;
    r.out = captured.out();
    r.err = captured.err();
    r.log = captured.run_log();
    return r;
}

class reader_out_of_memory : public ::testing::Test {
  protected:
    static constexpr std::size_t lines = 1000000;  // 7.6 MiB per array of reals
    static constexpr std::size_t mb = 1 << 20;
    reader_fixture files;

    void SetUp() override {
#ifdef QUAVLET_ADDRESS_SANITIZER
        GTEST_SKIP() << "address limits do not work under AddressSanitizer";
#endif
    }
};

const std::string out_of_memory = "\nERROR: Not enough memory, program terminated!\n\n";

TEST_F(reader_out_of_memory, FirstArraysOfTheGeneralLayout) {
    std::string content = "t\n";
    for (std::size_t i = 0; i < lines; ++i) {
        content += "0 1 2 3 4\n";
    }
    const std::string path = files.write(content);
    const read_outcome r = read_with_address_margin(path, false, 4 * mb);
    EXPECT_EQ(r.status, exit_status::out_of_memory);
    EXPECT_EQ(r.out, testing::crlf(out_of_memory));
    EXPECT_EQ(r.log, r.out);
    EXPECT_EQ(r.err, "");

    // Room for the four per-line arrays but not for the values: the fatal
    // report instead of the message.
    const read_outcome later = read_with_address_margin(path, false, 34 * mb);
    EXPECT_EQ(later.status, exit_status::out_of_memory);
    EXPECT_EQ(later.out, "");
    EXPECT_EQ(later.log, "");
    EXPECT_EQ(later.err,
              files.expected("quavlet: not enough memory for the values while reading: NAME\n"));

    // With room enough the same file reads.
    EXPECT_EQ(read_with_address_margin(path, false, 512 * mb).status, 0);
}

TEST_F(reader_out_of_memory, FirstArraysOfTheCommonCurrentLayout) {
    std::string content = "COMMON_CURRENT\n1\n0 1 1000000\n";
    for (std::size_t i = 0; i < lines; ++i) {
        content += "2 3 4 5\n";
    }
    const std::string path = files.write(content);
    const read_outcome r = read_with_address_margin(path, false, 4 * mb);
    EXPECT_EQ(r.status, exit_status::out_of_memory);
    EXPECT_EQ(r.out, testing::crlf(out_of_memory));
    EXPECT_EQ(r.log, r.out);

    const read_outcome later = read_with_address_margin(path, false, 19 * mb);
    EXPECT_EQ(later.status, exit_status::out_of_memory);
    EXPECT_EQ(later.out, "");
    EXPECT_EQ(later.err,
              files.expected("quavlet: not enough memory for dobs while reading: NAME\n"));
}

}  // namespace
}  // namespace quavlet
