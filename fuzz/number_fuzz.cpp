// Fuzz target for reading one number: the bytes are one token. Checks
// parse_real against from_chars, bit for bit: a plain reading of the form
// here (sign, digits with at most one point, an exponent after E, D or Q in
// either case or after a bare sign) rewrites an accepted token in from_chars'
// own form, and the two must agree on every token: where the form is not
// met, parse_real refuses; where from_chars finds the value out of range,
// strtod tells overflow (refused) from underflow (a zero of the token's
// sign). Checks parse_integer the same way against from_chars for int32, and
// that scan_real, from the token's start, stops where a real made of the
// characters it read is read alike.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "text/number.hpp"
#include "text/number_scan.hpp"

namespace {

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The token in from_chars' form, or nullopt when it is not a real of the
// form. An exponent of more than six digits (leading zeros aside) becomes
// 999999: beyond any real whatever the mantissa's length here.
std::optional<std::string> from_chars_form(std::string_view token) {
    std::size_t i = 0;
    std::string text;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        if (token[i] == '-') {
            text += '-';
        }
        ++i;
    }
    bool point = false;
    bool digit = false;
    for (; i < token.size(); ++i) {
        if (is_digit(token[i])) {
            digit = true;
        } else if (token[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        text += token[i];
    }
    if (!digit) {
        return std::nullopt;
    }
    if (i == token.size()) {
        return text;
    }
    const char c = token[i];
    const bool letter = c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
    if (!letter && c != '+' && c != '-') {
        return std::nullopt;
    }
    if (letter) {
        ++i;
    }
    text += 'e';
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        text += token[i];
        ++i;
    }
    if (i == token.size()) {
        return std::nullopt;
    }
    std::string exponent;
    for (; i < token.size(); ++i) {
        if (!is_digit(token[i])) {
            return std::nullopt;
        }
        if (!exponent.empty() || token[i] != '0') {
            exponent += token[i];
        }
    }
    if (exponent.size() > 6) {
        exponent = "999999";
    }
    return text + (exponent.empty() ? "0" : exponent);
}

// nullopt: refused as too large.
std::optional<double> reference(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    check(end == text.data() + text.size(), "from_chars reads the whole rewritten token");
    if (error == std::errc{}) {
        return value;
    }
    const double by_strtod = std::strtod(text.c_str(), nullptr);
    if (std::isinf(by_strtod)) {
        return std::nullopt;
    }
    check(by_strtod == 0, "from_chars' out of range is an overflow or an underflow");
    return text[0] == '-' ? -0.0 : 0.0;
}

bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void check_real(std::string_view token) {
    constexpr double untouched = -1234.5;
    double value = untouched;
    const bool read = quavlet::parse_real(token, value);
    const std::optional<std::string> form = from_chars_form(token);
    if (!form) {
        check(!read && same(value, untouched), "a token not of the form is refused");
        return;
    }
    const std::optional<double> expected = reference(*form);
    if (expected) {
        check(read && same(value, *expected), "parse_real reads as from_chars");
    } else {
        check(!read && same(value, untouched), "a value too large is refused");
    }
}

void check_scan(std::string_view token) {
    double value = 0;
    const char* const end = quavlet::scan_real(token.data(), token.data() + token.size(), value);
    if (end == nullptr) {
        return;
    }
    check(end > token.data() && end <= token.data() + token.size(), "the scan ends in the token");
    double whole = 0;
    check(
        quavlet::parse_real(token.substr(0, static_cast<std::size_t>(end - token.data())), whole) &&
            same(whole, value),
        "what the scan read is a real, read alike");
}

void check_integer(std::string_view token) {
    std::int32_t value = 77;
    const bool read = quavlet::parse_integer(token, value);
    std::string_view plain = token;
    if (!plain.empty() && plain[0] == '+') {
        plain.remove_prefix(1);
        if (!plain.empty() && plain[0] == '-') {
            check(!read && value == 77, "two signs are refused");
            return;
        }
    }
    std::int32_t expected = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), expected);
    if (plain.empty() || end != plain.data() + plain.size() || error != std::errc{}) {
        check(!read && value == 77, "parse_integer refuses what from_chars refuses");
    } else {
        check(read && value == expected, "parse_integer reads as from_chars");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view token(reinterpret_cast<const char*>(data), size);
    check_real(token);
    check_scan(token);
    check_integer(token);
    return 0;
}
