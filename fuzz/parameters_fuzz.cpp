// The parameter-file loader on any file, then the check of the decoded-frame name pattern it
// read: every problem is one of the program's messages, and an accepted pattern formats any frame
// index into a name of bounded length or refuses it.
#include <climits>
#include <cstddef>
#include <cstdint>

#include "parameters/decoded_frame_names.h"
#include "parameters/parameters.h"
#include "base/failure.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    if (!fuzz::WriteInputFile(data, size)) return 0;
    Parameters parameters;
    try {
        parameters = LoadParametersWithoutDialogs(fuzz::InputPath());
    } catch (const Failure&) {
        return 0;
    }
    try {
        DecodedFrameNames names(parameters.decoded_output_filename);
        if (!names.enabled()) return 0;
        for (const int index : {0, 7, -1, INT_MAX, INT_MIN}) {
            try {
                names.Format(index);
            } catch (const Failure&) {
            }
        }
    } catch (const Failure&) {
    }
    return 0;
}
