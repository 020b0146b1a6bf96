// The storage kept for the ending of a run, with the address space used up.
#include "driver/storage_reserve.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

#include "survey/reader_endings.hpp"
#include "test_support.hpp"
#include "text/run_end.hpp"

namespace quavlet {
namespace {

// How the child ended.
enum : int { message_built = 0, never_refused = 2, no_message = 3 };

// When a request is refused with nothing else left at all, the reserve is
// released: the request fails as it would (std::bad_alloc), and the reader's
// own out-of-memory message, which the ending needs storage for, can still
// be built, instead of the run ending at once with the fixed report.
TEST(StorageReserve, ReleasedWhenNothingElseIsLeft) {
    if (testing::sanitized) {
        GTEST_SKIP() << "address limits do not work under AddressSanitizer";
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        keep_storage_reserve(running_system());
        const std::size_t limit = testing::address_space_in_use() + (4U << 20);
        const rlimit address_limit{limit, limit};
        ::setrlimit(RLIMIT_AS, &address_limit);
        // Every block the heap can give, taken (and kept), smallest last.
        static void* taken[1 << 20];
        std::size_t count = 0;
        for (std::size_t size = 1U << 20; size >= 16 && count < std::size(taken); size /= 2) {
            while (count < std::size(taken) && (taken[count] = std::malloc(size)) != nullptr) {
                ++count;
            }
        }
        // (Kept where the compiler must store it, so that the request is made.)
        static char* volatile large = nullptr;
        try {
            large = new char[64U << 20];
        } catch (const std::bad_alloc&) {
        }
        if (large != nullptr) {
            ::_exit(never_refused);
        }
        try {
            stop_out_of_memory_message();
        } catch (const run_end& end) {
            ::_exit(end.to_output.find("Not enough memory") != std::string::npos ? message_built
                                                                                 : no_message);
        } catch (...) {
        }
        ::_exit(no_message);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), message_built);
}

}  // namespace
}  // namespace quavlet
