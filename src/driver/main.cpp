#include <csignal>

#include "driver/driver.hpp"
#include "noise/noise.hpp"

int main(int argc, char** argv) {
    quavlet::note_process_start();
    // A write beyond a file-size limit then fails with EFBIG and is reported
    // like any other failed write, instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    return quavlet::run_quavlet(argc, argv);
}
