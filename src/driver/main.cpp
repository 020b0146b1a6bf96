#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "driver/driver.hpp"

namespace {

// A standard descriptor that the caller closed must stay unusable: otherwise
// the next file opened (the run log) would take its number, and "-" would
// name that file. It is taken by /dev/null opened the wrong way round, so
// that reading or writing it fails as reading or writing a closed descriptor
// does.
void keep_closed_standard_descriptors_closed() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto process_start = std::chrono::steady_clock::now();
    keep_closed_standard_descriptors_closed();
    // A write beyond a file-size limit then fails with EFBIG and is reported
    // like any other failed write, instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    return quavlet::run_quavlet(argc, argv, quavlet::run_channels{}, process_start);
}
