#pragma once

#include <string>
#include <vector>

namespace lumora {

// The thresholds of a static perimetry test (24-2, 30-2, 10-2 and the like), spread over the whole
// field by a thin-plate spline: the smoothest surface (least bending) through every tested value.
class PerimetryField {
public:
    struct Point {
        double x = 0;  // degrees, right of fixation
        double y = 0;  // degrees, above fixation
        double db = 0;
    };

    // Reads rows "x,y,dB" (commas, semicolons, tabs or spaces between them). Blank lines, lines
    // starting with '#' and, before the first row, one line that is not numbers (a header) are skipped. Throws
    // lumora::Failure naming the file and line when the file cannot be read or holds no point.
    static PerimetryField Load(const std::string& file_name);
    // The tested points of such a file, with the same checks, without the spline.
    static std::vector<Point> LoadPoints(const std::string& file_name);

    // Throws lumora::Failure when the points do not fix a spline: fewer than three, all on one
    // line, or one place tested twice.
    explicit PerimetryField(std::vector<Point> points);

    // The dB at (x, y) degrees (a sensitivity or a deviation, as the field holds): a tested point's own value on it, the spline in
    // between (which may overshoot the tested range a little; the map value is clamped). Beyond the outermost tested eccentricity each
    // direction keeps the value found at that eccentricity, so the map neither invents a loss nor
    // a recovery where nothing was tested.
    double Sensitivity(double x, double y) const;

private:
    static double Kernel(double r);  // r^2 log r

    std::vector<Point> points_;
    std::vector<double> weights_;
    double affine_[3] = {0, 0, 0};
    double outermost_ = 0;
};

// dB to map value: at or below `blind` 0, at or above `normal` 255, linear between (rounded).
unsigned char MapValueOfDecibels(double db, double blind, double normal);

}  // namespace lumora
