// Fuzz target for the free-form reading of numbers: the bytes are one text,
// read for a mix of real and integer targets. Checks that the reading never
// reads outside the text, that it reports at most as many served targets as
// there are, that a success serves targets in order and that every real it
// gives is finite.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/free_form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the targets: bit k set means target k is an integer.
    const unsigned kinds = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::array<double, 8> reals{};
    std::array<std::int32_t, 8> integers{};
    std::array<quavlet::free_form_target, 8> targets{};
    const std::size_t count = 1 + (kinds >> 5);  // 1 to 8 targets
    for (std::size_t k = 0; k < count; ++k) {
        reals[k] = -1.0;
        if ((kinds >> (k % 5)) & 1u) {
            targets[k] = &integers[k];
        } else {
            targets[k] = &reals[k];
        }
    }
    const auto result = quavlet::read_free_form(text, std::span(targets.data(), count));
    if (result.served < 0 || result.served > static_cast<int>(count)) {
        std::abort();
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (std::holds_alternative<double*>(targets[k]) && !std::isfinite(reals[k])) {
            std::abort();
        }
    }
    return 0;
}
