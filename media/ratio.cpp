/*
 * Turns text and numbers into Ratio values whose terms are at most kLargestTerm. ReadDecimal
 * checks and reads one unsigned decimal term. ReadRatio splits "N", "N/D" or "N:D" into such terms
 * and reduces them, exactly through av_reduce for whole terms or approximately through av_d2q for
 * decimal ones. ReadFrameRate and ReadAspect both go through ReadRatio, and ReadFrameRate also
 * accepts FFmpeg's rate names. FrameRateOf approximates a plain number of frames per second.
 */
#include "media/ratio.h"

#include <charconv>
#include <cmath>


extern "C" {
#include <libavutil/parseutils.h>
#include <libavutil/rational.h>
}

namespace lumora {
namespace {

// Numerators and denominators stay within what every container stores.
constexpr int kLargestTerm = 1001000;

// A decimal number without sign or exponent ("30000", "23.976").
bool ReadDecimal(const char* begin, const char* end, double* value) {
    if (begin == end) return false;
    for (const char* c = begin; c != end; ++c) {
        // from_chars would take a leading minus, so signs, spaces, exponents and other characters
        // are refused here first.
        if (!(*c >= '0' && *c <= '9') && *c != '.') return false;
    }
    const auto [stop, error] = std::from_chars(begin, end, *value, std::chars_format::fixed);
    return error == std::errc() && stop == end;
}

// "N", "N/D" or "N:D" with decimal terms, reduced to whole terms; false for anything else and for
// ratios that are not positive.
bool ReadRatio(const std::string& text, Ratio* ratio) {
    const std::size_t separator = text.find_first_of(":/");
    const char* begin = text.data();
    const char* end = begin + text.size();
    double numerator = 0;
    double denominator = 1;
    if (separator == std::string::npos) {
        if (!ReadDecimal(begin, end, &numerator)) return false;
    } else if (!ReadDecimal(begin, begin + separator, &numerator) ||
               !ReadDecimal(begin + separator + 1, end, &denominator)) {
        return false;
    }
    // The negated comparisons also refuse NaN, and the finite check refuses quotients too large
    // for a double.
    if (!(numerator > 0) || !(denominator > 0) || !std::isfinite(numerator / denominator)) return false;
    AVRational value{};
    // Whole terms are reduced exactly: "1920:1080" gives 16/9, and "30000/1001" stays 30000/1001.
    // Terms that need more than kLargestTerm after reducing are approximated.
    if (numerator == std::floor(numerator) && denominator == std::floor(denominator) && numerator <= INT32_MAX &&
        denominator <= INT32_MAX) {
        av_reduce(&value.num, &value.den, static_cast<int64_t>(numerator), static_cast<int64_t>(denominator),
                  kLargestTerm);
    } else {
        // Decimal terms such as "23.976" or "2.39:1" become the nearest ratio with terms up to
        // kLargestTerm.
        value = av_d2q(numerator / denominator, kLargestTerm);
    }
    // A ratio too small for terms within kLargestTerm can come out with numerator 0; it is refused
    // here.
    if (value.num <= 0 || value.den <= 0) return false;
    *ratio = Ratio{value.num, value.den};
    return true;
}

}  // namespace

bool ReadFrameRate(const std::string& text, Ratio* rate) {
    if (ReadRatio(text, rate)) return true;
    // FFmpeg's names of the usual rates: ntsc, pal, film, ...
    AVRational named{};
    // Only text without digits, dots or separators is offered to av_parse_video_rate. A malformed
    // number that ReadRatio refused is therefore never reread by FFmpeg's own number parsing.
    if (!text.empty() && text.find_first_of("0123456789.:/") == std::string::npos &&
        av_parse_video_rate(&named, text.c_str()) >= 0 && named.num > 0 && named.den > 0) {
        *rate = Ratio{named.num, named.den};
        return true;
    }
    return false;
}

bool ReadAspect(const std::string& text, Ratio* aspect) { return ReadRatio(text, aspect); }

Ratio FrameRateOf(double frames_per_second) {
    // The negated comparison also turns NaN into 0:0.
    if (!(frames_per_second > 0) || !std::isfinite(frames_per_second)) return Ratio{};
    const AVRational rate = av_d2q(frames_per_second, kLargestTerm);
    if (rate.num <= 0 || rate.den <= 0) return Ratio{};
    return Ratio{rate.num, rate.den};
}

}  // namespace lumora
