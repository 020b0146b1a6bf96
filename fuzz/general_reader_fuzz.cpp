// Fuzz target for the general layout reader: the bytes are the file, with a
// title line put in front unless they start with one that is not the layout
// keyword, so that most inputs reach the general reader.
#include <cstdint>
#include <string>

#include "reader_fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes = "general fuzz title\n";
    if (size > 0 && data[0] == '#') {
        bytes.clear();  // the input supplies its own first line
    }
    bytes.append(reinterpret_cast<const char*>(data), size);
    quavlet::fuzzing::run_reader_on(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size());
    return 0;
}
