/*
 * Parses a --gaze SOURCE text into a GazeSourceAddress. The scheme is matched without regard to
 * case, the part before '?' is read per tracker kind, and the options after it are split on '&',
 * checked against the keys that kind allows and decoded. Any problem throws a Failure that quotes
 * the whole text, so each check ends the parse at the first fault it finds. Fields that the text
 * leaves out keep the defaults set in GazeSourceAddress.
 */
#include "fixation/gaze_source_address.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <strings.h>

#include "base/failure.h"

namespace lumora {
namespace {

// Every refusal starts with the full source text in double quotes, followed by the reason.
[[noreturn]] void Refuse(const std::string& text, const std::string& reason) {
    throw Failure("\"" + text + "\": " + reason);
}

// %XX escapes decoded; a '%' not followed by two hexadecimal digits is refused.
std::string Unescape(const std::string& text, const std::string& part) {
    std::string decoded;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            decoded += part[i];
            continue;
        }
        // substr stops at the end of the string, so a '%' in the last two places yields fewer than
        // two characters and is refused.
        const std::string hex = part.substr(i + 1, 2);
        if (hex.size() != 2 || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[1]))) {
            Refuse(text, "a '%' must be followed by two hexadecimal digits");
        }
        // Two hex digits always fit one byte: "%2F" decodes to '/' and "a%20b" to "a b".
        decoded += static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
        i += 2;
    }
    return decoded;
}

bool ReadReal(const std::string& value, double& number) {
    // strtod would skip leading whitespace, so that whitespace is refused here first.
    if (value.empty() || std::isspace(static_cast<unsigned char>(value[0]))) return false;
    char* end = nullptr;
    errno = 0;
    number = std::strtod(value.c_str(), &end);
    // The whole text must be used. ERANGE rejects overflow, and isfinite rejects "inf" and "nan",
    // which strtod accepts.
    return *end == '\0' && errno == 0 && std::isfinite(number);
}

bool ReadWhole(const std::string& value, long long minimum, long long maximum, long long& number) {
    // Only plain digits, with no sign, are taken. At most 9 of them keeps atoll far from overflow,
    // and leading zeros are allowed, so "007" reads as 7.
    if (value.empty() || value.size() > 9) return false;
    for (const char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    number = std::atoll(value.c_str());
    return number >= minimum && number <= maximum;
}

// HOST[:PORT]: a host name or IPv4 address, and a port from 1 to 65535.
void ReadHostAndPort(const std::string& text, const std::string& authority, std::uint16_t default_port,
                     GazeSourceAddress& address) {
    // Only the first colon splits host from port, so "h:1:2" has the port text "1:2", which
    // ReadWhole refuses.
    const std::size_t colon = authority.find(':');
    address.host = authority.substr(0, colon);
    if (address.host.empty()) Refuse(text, "the tracker's host is missing");
    for (const char c : address.host) {
        // The host is only checked for letters, digits, '.', '-' and '_'; whether it resolves is
        // not checked here.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') {
            Refuse(text, "the host \"" + address.host + "\" is not a host name or an IPv4 address");
        }
    }
    address.port = default_port;
    // Without a colon the default port stays; a colon with nothing after it gives an empty port
    // text, which is refused.
    if (colon == std::string::npos) return;
    const std::string port = authority.substr(colon + 1);
    long long number = 0;
    if (!ReadWhole(port, 1, 65535, number)) Refuse(text, "the port \"" + port + "\" is not a number from 1 to 65535");
    address.port = static_cast<std::uint16_t>(number);
}

void ReadOption(const std::string& text, const std::string& key, const std::string& value,
                GazeSourceAddress& address) {
    if (value.empty()) Refuse(text, "the option " + key + " has no value");
    double real = 0;
    if (key == "timeout") {
        // The test !(real > 0) refuses 0 and negatives, and the upper limit is one day in seconds.
        if (!ReadReal(value, real) || !(real > 0) || real > 86400) {
            Refuse(text, "timeout=" + value + " is not a number of seconds above 0 (at most 86400)");
        }
        address.timeout_seconds = real;
    } else if (key == "confidence") {
        if (!ReadReal(value, real) || real < 0 || real > 1) {
            Refuse(text, "confidence=" + value + " is not a number from 0 to 1");
        }
        address.minimum_confidence = real;
    } else if (key == "channels") {
        const std::size_t comma = value.find(',');
        long long x = 0;
        long long y = 0;
        // Both parts must be digits from 0 to 4095 and must differ: "0,1" is taken, while "2,2",
        // "1" and "1,2,3" are refused.
        if (comma == std::string::npos || !ReadWhole(value.substr(0, comma), 0, 4095, x) ||
            !ReadWhole(value.substr(comma + 1), 0, 4095, y) || x == y) {
            Refuse(text, "channels=" + value + " is not two different channel numbers X,Y (from 0)");
        }
        address.channel_x = static_cast<int>(x);
        address.channel_y = static_cast<int>(y);
    } else if (key == "units") {
        if (value != "pixels" && value != "fraction") Refuse(text, "units=" + value + " is neither pixels nor fraction");
        // Exactly one of the two words is accepted, and the case must match.
        address.fraction_units = value == "fraction";
    } else if (key == "library") {
        // Any non-empty value is taken as the library name. Keys outside these five never reach
        // here, because ReadOptions refuses them first.
        address.library = value;
    }
}

