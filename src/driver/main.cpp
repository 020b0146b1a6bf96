#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>

#include "driver/driver.hpp"
#include "output/safe_file.hpp"

namespace {

// A standard descriptor that the caller closed must stay unusable: otherwise
// the next file opened (the run log) would take its number, and "-" would
// name that file. It is taken by /dev/null opened the wrong way round, so
// that reading or writing it fails as reading or writing a closed descriptor
// does, and close-on-exec, as every descriptor the program opens itself, so
// that /dev/stdin or /dev/stdout as the output is refused as naming a
// descriptor the caller did not give.
void keep_closed_standard_descriptors_closed() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            ::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
        }
    }
}

// Running out of storage must end the run with its report, never with a
// crash. Throwing std::bad_alloc itself needs storage (the runtime takes the
// exception from the heap, or from a pool of its own that it could not fill
// when the process started short of storage), and so does writing the
// ending. So a block is kept from the start, and released when nothing else
// is left; when even that is gone, the run ends here with a fixed report that
// needs no storage at all.
constexpr std::size_t reserve_size = std::size_t{64} << 10;
void* reserve = nullptr;
bool reserve_spent = false;

[[noreturn]] void end_without_storage() noexcept {
    quavlet::remove_unfinished_output();
    static constexpr char report[] = "quavlet: out of memory\r\n";
    const ssize_t written = ::write(STDERR_FILENO, report, sizeof report - 1);
    (void)written;
    ::_exit(quavlet::exit_status_of(quavlet::end_kind::out_of_memory));
}

// Called by operator new whenever the heap refuses a request: the request
// fails with std::bad_alloc, as it would without this, as long as there is
// room left for the ending.
void on_storage_refused() {
    if (reserve == nullptr) {
        reserve = std::malloc(reserve_size);  // taken again once storage has come back
    }
    if (void* room = std::malloc(reserve_size); room != nullptr) {
        std::free(room);
        throw std::bad_alloc();
    }
    if (reserve != nullptr) {
        std::free(reserve);
        reserve = nullptr;
        reserve_spent = true;
        throw std::bad_alloc();
    }
    end_without_storage();
}

// The runtime ends the process when it has no storage for an exception being
// thrown: then with no exception active, or once storage ran out. Any other
// reason is left to the runtime's own handler.
std::terminate_handler runtime_terminate = nullptr;

void on_terminate() {
    if (reserve_spent || !std::current_exception()) {
        end_without_storage();
    }
    if (runtime_terminate != nullptr) {
        runtime_terminate();
    }
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    const auto process_start = std::chrono::steady_clock::now();
    reserve = std::malloc(reserve_size);
    std::set_new_handler(on_storage_refused);
    runtime_terminate = std::set_terminate(on_terminate);
    keep_closed_standard_descriptors_closed();
    // A write beyond a file-size limit then fails with EFBIG and is reported
    // like any other failed write, instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    return quavlet::run_quavlet(argc, argv, quavlet::run_channels{}, process_start);
}
