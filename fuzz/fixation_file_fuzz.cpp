// The fixation-file reader on any file: lines of any length, numbers of any size, files without a
// single valid line; each read gives a pair or one of the reader's messages.
#include <cstddef>
#include <cstdint>

#include "base/failure.h"
#include "fixation/fixation_file.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    if (!fuzz::WriteInputFile(data, size)) return 0;
    try {
        FixationFile file(fuzz::InputPath(), FixationFileLock::None);
        // More reads than a short file has lines: the reader goes back to its top.
        for (int k = 0; k < 6; ++k) {
            std::int32_t x = 0;
            std::int32_t y = 0;
            file.ReadNext(x, y);
        }
    } catch (const Failure&) {
    }
    return 0;
}
