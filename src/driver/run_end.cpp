/*
 * Ends a run by throwing run_ended with the exit status; the two reporting forms first build the
 * whole record, write it to channels.err in one call and flush it, so the text is out before the
 * stack unwinds.
 */
#include "driver/run_end.hpp"

#include <string>

namespace quavlet {

run_channels channels;

void stop_run(int status) {
    throw run_ended{status};
}

void stop_run_with_message(std::string_view text, int status) {
    std::string record(text);
    record += "\r\n";
    std::fwrite(record.data(), 1, record.size(), channels.err);
    std::fflush(channels.err);
    throw run_ended{status};
}

void stop_fatal(std::string_view failure, std::string_view file, std::string_view reason,
                int status) {
    std::string record = "quavlet: ";
    record += failure;
    record += ": ";
    record += file;
    // An empty reason adds no second colon.
    if (!reason.empty()) {
        record += ": ";
        record += reason;
    }
    record += "\r\n";
    std::fwrite(record.data(), 1, record.size(), channels.err);
    std::fflush(channels.err);
    throw run_ended{status};
}

}  // namespace quavlet
