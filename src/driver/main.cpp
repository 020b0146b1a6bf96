#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "driver/driver.hpp"
#include "driver/storage_reserve.hpp"
#include "system/door.hpp"
#include "system/signal_cleanup.hpp"

namespace {

// A standard descriptor that the caller closed must stay unusable: otherwise
// the next file opened (the run log) would take its number, and "-" would
// name that file. It is taken by /dev/null opened the wrong way round, so
// that reading or writing it fails as reading or writing a closed descriptor
// does, and close-on-exec, as every descriptor the program opens itself, so
// that /dev/stdin or /dev/stdout as the output is refused as naming a
// descriptor the caller did not give.
void keep_closed_standard_descriptors_closed(const quavlet::door& system) {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (system.descriptor_flags(fd) == -1 && errno == EBADF) {
            system.open_at(AT_FDCWD, "/dev/null",
                           (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC, 0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const quavlet::door& system = quavlet::running_system();
    const auto process_start = system.monotonic_now();
    quavlet::keep_storage_reserve(system);
    keep_closed_standard_descriptors_closed(system);
    // A write beyond a file-size limit then fails with EFBIG and is reported
    // like any other failed write, instead of killing the process.
    quavlet::ignore_file_size_signal(system);
    return quavlet::run_quavlet(argc, argv, system, process_start);
}
