// Fuzz target for the free-form reading of numbers: the bytes are one text,
// read for a mix of real and integer targets. Checks that the reading never
// reads outside the text, that it reports at most as many served targets as
// there are, that a success serves targets in order and that every real it
// gives is finite. When the text has no comma, star or slash, its values are
// its blank-separated tokens: the reading must then give each target what
// parse_real or parse_integer makes of its token, bit for bit, stop at the
// first token they refuse (the targets from there on untouched), and report
// running out of tokens. And read_leading_reals, on the same text for as
// many real targets, must give the largest number of them that read_all
// fills, and the same values, bit for bit. The field a message names is one
// of the targets, and named exactly when the reading fails.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "leading_reals_reference.hpp"
#include "test_support.hpp"
#include "text/field_failure.hpp"
#include "text/free_form.hpp"
#include "text/number.hpp"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The reading of a text of blank-separated tokens, token by token.
void check_token_by_token(std::string_view text, std::span<const quavlet::free_form_target> targets,
                          const std::array<double, 8>& reals,
                          const std::array<std::int32_t, 8>& integers,
                          quavlet::free_form_result result) {
    // targets from k on keep what they held
    auto rest_untouched = [&](std::size_t k) {
        for (; k < targets.size(); ++k) {
            check(std::holds_alternative<double*>(targets[k]) ? reals[k] == -1.0
                                                              : integers[k] == 0);
        }
    };
    std::size_t i = 0;
    int served = 0;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        if (i == text.size()) {
            check(result.stop == quavlet::free_form_stop::text_ended && result.served == served);
            rest_untouched(k);
            return;
        }
        const std::size_t begin = i;
        while (i < text.size() && !is_blank(text[i])) {
            ++i;
        }
        const std::string_view token = text.substr(begin, i - begin);
        bool read = false;
        if (std::holds_alternative<double*>(targets[k])) {
            double value = 0;
            read = quavlet::parse_real(token, value);
            check(!read ||
                  std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(reals[k]));
        } else {
            std::int32_t value = 0;
            read = quavlet::parse_integer(token, value);
            check(!read || value == integers[k]);
        }
        if (!read) {
            check(result.stop == quavlet::free_form_stop::malformed && result.served == served);
            rest_untouched(k);
            return;
        }
        ++served;
    }
    check(result.stop == quavlet::free_form_stop::complete && result.served == served);
}

// read_leading_reals against read_all tried with count real targets, then
// one fewer, and so on.
void check_leading_reals(std::string_view text, std::size_t count) {
    std::array<double, 8> swept{};
    const std::size_t read = quavlet::read_leading_reals(text, std::span(swept).first(count));
    std::array<double, 8> values{};
    const std::size_t j =
        quavlet::testing::leading_by_read_all(text, std::span(values).first(count));
    check(read == j);
    for (std::size_t k = 0; k < j; ++k) {
        check(std::bit_cast<std::uint64_t>(swept[k]) == std::bit_cast<std::uint64_t>(values[k]));
    }
}

}  // namespace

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
    const std::span<const quavlet::free_form_target> wanted(targets.data(), count);
    const auto result = quavlet::read_free_form(text, wanted);
    if (result.served < 0 || result.served > static_cast<int>(count)) {
        std::abort();
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (std::holds_alternative<double*>(targets[k]) && !std::isfinite(reals[k])) {
            std::abort();
        }
    }
    check(result.at <= text.size());
    if (text.find_first_of(",*/") == std::string_view::npos) {
        check_token_by_token(text, wanted, reals, integers, result);
    }
    // What a message says of a line that does not read: a field, exactly
    // when the reading fails.
    const quavlet::field_failure failure = quavlet::find_field_failure(text, wanted);
    check((failure.why == quavlet::field_failure::reason::none) == quavlet::read_all(text, wanted));
    check(failure.field < count);
    check(!quavlet::describe(failure, text, {}).empty());
    const auto copy = quavlet::testing::exact_copy(text);
    check_leading_reals(std::string_view(copy.get(), text.size()), count);
    return 0;
}
