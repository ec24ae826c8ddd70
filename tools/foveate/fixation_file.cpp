/*
 * Reads fixations from a text file line by line, wrapping to the start when it runs out;
 * ParseFixationLine decides which lines count and can be used on its own.
 */
#include "tools/foveate/fixation_file.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/failure.h"
#include "platform/regular_file.h"

namespace lumora {
namespace {

constexpr std::size_t kLineLength = 128;

}  // namespace

FixationFile::FixationFile(const std::string& file_name) {
    if (file_name.empty()) throw Failure("A valid fixation source filename was not specified");
    file_ = OpenRegularFileStream(file_name.c_str());
    if (file_ == nullptr) throw Failure("Could not open specified fixation source file for reading");
}

FixationFile::~FixationFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool FixationFile::ReadLine(std::string* line) {
    line->clear();
    // A line longer than 128 characters is cut there, and its rest is read as the next line.
    while (line->size() < kLineLength) {
        const int c = std::fgetc(file_);
        if (c == EOF) {
            if (std::ferror(file_)) throw Failure("Could not read file");
            return !line->empty();
        }
        // A CR LF ending yields the text and then an empty line, which Query skips because it
        // parses to nothing.
        if (c == '\r' || c == '\n') return true;
        line->push_back(static_cast<char>(c));
    }
    return true;
}

void FixationFile::Query(int* x, int* y) {
    bool rewound = false;
    std::string line;
    for (;;) {
        if (!ReadLine(&line)) {
            if (rewound) throw Failure("A valid x, y, pupil_diameter triplet was not found");
            // One rewind per call: a second end of file within the same call means no line in the
            // whole file qualifies.
            rewound = true;
            std::clearerr(file_);
            if (std::fseek(file_, 0, SEEK_SET) != 0) throw Failure("Could not read file");
            continue;
        }
        int pupil = 0;
        // The pupil diameter is parsed but dropped; two numbers are enough.
        if (ParseFixationLine(line, x, y, &pupil) >= 2) return;
    }
}

int ParseFixationLine(const std::string& line, int* x, int* y, int* pupil) {
    int* targets[] = {x, y, pupil};
    const char* cursor = line.c_str();
    int found = 0;
    for (int* target : targets) {
        while (std::isspace(static_cast<unsigned char>(*cursor))) ++cursor;
        const char* digits = cursor + (*cursor == '+' || *cursor == '-' ? 1 : 0);
        // Requiring a digit after the optional sign makes sure strtoll consumes something: "12 -7
        // 3.5" yields 12, -7 and 3, while "12,7" stops after 12.
        if (!std::isdigit(static_cast<unsigned char>(*digits))) break;
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(cursor, &end, 10);
        *target = static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
        cursor = end;
        ++found;
    }
    return found;
}

}  // namespace lumora
