#include "text/run_end.hpp"

namespace quavlet {

void stop_run(int status) {
    throw run_ended{status, {}};
}

void stop_run_with_message(std::string_view text, int status) {
    throw run_ended{status, std::string(text)};
}

void stop_fatal(std::string_view failure, std::string_view file, std::string_view reason,
                int status) {
    std::string report = "quavlet: ";
    report += failure;
    report += ": ";
    report += file;
    if (!reason.empty()) {
        report += ": ";
        report += reason;
    }
    throw run_ended{status, std::move(report)};
}

}  // namespace quavlet
