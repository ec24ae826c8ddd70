// Import from and export to YUV4MPEG2, the raw stream that ffmpeg writes with -f yuv4mpegpipe.
// A y4m chroma plane is ceil(w / 2) x ceil(h / 2) while a LUV one is floor(w / 2) x floor(h / 2):
// import drops the extra last column and row, export repeats the last column and row.

#include <cstdio>
#include <memory>
#include <vector>

#include "base/failure.h"
#include "base/progress_bar.h"
#include "files/luv.h"
#include "files/luv_writer.h"
#include "platform/temporary_file.h"
#include "platform/regular_file.h"
#include "tools/luvtool/commands.h"
#include "tools/luvtool/stdio_file.h"
#include "tools/luvtool/y4m.h"

namespace lumora {
namespace {

using Buffer = std::unique_ptr<uint8_t[]>;

// Allocates at least one byte, so a size of 0 still yields a buffer to pass around.
Buffer NewBuffer(int64_t bytes) {
    return std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(std::max<int64_t>(bytes, 1)));
}

// Copies the top-left columns x rows of a plane whose rows are source_width long.
void CropPlane(const uint8_t* source, int64_t source_width, uint8_t* target, int64_t columns, int64_t rows) {
    for (int64_t row = 0; row < rows; ++row) {
        // Source rows are source_width apart and target rows are columns apart. Cropping 3-byte
        // y4m chroma rows to 2 keeps bytes 0 and 1 of each row and skips byte 2.
        std::copy(source + row * source_width, source + row * source_width + columns, target + row * columns);
    }
}

// Widens a columns x rows plane to wide_columns x wide_rows by repeating its last column and row;
// an empty plane becomes neutral grey.
void ExtendPlane(const uint8_t* source, int64_t columns, int64_t rows, uint8_t* target,
                 int64_t wide_columns, int64_t wide_rows) {
    for (int64_t row = 0; row < wide_rows; ++row) {
        uint8_t* line = target + row * wide_columns;
        if (columns == 0 || rows == 0) {
            std::fill(line, line + wide_columns, uint8_t{128});
            continue;
        }
        // Rows past the last one repeat it: a 2 x 1 plane [a b] widened to 3 x 2 gives [a b b]
        // twice.
        const uint8_t* from = source + std::min(row, rows - 1) * columns;
        std::copy(from, from + columns, line);
        std::fill(line + columns, line + wide_columns, from[columns - 1]);
    }
}

}  // namespace

void ImportY4m(const std::string& in_name, const std::string& out_name) {
    StdioFile owned_in;
    std::FILE* in = stdin;
    // "-" reads standard input, which is never handed to owned_in.
    if (in_name != "-") {
        owned_in.reset(std::fopen(in_name.c_str(), "rb"));
        if (!owned_in) throw Failure("Could not open " + in_name + " for reading");
        in = owned_in.get();
    }
    Y4mReader reader(in, in_name);
    const Y4mFormat& format = reader.format();
    // The y4m dimensions are refused here, when CheckLuvHeader gives a reason, before the writer
    // creates any output.
    if (const char* refusal = CheckLuvHeader(format.width, format.height, 1, format.mono ? 1 : 0)) {
        throw Failure(in_name + ": " + refusal);
    }

    LuvWriter writer;
    if (!writer.Open(out_name, format.width, format.height, format.mono)) throw Failure(writer.error());
    // Left uncleared: a header that promises huge frames must not cost that much memory before a
    // short stream shows it was a lie.
    const Buffer y = NewBuffer(Y4mLumaSize(format));
    const Buffer u = NewBuffer(Y4mChromaSize(format));
    const Buffer v = NewBuffer(Y4mChromaSize(format));
    const Buffer luv_u = NewBuffer(writer.chroma_plane_size());
    const Buffer luv_v = NewBuffer(writer.chroma_plane_size());
    // y4m chroma rows are ceil(width / 2) long: width 5 gives 3, while the LUV plane keeps width /
    // 2 = 2 columns.
    const int64_t y4m_chroma_width = (static_cast<int64_t>(format.width) + 1) / 2;
    ProgressBar progress("Importing", 0, ProgressUnit::Frames);
    while (reader.ReadFrame(y.get(), u.get(), v.get())) {
        progress.Update(reader.frames_read());
        // A grey stream has no chroma to crop, so luv_u and luv_v are passed as they are.
        if (!format.mono) {
            CropPlane(u.get(), y4m_chroma_width, luv_u.get(), format.width / 2, format.height / 2);
            CropPlane(v.get(), y4m_chroma_width, luv_v.get(), format.width / 2, format.height / 2);
        }
        if (!writer.WriteFrame(y.get(), luv_u.get(), luv_v.get())) throw Failure(writer.error());
    }
    progress.Finish();
    // The empty-stream check comes before Commit, so a stream without frames throws before the LUV
    // file is committed.
    if (reader.frames_read() == 0) throw Failure(in_name + ": the stream holds no frames");
    if (!writer.Commit()) throw Failure(writer.error());
    std::printf("%s: %d x %d, %d frames, %s\n", out_name.c_str(), format.width, format.height,
                reader.frames_read(), format.mono ? "grey" : "colour");
    if (!format.rate.empty() || !format.aspect.empty()) {
        // LUV keeps neither; say how to get them back.
        std::printf("LUV keeps no frame rate or aspect: export with --rate %s --aspect %s to restore them\n",
                    format.rate.empty() ? "30:1" : format.rate.c_str(),
                    format.aspect.empty() ? "1:1" : format.aspect.c_str());
    }
}

