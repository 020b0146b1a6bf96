#include <chrono>
#include <csignal>

#include "driver/driver.hpp"

int main(int argc, char** argv) {
    const auto process_start = std::chrono::steady_clock::now();
    // A write beyond a file-size limit then fails with EFBIG and is reported
    // like any other failed write, instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    return quavlet::run_quavlet(argc, argv, quavlet::run_channels{}, process_start);
}
