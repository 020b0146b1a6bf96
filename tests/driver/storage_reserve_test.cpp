// The storage kept for the ending of a run, with the address space used up.
#include "driver/storage_reserve.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "survey/reader_endings.hpp"
#include "system/signal_cleanup.hpp"
#include "test_support.hpp"
#include "text/run_end.hpp"

namespace quavlet {
namespace {

// How the child ended.
enum : int { message_built = 0, never_refused = 2, no_message = 3 };

// Every block the heap can give, taken and kept, smallest last, once the
// address space is limited to what is in use and a little more.
void use_up_storage() {
    const std::size_t limit = testing::address_space_in_use() + (4U << 20);
    const rlimit address_limit{limit, limit};
    ::setrlimit(RLIMIT_AS, &address_limit);
    // (Kept where the compiler must store them, so that every request is made.)
    static void* volatile taken[1 << 20];
    std::size_t count = 0;
    for (std::size_t size = 1U << 20; size >= 16 && count < std::size(taken); size /= 2) {
        for (void* block; count < std::size(taken) && (block = std::malloc(size)) != nullptr;) {
            taken[count++] = block;
        }
    }
}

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
        use_up_storage();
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
            stop_out_of_memory_message("the electrodes", "in.dat");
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

// Throws what an exception escaping from where it may not gives: the
// runtime ends the process with the exception active.
void (*volatile thrower)() = nullptr;
void escape() noexcept {
    thrower();
}

// An exception object that needs more storage than most.
struct large_exception {
    char room[1024] = {};
};

// Throws and keeps exceptions until the runtime has no storage left for one,
// with small blocks still to be had where the test asks for them.
template <bool small_blocks_left>
void throw_until_no_storage() {
    // (Kept where the compiler must store them, so that every request is made.)
    static void* volatile small[16];
    if (small_blocks_left) {
        for (void* volatile& block : small) {
            block = std::malloc(64);
        }
    }
    use_up_storage();
    if (small_blocks_left) {
        for (void* volatile& block : small) {
            std::free(block);
        }
    }
    // Each exception kept, so that the runtime's own pool runs dry.
    static std::exception_ptr kept[1 << 12];
    for (std::exception_ptr& k : kept) {
        try {
            throw large_exception{};
        } catch (...) {
            k = std::current_exception();
        }
    }
}

struct terminated {
    std::string why;
    void (*act)();
    bool limits_address_space;
    int status;
    std::string report;
};

// The process ended by the runtime: for want of storage to throw an
// exception, the fixed out-of-memory report (71), whether or not blocks too
// small for an exception are still to be had; for any other reason, a
// fault of the program (70), reported as one, with the exception's own
// words where there is one. Either way the unfinished output is removed.
TEST(StorageReserve, AnEndingByTheRuntimeSaysWhy) {
    const terminated cases[] = {
        {"no exception", [] { std::terminate(); }, false, 70,
         "quavlet: internal error: std::terminate with no exception\r\n"},
        {"an exception escaping",
         [] {
             thrower = [] { throw std::logic_error("a broken invariant"); };
             escape();
         },
         false, 70,
         "quavlet: internal error: std::terminate on an exception: a broken invariant\r\n"},
        {"an exception of no standard type escaping",
         [] {
             thrower = [] { throw 42; };
             escape();
         },
         false, 70,
         "quavlet: internal error: std::terminate on an exception that is not a "
         "std::exception\r\n"},
        {"no storage to throw", throw_until_no_storage<false>, true, 71,
         "quavlet: out of memory\r\n"},
        {"no storage to throw, small blocks left", throw_until_no_storage<true>, true, 71,
         "quavlet: out of memory\r\n"},
    };
    for (const terminated& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.limits_address_space && testing::sanitized) {
            continue;  // address limits do not work under AddressSanitizer
        }
        testing::temp_dir dir;
        testing::write_file(dir / "unfinished", "half");
        int channel[2];
        ASSERT_EQ(::pipe(channel), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(channel[1], STDERR_FILENO);
            const int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
            keep_storage_reserve(running_system());
            remember_unfinished(running_system(), unfinished::temporary, directory, "unfinished");
            c.act();
            ::_exit(never_refused);
        }
        ::close(channel[1]);
        std::string report;
        char buffer[256];
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) {
            report.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(channel[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // (Killed by a signal: 128 and its number.)
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), c.status);
        EXPECT_EQ(report, c.report);
        EXPECT_TRUE(testing::entries(dir.path()).empty());
    }
}

}  // namespace
}  // namespace quavlet
