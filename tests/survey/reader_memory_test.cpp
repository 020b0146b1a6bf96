// The reader when storage runs out: the out-of-memory message for the first
// arrays of each layout, the fatal report for the later ones.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "reader_test_support.hpp"

namespace quavlet {
namespace {

using testing::read_outcome;

// Out of memory: the read runs in a child process whose address space is
// limited to what it already uses plus a margin, so that the arrays of a large
// file cannot all be created.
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

// The read runs in a child, which leaves what it wrote to each channel in
// files of dir.
read_outcome read_with_address_margin(const std::string& path, bool loc_xz, std::size_t margin) {
    testing::temp_dir dir;
    const pid_t child = fork();
    if (child == 0) {
        read_outcome r;
        {
            // Every large block from its own mapping, so that the limit
            // decides, and free heap memory left by earlier tests used up
            // beforehand.
            mallopt(M_MMAP_THRESHOLD, 64 * 1024);
            use_up_free_heap();
            const std::size_t limit = address_space_in_use() + margin;
            const rlimit address_limit{limit, limit};
            setrlimit(RLIMIT_AS, &address_limit);
            r = testing::read_path(path, loc_xz);
        }
        const rlimit no_limit{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &no_limit);
        testing::write_file(dir / "out", r.out);
        testing::write_file(dir / "err", r.err);
        testing::write_file(dir / "log", r.log);
        _exit(r.status == -1 ? 0 : r.status);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    read_outcome r;
    r.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -2;
    r.out = testing::read_file(dir / "out");
    r.err = testing::read_file(dir / "err");
    r.log = testing::read_file(dir / "log");
    return r;
}

class ReaderOutOfMemory : public ::testing::Test {
  protected:
    static constexpr std::size_t lines = 1000000;  // 7.6 MiB per array of reals
    static constexpr std::size_t mb = 1 << 20;
    testing::temp_dir dir;

    void SetUp() override {
        if (testing::sanitized) {
            GTEST_SKIP() << "address limits do not work under AddressSanitizer";
        }
    }
    std::string write(const std::string& content) const {
        const std::string path = dir / "obs.dat";
        testing::write_file(path, content);
        return path;
    }
};

const std::string out_of_memory = "\nERROR: Not enough memory, program terminated!\n\n";

TEST_F(ReaderOutOfMemory, FirstArraysOfTheGeneralLayout) {
    std::string content = "t\n";
    for (std::size_t i = 0; i < lines; ++i) {
        content += "0 1 2 3 4\n";
    }
    const std::string path = write(content);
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
    EXPECT_EQ(
        later.err,
        testing::expected("quavlet: not enough memory for the values while reading: NAME\n", path));

    // With room enough the same file reads.
    EXPECT_EQ(read_with_address_margin(path, false, 512 * mb).status, 0);
}

TEST_F(ReaderOutOfMemory, FirstArraysOfTheCommonCurrentLayout) {
    std::string content = "COMMON_CURRENT\n1\n0 1 1000000\n";
    for (std::size_t i = 0; i < lines; ++i) {
        content += "2 3 4 5\n";
    }
    const std::string path = write(content);
    const read_outcome r = read_with_address_margin(path, false, 4 * mb);
    EXPECT_EQ(r.status, exit_status::out_of_memory);
    EXPECT_EQ(r.out, testing::crlf(out_of_memory));
    EXPECT_EQ(r.log, r.out);

    const read_outcome later = read_with_address_margin(path, false, 19 * mb);
    EXPECT_EQ(later.status, exit_status::out_of_memory);
    EXPECT_EQ(later.out, "");
    EXPECT_EQ(later.err,
              testing::expected("quavlet: not enough memory for dobs while reading: NAME\n", path));
}

}  // namespace
}  // namespace quavlet
