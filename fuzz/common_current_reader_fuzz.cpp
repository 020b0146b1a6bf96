// Fuzz target for the common-current layout reader: the layout keyword line is
// put in front of the bytes unless they start with "#", in which case they are
// the whole file (reaching the layout test and the frame's own endings).
#include <cstdint>
#include <string>

#include "reader_fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes = "COMMON_CURRENT\n";
    if (size > 0 && data[0] == '#') {
        bytes.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    } else {
        bytes.append(reinterpret_cast<const char*>(data), size);
    }
    quavlet::fuzzing::run_reader_on(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size());
    return 0;
}
