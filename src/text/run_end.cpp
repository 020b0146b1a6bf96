#include "text/run_end.hpp"

#include <utility>

namespace quavlet {

void stop_showing(end_kind kind, std::string shown) {
    throw run_end{kind, std::move(shown), {}, {}};
}

void stop_reporting(end_kind kind, std::string_view text) {
    throw run_end{kind, {}, {}, std::string(text)};
}

void stop_fatal(end_kind kind, std::string_view failure, std::string_view file,
                std::string_view reason) {
    std::string report = "quavlet: ";
    report += failure;
    report += ": ";
    report += file;
    if (!reason.empty()) {
        report += ": ";
        report += reason;
    }
    throw run_end{kind, {}, {}, std::move(report)};
}

}  // namespace quavlet
