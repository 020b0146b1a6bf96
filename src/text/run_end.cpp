/*
 * Both functions fill a run_end and throw it, the first with finished records and the second with
 * one line it puts together; both leave to_log empty and add no line end to to_error.
 */
#include "text/run_end.hpp"

#include <utility>

#include "text/in_quotes.hpp"

namespace quavlet {

void stop_run_with_message(end_kind kind, std::string records, std::string said) {
    throw run_end{kind, std::move(records), {}, std::move(said)};
}

void stop_run_with_report(end_kind kind, std::string_view failure, std::string_view file,
                          std::string_view reason) {
    std::string report = "quavlet: ";
    report += failure;
    report += ": ";
    report += controls_escaped(file);
    if (!reason.empty()) {
        report += ": ";
        report += reason;
    }
    throw run_end{kind, {}, {}, std::move(report)};
}

}  // namespace quavlet
