/*
 * Reads a decoded frame's range and matrix tags, falling back to the conventions of FFmpeg's
 * libraries when a tag is missing, and works out what colours the delivered planes end up in.
 * ColoursOf builds the FrameColours. TargetColours and ColourDescription both compare it with the
 * display's colours through DisplayColours, so they agree on when a conversion happens. HasColour
 * decides from the pixel format's descriptor alone.
 */
#include "media/frame_colours.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace lumora {
namespace {

// The YUVJ formats are full range by format, whatever the frame's range tag says. This also keeps
// them from counting as guessed, and from the HD rule that picks BT.709.
bool IsFullRangeFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            return false;
    }
}

// The colours the display's conversion expects; grey planes have only a range.
YuvColours DisplayColours(const FrameColours& colours, bool grey) {
    // For grey the stored matrix is kept, so a grey target differs from the stored colours only in
    // range, and the equality test in ColourDescription never sees a matrix difference.
    return grey ? YuvColours{SampleRange::Full, colours.stored.matrix} : kDisplayColours;
}

}  // namespace

bool HasColour(int format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    if (descriptor == nullptr) return true;
    // Palette formats count as colour. Otherwise three or more components are needed, so a grey
    // plane with alpha (two components) counts as grey.
    return (descriptor->flags & AV_PIX_FMT_FLAG_PAL) != 0 || descriptor->nb_components >= 3;
}

FrameColours ColoursOf(const AVFrame& frame, bool y4m) {
    FrameColours colours;
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // libswscale converts RGB and palette frames to the display colours, so their tags are never
    // read and guessed stays false.
    if (descriptor != nullptr && (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0) {
        colours.kind = SampleKind::Rgb;
        colours.stored = kDisplayColours;
        return colours;
    }
    const bool grey = descriptor != nullptr && descriptor->nb_components < 3;
    colours.kind = grey ? SampleKind::Grey : SampleKind::Yuv;
    // Untagged: JPEG's formats and grey pictures are full range (as libswscale takes grey), and so is
    // a y4m stream, whose samples Lumora's own y4m reader and writer take as the planes themselves;
    // everything else is limited, as video is unless it says otherwise.
    const bool full_by_convention = IsFullRangeFormat(format) || grey || y4m;
    switch (frame.color_range) {
        case AVCOL_RANGE_JPEG:
            colours.stored.range = SampleRange::Full;
            break;
        case AVCOL_RANGE_MPEG:
            // A YUVJ format tagged limited is still taken as full: the format wins over the tag.
            colours.stored.range = IsFullRangeFormat(format) ? SampleRange::Full : SampleRange::Limited;
            break;
        default:
            colours.stored.range = full_by_convention ? SampleRange::Full : SampleRange::Limited;
            // The range is guessed for every untagged format except YUVJ, whose range the format
            // itself fixes.
            colours.guessed = !IsFullRangeFormat(format);
            break;
    }
    // Grey samples have no matrix; stored.matrix keeps its default.
    if (grey) return colours;
    switch (frame.colorspace) {
        case AVCOL_SPC_BT709:
            colours.stored.matrix = YuvMatrix::Bt709;
            break;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            colours.stored.matrix = YuvMatrix::Bt601;
            break;
        case AVCOL_SPC_FCC:
            colours.stored.matrix = YuvMatrix::Fcc;
            break;
        case AVCOL_SPC_SMPTE240M:
            colours.stored.matrix = YuvMatrix::Smpte240m;
            break;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            colours.stored.matrix = YuvMatrix::Bt2020;
            break;
        // Untagged yuv420p at 1280 x 720 becomes BT.709 and at 640 x 480 BT.601. A 1920 x 1080
        // yuvj420p frame, or any y4m frame, becomes BT.601.
        case AVCOL_SPC_UNSPECIFIED:
        case AVCOL_SPC_RESERVED:
            // As FFmpeg's players take an untagged movie: BT.709 from 720 lines up (HD), BT.601 below;
            // JPEG and y4m are BT.601 whatever their size.
            colours.stored.matrix = frame.height >= 720 && !IsFullRangeFormat(format) && !y4m ? YuvMatrix::Bt709
                                                                                               : YuvMatrix::Bt601;
            colours.guessed = true;
            break;
        default:
            // Other colour spaces are only recorded here and leave the matrix at its default.
            colours.unsupported = frame.colorspace;
            break;
    }
    return colours;
}

YuvColours TargetColours(const FrameColours& colours, bool grey, bool keep_range) {
    // RGB's stored colours already are the display's, so returning them and converting give the
    // same result.
    return keep_range || colours.kind == SampleKind::Rgb ? colours.stored : DisplayColours(colours, grey);
}

std::string ColourSpaceName(int colour_space) {
    const char* name = av_color_space_name(static_cast<AVColorSpace>(colour_space));
    // av_color_space_name gives null for a value it has no name for.
    return name != nullptr ? name : "unknown";
}

std::string ColourDescription(const FrameColours& colours, bool grey, bool keep_range) {
    if (colours.kind == SampleKind::Rgb) {
        return grey ? "RGB, converted to full-range grey" : "RGB, converted to full-range BT.601";
    }
    if (colours.unsupported != AVCOL_SPC_UNSPECIFIED) {
        // Only with keep_range: the decoder refuses it otherwise.
        return (colours.stored.range == SampleRange::Full ? "full-range " : "limited-range ") +
               ColourSpaceName(colours.unsupported) + ", kept as stored";
    }
    std::string description = ColoursText(colours.stored, colours.kind == SampleKind::Grey);
    if (colours.guessed) description += " (untagged)";
    // "its luma" is added when a colour frame is delivered as grey planes.
    const std::string what = colours.kind == SampleKind::Yuv && grey ? "its luma " : "";
    const std::string target = grey ? "full range" : "full-range BT.601";
    // When the stored colours equal the target, the description is "kept as stored" whether or not
    // keep_range was given.
    if (colours.stored == DisplayColours(colours, grey)) {
        description += ", " + what + "kept as stored";
    } else if (keep_range) {
        description += ", " + what + "kept as stored (not converted to " + target + ")";
    } else {
        description += ", " + what + "converted to " + target;
    }
    return description;
}

}  // namespace lumora
