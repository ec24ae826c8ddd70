#pragma once

#include <cstdio>
#include <string>

namespace lumora {

// The fixation file read the way the program's file fixation source reads it, without the lock
// (nobody writes the file while a movie is rendered offline): every query takes the next line that
// holds two or three whole numbers (x, y and an unused pupil diameter, in movie pixels), skipping
// others, and starts again from the top when the file runs out.
class FixationFile {
public:
    // Throws "A valid fixation source filename was not specified" for an empty name and
    // "Could not open specified fixation source file for reading".
    explicit FixationFile(const std::string& file_name);
    ~FixationFile();
    FixationFile(const FixationFile&) = delete;
    FixationFile& operator=(const FixationFile&) = delete;

    // Reads the next fixation into x and y. Throws "Could not read file", or "A valid x, y,
    // pupil_diameter triplet was not found" when a whole pass through the file finds none.
    void Query(int* x, int* y);

private:
    // One line of at most 128 characters, ended by CR, LF or the end of the file; false when the
    // file ended before any character.
    bool ReadLine(std::string* line);

    std::FILE* file_ = nullptr;
};

// How many of x, y and pupil diameter a line yields when read as three whole numbers in turn
// (blanks skipped, optional sign, decimal digits; reading stops at the first thing that is not a
// number). Values beyond the 32-bit range are clamped to it.
int ParseFixationLine(const std::string& line, int* x, int* y, int* pupil);

}  // namespace lumora
