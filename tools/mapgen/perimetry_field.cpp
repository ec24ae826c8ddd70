#include "tools/mapgen/perimetry_field.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "base/failure.h"

namespace lumora {
namespace {

// Reads three numbers separated by commas, semicolons, tabs or spaces; false if the line is
// anything else.
bool ParseRow(const std::string& line, PerimetryField::Point* point) {
    double values[3];
    const char* cursor = line.c_str();
    for (double& value : values) {
        while (*cursor == ' ' || *cursor == '\t' || *cursor == ',' || *cursor == ';') ++cursor;
        char* end = nullptr;
        value = std::strtod(cursor, &end);
        if (end == cursor || !std::isfinite(value)) return false;
        cursor = end;
    }
    while (*cursor == ' ' || *cursor == '\t' || *cursor == ',' || *cursor == ';' || *cursor == '\r') ++cursor;
    if (*cursor != '\0') return false;
    *point = {values[0], values[1], values[2]};
    return true;
}

}  // namespace

PerimetryField PerimetryField::Load(const std::string& file_name) {
    std::ifstream file(file_name);
    if (!file) throw Failure("Could not open the field file " + file_name);
    std::vector<Point> points;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        Point point;
        if (ParseRow(line, &point)) {
            points.push_back(point);
        } else if (number != 1) {
            throw Failure(file_name + " line " + std::to_string(number) + ": expected x degrees, y degrees, dB");
        }
    }
    if (points.empty()) throw Failure(file_name + " holds no tested point");
    return PerimetryField(std::move(points));
}

PerimetryField::PerimetryField(std::vector<Point> points) : points_(std::move(points)) {
    for (const Point& point : points_) outermost_ = std::max(outermost_, std::hypot(point.x, point.y));
}

double PerimetryField::Sensitivity(double x, double y) const {
    const double eccentricity = std::hypot(x, y);
    if (eccentricity > outermost_) {
        x *= outermost_ / eccentricity;
        y *= outermost_ / eccentricity;
    }
    double weighted = 0;
    double weights = 0;
    for (const Point& point : points_) {
        const double squared = (point.x - x) * (point.x - x) + (point.y - y) * (point.y - y);
        if (squared < 1e-12) return point.db;
        weighted += point.db / squared;
        weights += 1 / squared;
    }
    return weighted / weights;
}

unsigned char MapValueOfDecibels(double db, double blind, double normal) {
    if (db <= blind) return 0;
    if (db >= normal) return 255;
    return static_cast<unsigned char>(std::lround(255.0 * (db - blind) / (normal - blind)));
}

}  // namespace lumora
