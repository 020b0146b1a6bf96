// Fuzz target for the line input: the bytes after the first three are an
// input, handed out by its source a few bytes at a time (first byte) and
// read as records cut at a length (second byte). Checks that next_line and
// read_line give the records of the reference, both alone and taking turns in
// the pattern of the third byte's bits, and then the end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_input.hpp"
#include "text_sources.hpp"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::size_t piece = 1 + data[0] % 97u;
    const std::size_t limit = data[1] < 250 ? data[1] % 80u : std::size_t{4000} * (data[1] - 249u);
    const unsigned turns = data[2];
    const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
    const std::vector<std::string> expected = quavlet::testing::reference_records(bytes, limit);

    for (const bool mixed : {false, true}) {
        quavlet::line_input input(quavlet::testing::piecewise_source(bytes, piece));
        std::vector<char> buffer(limit);
        for (std::size_t k = 0;; ++k) {
            std::string record;
            quavlet::input_outcome outcome;
            if (mixed && (turns >> (k % 8) & 1u) != 0) {
                std::size_t length = 0;
                outcome = input.read_line(buffer, length);
                record.assign(buffer.data(), outcome.is_done() ? length : 0);
            } else {
                std::string_view line;
                outcome = input.next_line(limit, line);
                record = line;
            }
            if (k == expected.size()) {
                check(outcome.is_end());
                break;
            }
            check(outcome.is_done() && record == expected[k]);
        }
    }
    return 0;
}
