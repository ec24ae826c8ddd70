// The LUV header, whole-movie and streaming readers on any file: a header that promises more than
// the file holds, or more than memory can hold, is refused; an accepted movie has every plane in its
// block, and its last frame can be read whole from the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/luv.h"
#include "files/luv_stream.h"
#include "fuzz/input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    if (!fuzz::WriteInputFile(data, size)) return 0;
    LuvFile header;
    ReadLuvHeader(&header, fuzz::InputPath().c_str());

    LuvStream stream;
    if (OpenLuvStream(&stream, fuzz::InputPath().c_str())) {
        std::vector<std::uint8_t> frame(static_cast<std::size_t>(LuvFrameSize(&stream.header)));
        ReadLuvStreamFrame(&stream, stream.header.frames - 1, frame.data());
        CloseLuvStream(&stream);
    }

    LuvFile luv;
    if (!ReadLuvFile(&luv, fuzz::InputPath().c_str())) return 0;
    // The last byte of every plane of the last frame lies inside the block.
    const int last = luv.frames - 1;
    volatile std::uint8_t sink = luv.y_planes[last][LuvYPlaneSize(&luv) - 1];
    if (luv.grey == 0 && LuvUPlaneSize(&luv) > 0) {
        sink = luv.u_planes[last][LuvUPlaneSize(&luv) - 1];
        sink = luv.v_planes[last][LuvVPlaneSize(&luv) - 1];
    }
    static_cast<void>(sink);
    FreeLuvFile(&luv);
    return 0;
}
