// The reader when storage runs out: the out-of-memory message for the
// electrodes and their numbers, the fatal report for the values; either way
// standard error says which.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "reader_test_support.hpp"

namespace quavlet {
namespace {

using testing::read_outcome;

// Out of memory: the read runs in a child process whose address space is
// limited to what it already uses plus a margin, so that the arrays of a large
// file cannot all be created.
using testing::address_space_in_use;

// Allocates (and never frees) every block that the free memory the heap
// already holds can serve, from 32 MiB down to 64 KiB. (Each block is kept
// where the compiler must store it, so that the request is made.)
void use_up_free_heap() {
    for (std::size_t size = 32 << 20; size >= 64 * 1024;) {
        const std::size_t free_before = mallinfo2().fordblks;
        void* volatile block = std::malloc(size);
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
        _exit(!r.end ? 0 : *r.end == end_kind::out_of_memory ? 71 : 1);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    read_outcome r;
    const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -2;
    if (status != 0) {
        r.end = status == 71 ? end_kind::out_of_memory : end_kind::internal_fault;
    }
    r.out = testing::read_file(dir / "out");
    r.err = testing::read_file(dir / "err");
    r.log = testing::read_file(dir / "log");
    return r;
}

const std::string out_of_memory = "\nERROR: Not enough memory, program terminated!\n\n";

class ReaderOutOfMemory : public ::testing::Test {
  protected:
    static constexpr std::size_t lines = 200000;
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

    // The endings met on the way, with their texts checked.
    struct endings {
        int messages = 0;  // the out-of-memory message
        int reports = 0;   // the fatal report
    };

    // Reads the file under address-space margins rising in steps of a
    // sixteenth (at least 64 KiB) until it reads. Every run before ends with
    // the out-of-memory message (the electrodes and their numbers, the main
    // arrays) or a fatal report (the values, or other storage), and says
    // which on standard error.
    endings read_under_rising_limits(const std::string& path, bool loc_xz) {
        endings met;
        for (std::size_t margin = mb / 4; margin < 96 * mb;
             margin += std::max(mb / 16, margin / 16)) {
            SCOPED_TRACE(std::to_string(margin / 1024) + " KiB");
            const read_outcome r = read_with_address_margin(path, loc_xz, margin);
            if (!r.end) {
                return met;
            }
            EXPECT_EQ(r.end, end_kind::out_of_memory) << r.out << r.err;
            if (r.out.empty()) {
                ++met.reports;
                EXPECT_EQ(r.log, "");
                EXPECT_TRUE(r.err == "quavlet: not enough memory for the values while reading: " +
                                         path + "\r\n" ||
                            r.err == "quavlet: out of memory\r\n")
                    << r.err;
            } else {
                ++met.messages;
                EXPECT_EQ(r.out, testing::crlf(out_of_memory));
                EXPECT_EQ(r.log, r.out);
                EXPECT_EQ(r.err, "quavlet: not enough memory for the electrodes while reading: " +
                                     path + "\r\n");
            }
        }
        ADD_FAILURE() << "the file never read";
        return met;
    }
};

// Which storage fails first depends on which is the bulk of what is stored:
// with few electrodes the values, with an electrode of its own for every
// position the electrodes. Each file meets at least the ending of its bulk.
TEST_F(ReaderOutOfMemory, GeneralLayout) {
    std::string few = "t\n";
    std::string many = "t\n";
    for (std::size_t i = 0; i < lines; ++i) {
        few += std::to_string(i % 50) + " 1 2 3 4\n";
        many += std::to_string(4 * i) + " " + std::to_string(4 * i + 1) + " " +
                std::to_string(4 * i + 2) + " " + std::to_string(4 * i + 3) + " 4\n";
    }
    EXPECT_GT(read_under_rising_limits(write(few), false).reports, 0);
    EXPECT_GT(read_under_rising_limits(write(many), false).messages, 0);
}

TEST_F(ReaderOutOfMemory, CommonCurrentLayout) {
    const std::string header = "COMMON_CURRENT\n1\n0 0 1 0 " + std::to_string(lines) + "\n";
    std::string few = header;
    std::string many = header;
    for (std::size_t i = 0; i < lines; ++i) {
        few += "2 0 3 0 4 0.5\n";
        many += std::to_string(2 * i + 2) + " 0 " + std::to_string(2 * i + 3) + " 0 4 0.5\n";
    }
    EXPECT_GT(read_under_rising_limits(write(few), true).reports, 0);
    EXPECT_GT(read_under_rising_limits(write(many), true).messages, 0);
}

}  // namespace
}  // namespace quavlet
