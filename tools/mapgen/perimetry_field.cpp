#include "tools/mapgen/perimetry_field.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/failure.h"
#include "platform/regular_file.h"

namespace lumora {
namespace {

// A tested point lies within the field of one eye (90 degrees from fixation at most), and a
// threshold within what perimeters report (about -30 to 50 dB) with room on either side.
constexpr double kFarthestDegrees = 90.0;
constexpr double kLowestDecibels = -50.0;
constexpr double kHighestDecibels = 60.0;

// The spline is solved in about n^3 steps and every map pixel costs n: a few hundred points (the
// densest grids tested have under 200) keep a map to seconds, thousands would take minutes.
constexpr std::size_t kMostPoints = 400;

const char* const kByteOrderMark = "\xEF\xBB\xBF";

// Whether a point can be a tested place of the field: the reason when it cannot, else null.
const char* OutOfRange(const PerimetryField::Point& point) {
    if (std::hypot(point.x, point.y) > kFarthestDegrees) return "the point lies more than 90 degrees from fixation";
    if (point.db < kLowestDecibels || point.db > kHighestDecibels) return "the threshold lies outside -50 to 60 dB";
    return nullptr;
}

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

PerimetryField PerimetryField::Load(const std::string& file_name) { return PerimetryField(LoadPoints(file_name)); }

std::vector<PerimetryField::Point> PerimetryField::LoadPoints(const std::string& file_name) {
    RegularTextFile file(file_name);
    if (!file.is_open()) throw Failure("Could not open the field file " + file_name);
    std::vector<Point> points;
    std::string line;
    int number = 0;
    bool header_allowed = true;
    while (file.ReadLine(line)) {
        ++number;
        // A byte order mark, as spreadsheets save UTF-8, is no part of the first row.
        if (number == 1 && line.starts_with(kByteOrderMark)) line.erase(0, std::strlen(kByteOrderMark));
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        Point point;
        const bool is_row = ParseRow(line, &point);
        if (is_row) {
            const std::string where = file_name + " line " + std::to_string(number) + ": ";
            if (const char* reason = OutOfRange(point)) throw Failure(where + reason);
            if (points.size() == kMostPoints) {
                throw Failure(where + "more than " + std::to_string(kMostPoints) +
                              " tested points; a field holds at most that many");
            }
            points.push_back(point);
        }
        if (!is_row && !header_allowed) {
            throw Failure(file_name + " line " + std::to_string(number) + ": expected x degrees, y degrees, dB");
        }
        header_allowed = false;
    }
    if (points.empty()) throw Failure(file_name + " holds no tested point");
    return points;
}

PerimetryField::PerimetryField(std::vector<Point> points) : points_(std::move(points)) {
    if (points_.size() > kMostPoints) {
        throw Failure("the field has " + std::to_string(points_.size()) + " tested points; it holds at most " +
                      std::to_string(kMostPoints));
    }
    for (const Point& point : points_) {
        if (const char* reason = OutOfRange(point)) throw Failure(reason);
    }
    for (const Point& point : points_) outermost_ = std::max(outermost_, std::hypot(point.x, point.y));
    // The spline's weights w and affine part a solve [K P; P' 0] [w; a] = [dB; 0] with
    // K(i, j) = U(|p_i - p_j|) and the rows of P (1, x_i, y_i).
    const std::size_t n = points_.size();
    const std::size_t size = n + 3;
    std::vector<double> matrix(size * (size + 1), 0.0);
    auto at = [&](std::size_t row, std::size_t column) -> double& { return matrix[row * (size + 1) + column]; };
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            at(i, j) = Kernel(std::hypot(points_[i].x - points_[j].x, points_[i].y - points_[j].y));
        }
        const double affine[3] = {1.0, points_[i].x, points_[i].y};
        for (std::size_t k = 0; k < 3; ++k) {
            at(i, n + k) = affine[k];
            at(n + k, i) = affine[k];
        }
        at(i, size) = points_[i].db;
    }
    // Gaussian elimination with partial pivoting; the system is small (a few dozen points).
    for (std::size_t column = 0; column < size; ++column) {
        std::size_t pivot = column;
        for (std::size_t row = column + 1; row < size; ++row) {
            if (std::fabs(at(row, column)) > std::fabs(at(pivot, column))) pivot = row;
        }
        if (std::fabs(at(pivot, column)) < 1e-9) {
            throw Failure("the field needs at least three tested points, not all on one line, and no point twice");
        }
        for (std::size_t k = 0; k <= size; ++k) std::swap(at(column, k), at(pivot, k));
        for (std::size_t row = 0; row < size; ++row) {
            if (row == column) continue;
            const double factor = at(row, column) / at(column, column);
            if (factor == 0) continue;
            for (std::size_t k = column; k <= size; ++k) at(row, k) -= factor * at(column, k);
        }
    }
    weights_.resize(n);
    for (std::size_t i = 0; i < n; ++i) weights_[i] = at(i, size) / at(i, i);
    for (std::size_t k = 0; k < 3; ++k) affine_[k] = at(n + k, size) / at(n + k, n + k);
}

double PerimetryField::Kernel(double r) { return r > 0 ? r * r * std::log(r) : 0.0; }

double PerimetryField::Sensitivity(double x, double y) const {
    const double eccentricity = std::hypot(x, y);
    if (eccentricity > outermost_) {
        x *= outermost_ / eccentricity;
        y *= outermost_ / eccentricity;
    }
    double db = affine_[0] + affine_[1] * x + affine_[2] * y;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        db += weights_[i] * Kernel(std::hypot(points_[i].x - x, points_[i].y - y));
    }
    return db;
}

unsigned char MapValueOfDecibels(double db, double blind, double normal) {
    if (db <= blind) return 0;
    if (db >= normal) return 255;
    return static_cast<unsigned char>(std::lround(255.0 * (db - blind) / (normal - blind)));
}

}  // namespace lumora
