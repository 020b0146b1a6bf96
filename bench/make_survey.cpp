// Writes a generated survey as an observation file, for the benchmark script.
// usage: make_survey general|common_current NDAT shuffled|acquisition FILE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "survey_gen.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: make_survey general|common_current NDAT shuffled|acquisition FILE\n",
                   stderr);
        return 64;
    }
    const std::string layout = argv[1];
    const auto ndat = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
    const bool shuffled = std::string(argv[3]) == "shuffled";
    const auto data = quavlet::surveys::make_survey(ndat, shuffled);
    const bool written = layout == "common_current"
                             ? quavlet::surveys::write_common_current_file(argv[4], data, true)
                             : quavlet::surveys::write_general_file(argv[4], data, true);
    return written ? 0 : 74;
}