void ExportY4m(const std::string& in_name, const std::string& out_name, const std::string& rate,
               const std::string& aspect) {
    Y4mFormat format;
    format.rate = rate;
    format.aspect = aspect;
    LuvFile luv;
    // The header is read by name for the sizes. The frames come from a second stream opened on the
    // same file and positioned kLuvHeaderBytes in.
    if (!ReadLuvHeader(&luv, in_name.c_str())) throw Failure(in_name + ": " + luv.error);
    StdioFile in(OpenRegularFileStream(in_name.c_str()));
    if (!in || std::fseek(in.get(), kLuvHeaderBytes, SEEK_SET) != 0) {
        throw Failure("Could not open " + in_name + " for reading");
    }
    format.width = luv.width;
    format.height = luv.height;
    // Only a grey field of 1 makes the y4m stream mono; any other value gets chroma planes.
    format.mono = luv.grey == 1;

    TemporaryFile temporary;
    StdioFile owned_out;
    std::FILE* out = stdout;
    // A named output is written to a temporary file and committed to out_name only after the last
    // frame, the flush and the close succeed. "-" writes straight to standard output.
    if (out_name != "-") {
        if (!temporary.Create(out_name)) throw Failure(temporary.error());
        owned_out.reset(std::fopen(temporary.name().c_str(), "wb"));
        if (!owned_out) throw Failure("Could not open " + temporary.name() + " for writing");
        out = owned_out.get();
    }
    // The stream header goes first and carries the rate and aspect, which LUV itself does not
    // store.
    const std::string header = Y4mHeaderLine(format);
    std::fwrite(header.data(), 1, header.size(), out);

    // A colour LUV frame is its Y plane followed by two floor-size chroma planes of c_bytes each.
    // For example, 5 x 3 gives 15 + 2 + 2 bytes.
    const std::size_t frame_bytes = static_cast<std::size_t>(LuvFrameSize(&luv));
    const std::size_t wide_chroma_bytes = static_cast<std::size_t>(Y4mChromaSize(format));
    const Buffer frame = NewBuffer(LuvFrameSize(&luv));
    const Buffer wide_chroma = NewBuffer(Y4mChromaSize(format));
    const int64_t y_bytes = LuvYPlaneSize(&luv);
    const int64_t c_bytes = LuvUPlaneSize(&luv);
    // The y4m chroma plane is ceil by ceil: 5 x 3 gives 3 x 2 = 6 bytes, against the LUV plane's 2
    // x 1.
    const int64_t wide_columns = (static_cast<int64_t>(format.width) + 1) / 2;
    const int64_t wide_rows = (static_cast<int64_t>(format.height) + 1) / 2;
    ProgressBar progress("Exporting", luv.frames, ProgressUnit::Frames);
    for (int32_t i = 0; i < luv.frames; ++i) {
        // The loop runs for the header's frame count, so a file that ends early is reported here
        // rather than padded.
        if (std::fread(frame.get(), 1, frame_bytes, in.get()) != frame_bytes) {
            throw Failure(in_name + ": frame " + std::to_string(i) + " of " + std::to_string(luv.frames) +
                          " is cut short");
        }
        // Each y4m frame starts with its marker line, followed by the Y, U and V planes with no
        // separator.
        std::fputs("FRAME\n", out);
        std::fwrite(frame.get(), 1, static_cast<std::size_t>(y_bytes), out);
        if (!format.mono) {
            for (int plane = 0; plane < 2; ++plane) {
                // U sits right after Y, and V right after U, in the LUV frame. Both planes are
                // widened through one shared buffer, and each is written out before the next plane
                // reuses it.
                ExtendPlane(frame.get() + y_bytes + plane * c_bytes, format.width / 2, format.height / 2,
                            wide_chroma.get(), wide_columns, wide_rows);
                std::fwrite(wide_chroma.get(), 1, wide_chroma_bytes, out);
            }
        }
        // ferror stays set once raised, so one check per frame catches a failed write anywhere in
        // that frame.
        if (std::ferror(out)) throw Failure("Could not write " + out_name);
        progress.Update(i + 1);
    }
    progress.Finish();
    // The flush pushes out what the stdio buffer still holds, so errors in writing it are caught
    // here.
    if (std::fflush(out) != 0 || std::ferror(out)) throw Failure("Could not write " + out_name);
    if (owned_out) {
        // release hands the stream to fclose, so owned_out does not close it a second time. A
        // failed close throws before the temporary is committed.
        if (std::fclose(owned_out.release()) != 0) throw Failure("Could not write " + out_name);
        if (!temporary.Commit()) throw Failure(temporary.error());
        // The summary is printed only for a named output, since with "-" standard output carries
        // the stream itself.
        std::printf("%s: %d x %d, %d frames, %s, F%s A%s\n", out_name.c_str(), format.width, format.height,
                    luv.frames, format.mono ? "mono" : "4:2:0", format.rate.c_str(), format.aspect.c_str());
    }
}

}  // namespace lumora
