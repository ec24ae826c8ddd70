/*
 * Each reader converts with std::from_chars, which ignores the locale, and accepts the text only
 * when the conversion used every character; only then does it write its targets.
 */
#include "options/option_values.h"

#include <charconv>
#include <cmath>

namespace lumora {

bool ReadWholeNumber(const std::string& text, long long* value) {
    const char* end = text.data() + text.size();
    long long number = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // A number too large for long long gives result_out_of_range, and "8k" leaves stop at the 'k';
    // both are refused.
    if (error != std::errc() || stop != end) return false;
    *value = number;
    return true;
}

bool ReadRealNumber(const std::string& text, double* value) {
    const char* end = text.data() + text.size();
    double number = 0;
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // from_chars also takes "inf" and "nan", which isfinite refuses.
    if (error != std::errc() || stop != end || !std::isfinite(number)) return false;
    *value = number;
    return true;
}

bool ReadNumberPair(const std::string& text, char separator, bool positive, int32_t* first, int32_t* second) {
    const std::size_t at = text.find(separator);
    if (at == std::string::npos) return false;
    const char* begin = text.data();
    const char* middle = begin + at;
    const char* end = begin + text.size();
    int32_t a = 0;
    int32_t b = 0;
    const auto [a_end, a_error] = std::from_chars(begin, middle, a);
    const auto [b_end, b_error] = std::from_chars(middle + 1, end, b);
    // "640x480" reads 640 up to the 'x' and 480 to the end. "1x2x3" fails because the second read
    // stops at the second 'x', and "640x" fails because nothing follows the separator.
    if (a_error != std::errc() || b_error != std::errc() || a_end != middle || b_end != end) return false;
    if (positive && (a < 1 || b < 1)) return false;
    *first = a;
    *second = b;
    return true;
}

}  // namespace lumora