// key=value&key=value, each key at most once and one that this kind of source takes.
void ReadOptions(const std::string& text, const std::string& query, const std::set<std::string>& allowed,
                 const std::string& allowed_list, GazeSourceAddress& address) {
    std::set<std::string> seen;
    std::size_t start = 0;
    for (;;) {
        // The options are split on '&', one per pass; the last option runs to the end of the
        // query.
        const std::size_t end = query.find('&', start);
        const std::string option = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t equals = option.find('=');
        const std::string key = option.substr(0, equals);
        // This check follows the key extraction but comes before any use of the key, so "a&&b" is
        // refused as an empty option.
        if (option.empty()) Refuse(text, "an empty option (two '&' together, or '?' or '&' at the end)");
        if (equals == std::string::npos) Refuse(text, "the option \"" + option + "\" is not KEY=VALUE");
        if (allowed.count(key) == 0) {
            Refuse(text, "unknown option \"" + key + "\" (this source takes " + allowed_list + ")");
        }
        // The first repeat of a key is refused even when both values are the same.
        if (!seen.insert(key).second) Refuse(text, "the option " + key + " is given twice");
        // Values are unescaped before they are read, so "timeout=1%2E5" gives 1.5 seconds.
        ReadOption(text, key, Unescape(text, option.substr(equals + 1)), address);
        if (end == std::string::npos) return;
        start = end + 1;
    }
}

}  // namespace

const char* GazeSourceForms() {
    return "pupil://HOST[:PORT]/SURFACE[?confidence=C&timeout=S]\n"
           "opengaze://HOST[:PORT][?timeout=S]\n"
           "lsl://type=TYPE|name=NAME[?channels=X,Y&units=pixels|fraction&library=PATH&timeout=S]\n";
}

GazeSourceAddress ParseGazeSource(const std::string& text) {
    GazeSourceAddress address;
    address.text = text;
    // Only the first "://" splits the scheme from the rest.
    const std::size_t separator = text.find("://");
    if (separator == std::string::npos) {
        Refuse(text, "not a gaze source; one of pupil://, opengaze:// or lsl:// is expected");
    }
    const std::string scheme = text.substr(0, separator);
    std::string rest = text.substr(separator + 3);
    std::string query;
    const std::size_t question = rest.find('?');
    if (question != std::string::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
        // A '?' with nothing after it is refused here, because ReadOptions is only called for a
        // non-empty query.
        if (query.empty()) Refuse(text, "an empty option (two '&' together, or '?' or '&' at the end)");
    }
    // The whole text is scanned, after the split but before the scheme is matched. A missing "://"
    // or an empty query is therefore reported before a space, and a space before an unknown
    // scheme.
    for (const char c : text) {
        if (std::iscntrl(static_cast<unsigned char>(c)) || c == ' ') {
            Refuse(text, "spaces and control characters are not allowed (write %20 for a space)");
        }
    }

    if (::strcasecmp(scheme.c_str(), "pupil") == 0) {
        address.protocol = TrackerProtocol::PupilCore;
        const std::size_t slash = rest.find('/');
        if (slash == std::string::npos || slash + 1 == rest.size()) {
            Refuse(text, "the surface is missing (pupil://HOST[:PORT]/SURFACE)");
        }
        ReadHostAndPort(text, rest.substr(0, slash), kPupilDefaultPort, address);
        const std::string surface = rest.substr(slash + 1);
        // Checking the raw text for '/' before unescaping still lets "%2F" put a slash into the
        // surface name.
        if (surface.find('/') != std::string::npos) Refuse(text, "a surface name holds no '/' (write %2F)");
        address.surface = Unescape(text, surface);
        if (!query.empty()) ReadOptions(text, query, {"confidence", "timeout"}, "confidence and timeout", address);
    } else if (::strcasecmp(scheme.c_str(), "opengaze") == 0) {
        address.protocol = TrackerProtocol::OpenGaze;
        if (!rest.empty() && rest.back() == '/') rest.pop_back();
        if (rest.find('/') != std::string::npos) {
            Refuse(text, "an Open Gaze source has no path (opengaze://HOST[:PORT])");
        }
        ReadHostAndPort(text, rest, kOpenGazeDefaultPort, address);
        if (!query.empty()) ReadOptions(text, query, {"timeout"}, "timeout only", address);
    } else if (::strcasecmp(scheme.c_str(), "lsl") == 0) {
        address.protocol = TrackerProtocol::Lsl;
        if (!rest.empty() && rest.back() == '/') rest.pop_back();
        if (!rest.empty()) {
            const std::size_t equals = rest.find('=');
            const std::string property = rest.substr(0, equals);
            // The split is at the first '=', so "type=a=b" selects the type "a=b".
            if (equals == std::string::npos || (property != "type" && property != "name")) {
                Refuse(text, "an LSL stream is chosen by type=TYPE or name=NAME");
            }
            address.stream_property = property;
            address.stream_value = Unescape(text, rest.substr(equals + 1));
            if (address.stream_value.empty()) Refuse(text, "the stream's " + property + " is empty");
        }
        if (!query.empty()) {
            ReadOptions(text, query, {"channels", "units", "library", "timeout"},
                        "channels, units, library and timeout", address);
        }
    } else {
        // The unknown scheme is quoted as written, before any change of case.
        Refuse(text, "unknown kind of gaze source \"" + scheme +
                         "\"; one of pupil://, opengaze:// or lsl:// is expected");
    }
    return address;
}

}  // namespace lumora
