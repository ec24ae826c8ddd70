// The compiled part of the Python package `lumora`: the engine, the movie readers and the parameter
// file, over numpy arrays. The package's Python files check the arguments that choose the path and
// give the friendly interface; these functions check each array's dtype, shape and layout, which
// their memory safety rests on, and theirs are the messages a caller sees for them.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/failure.h"
#include "colour/colour_converter.h"
#include "parameters/parameters.h"
#include "platform/worker_threads.h"
#include "python/src/copy_rows.h"
#include "python/src/python_foveator.h"
#include "python/src/python_movie.h"

namespace py = pybind11;

namespace lumora {
namespace {

// What an argument must be, for the message when it is not.
struct Shape {
    // Used as the start of every message about this argument, so it is written as the caller would
    // read it, such as "the frame" or "out's U plane".
    const char* name;
    py::ssize_t rows;
    py::ssize_t columns;
    int channels;  // 0: a 2-D plane; 3: rows x columns x 3
};

// Formats the wanted shape as Python prints a tuple: rows 1080, columns 1920 and channels 3 give
// "(1080, 1920, 3)", while channels 0 gives "(1080, 1920)".
std::string ShapeText(const Shape& shape) {
    std::string text = "(" + std::to_string(shape.rows) + ", " + std::to_string(shape.columns);
    if (shape.channels > 0) text += ", " + std::to_string(shape.channels);
    return text + ")";
}

// Checks the array's dtype, shape and layout (the pixels of a row side by side, rows in order) and
// gives its rows. Wrong dtype: TypeError; wrong shape or layout: ValueError.
void CheckArray(const py::array& array, const Shape& shape, bool writeable) {
    // The dtype must be exactly uint8; nothing is converted, so an int16 or float array fails here
    // rather than being copied.
    if (!array.dtype().is(py::dtype::of<std::uint8_t>())) {
        throw py::type_error(std::string(shape.name) + " must be a uint8 array, not " +
                             std::string(py::str(array.dtype())));
    }
    const int ndim = shape.channels > 0 ? 3 : 2;
    // The && order matters: shape(0) and shape(1) are read only once the axis count is right, so
    // an array with too few axes never has a missing axis read.
    bool fits = array.ndim() == ndim && array.shape(0) == shape.rows && array.shape(1) == shape.columns;
    // The channel axis is tested only for a three-axis array, the one case where it exists.
    if (fits && ndim == 3) fits = array.shape(2) == shape.channels;
    if (!fits) {
        // Rebuilds the given shape as a tuple for the message, e.g. "(1080, 1920, 4)" against a
        // wanted "(1080, 1920, 3)".
        std::string given = "(";
        for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
            if (axis > 0) given += ", ";
            given += std::to_string(array.shape(axis));
        }
        if (array.ndim() == 1) given += ",";  // as Python writes a tuple of one
        throw py::value_error(std::string(shape.name) + " must have the shape " + ShapeText(shape) + ", not " + given +
                              ")");
    }
    // Bytes per pixel: 3 for RGB, 1 for a plane; the shortest row stride allowed is columns times
    // this.
    const py::ssize_t pixel = shape.channels > 0 ? shape.channels : 1;
    // Pixels must sit side by side within a row: for RGB the channel stride is 1 and the pixel
    // stride 3, and for a plane the column stride is 1.
    bool packed_row = shape.channels > 0 ? array.strides(2) == 1 && array.strides(1) == 3 : array.strides(1) == 1;
    // A row of one pixel has no column step to check, so numpy's stride for that axis is ignored;
    // RGB still needs its three channels adjacent.
    if (shape.columns <= 1 && (shape.channels == 0 || array.strides(2) == 1)) packed_row = true;
    // Rows may have gaps, as in a slice of a wider image, but must not overlap or run backwards; a
    // negative or too-short row stride fails. With one row the row stride is never used.
    if (!packed_row || (shape.rows > 1 && array.strides(0) < shape.columns * pixel)) {
        throw py::value_error(std::string(shape.name) +
                              " must hold each row's pixels side by side (a C-contiguous array or rows of one)");
    }
    // Only output arrays are tested; the check runs before mutable_data is asked for, so the
    // caller gets this message.
    if (writeable && !array.writeable()) throw py::value_error(std::string(shape.name) + " is read-only");
}

// The bytes from one row to the next; a single row's own length, whatever stride numpy gives it.
py::ssize_t RowStride(const py::array& array, const Shape& shape) {
    // With one row numpy may report any row stride, so the packed length stands in; a packed
    // destination then lets CopyRows make a single copy.
    return shape.rows > 1 ? array.strides(0) : shape.columns * std::max(shape.channels, 1);
}

PlaneView In(const py::array& array, const Shape& shape) {
    CheckArray(array, shape, false);
    return {static_cast<const std::uint8_t*>(array.data()), RowStride(array, shape)};
}

OutPlaneView Out(py::array& array, const Shape& shape) {
    CheckArray(array, shape, true);
    return {static_cast<std::uint8_t*>(array.mutable_data()), RowStride(array, shape)};
}

// NaN and infinities are rejected first, because any comparison with NaN is false and would let it
// through the range test.
int Coordinate(double value, const char* name) {
    if (!std::isfinite(value)) throw py::value_error(std::string("the gaze's ") + name + " must be a finite number");
    // The bounds are exclusive, so truncation always lands in int range: -2147483648.9 gives
    // -2147483648, and 2147483647.9 gives 2147483647.
    if (value <= -2147483649.0 || value >= 2147483648.0) {
        throw py::value_error(std::string("the gaze's ") + name + " is beyond the 32-bit range");
    }
    return static_cast<int>(value);  // toward zero, as int() in Python
}

// A plane of the movie's (rows side by side) into the caller's array.
void CopyPlane(const std::uint8_t* from, const OutPlaneView& to, py::ssize_t rows, py::ssize_t columns) {
    // The movie's planes are packed, so the source stride is the column count; when the caller's
    // array is packed as well, CopyRows does one memcpy.
    CopyRows(from, columns, to.pixels, to.stride, static_cast<std::size_t>(columns), static_cast<std::size_t>(rows));
}

// An RGB frame (channels 3) or a grey one (channels 0) through the Foveator's matching step.
template <int channels, void (PythonFoveator::*foveate)(const PlaneView&, int, int, const OutPlaneView&)>
void FoveateFrame(PythonFoveator& self, const py::array& frame, double x, double y, py::array& out) {
    // Every array and coordinate is checked while the GIL is held, since the checks read Python
    // objects and throw Python exceptions.
    const py::ssize_t rows = self.height();
    const py::ssize_t columns = self.width();
    const PlaneView in = In(frame, {"the frame", rows, columns, channels});
    const OutPlaneView to = Out(out, {"out", rows, columns, channels});
    const int gaze_x = Coordinate(x, "x");
    const int gaze_y = Coordinate(y, "y");
    // The GIL is released only for the engine call itself, letting other Python threads run while
    // the frame is worked on.
    py::gil_scoped_release release;
    (self.*foveate)(in, gaze_x, gaze_y, to);
}

std::map<std::string, SettingValue> Settings(const py::dict& settings) {
    std::map<std::string, SettingValue> result;
    for (const auto& [key, value] : settings) {
        const std::string name = py::cast<std::string>(key);
        // Python's bool is a subclass of int, so True and False are stored as the integers 1 and
        // 0.
        if (py::isinstance<py::bool_>(value) || py::isinstance<py::int_>(value)) {
            result[name] = py::cast<std::int64_t>(value);
        } else if (py::isinstance<py::float_>(value)) {
            result[name] = py::cast<double>(value);
        } else {
            // Anything else is refused with its type's name, e.g. "'x' must be a number, not str".
            throw py::type_error("'" + name + "' must be a number, not " +
                                 std::string(py::str(value.get_type().attr("__name__"))));
        }
    }
    return result;
}

std::unique_ptr<PythonFoveator> MakeFoveator(const py::object& map, int width, int height, const py::dict& settings,
                                             const std::optional<std::string>& parameter_file, int threads,
                                             int movie_frames) {
    // The dictionary's settings are applied over those the parameter file gives, or over the
    // defaults when no file is named, so the dictionary wins.
    Parameters parameters = parameter_file ? LoadParametersWithoutDialogs(*parameter_file) : Parameters{};
    ApplyEngineSettings(parameters, Settings(settings));
    if (threads < 1 || threads > kMaxWorkerThreads) {
        throw py::value_error("threads must be 1 to " + std::to_string(kMaxWorkerThreads));
    }
    if (width <= 0 || height <= 0) throw py::value_error("width and height must be positive");
    // A string map names a file, which the constructor reads with the GIL released; the name is
    // copied into a std::string first, so no Python object is touched meanwhile.
    if (py::isinstance<py::str>(map)) {
        const std::string file = py::cast<std::string>(map);
        py::gil_scoped_release release;
        return std::make_unique<PythonFoveator>(file, std::nullopt, width, height, parameters, threads, movie_frames);
    }
    if (!py::isinstance<py::array>(map)) throw py::type_error("the map must be a file name or a 2-D uint8 array");
    // Borrows the same object as an array after the isinstance test, without converting it or
    // copying its data.
    const py::array pixels = py::reinterpret_borrow<py::array>(map);
    if (!pixels.dtype().is(py::dtype::of<std::uint8_t>())) {
        throw py::type_error("the map must be a uint8 array, not " + std::string(py::str(pixels.dtype())));
    }
    if (pixels.ndim() != 2) throw py::value_error("the map must be a 2-D array, not " + std::to_string(pixels.ndim()) + "-D");
    // An empty map is refused here with its own message, before any layout check.
    if (pixels.shape(0) == 0 || pixels.shape(1) == 0) throw py::value_error("the map holds no pixels");
    // The expected shape is taken from the array itself, so CheckArray tests only its layout.
    const Shape shape{"the map", pixels.shape(0), pixels.shape(1), 0};
    const PlaneView view = In(pixels, shape);
    const MapPixels map_pixels{view.pixels, static_cast<int>(shape.columns), static_cast<int>(shape.rows), view.stride};
    py::gil_scoped_release release;
    return std::make_unique<PythonFoveator>(std::string(), map_pixels, width, height, parameters, threads,
                                            movie_frames);
}

// Works on a copy because MakeKeywordTable takes a non-const Parameters; the table's field
// pointers point into that copy, which lives through the loop.
py::dict EngineSettingsOf(const Parameters& parameters) {
    Parameters copy = parameters;
    const auto table = MakeKeywordTable(copy);
    py::dict result;
    for (const char* keyword : kFoveatorKeywords) {
        const KeywordEntry& entry = table[static_cast<std::size_t>(FindKeyword(keyword, table))];
        // Integer entries are read as 32-bit ints and every other entry as a double, giving Python
        // int and float values.
        if (entry.type == ValueType::Integer) {
            result[keyword] = *static_cast<const std::int32_t*>(entry.field);
        } else {
            result[keyword] = *static_cast<const double*>(entry.field);
        }
    }
    return result;
}

}  // namespace
}  // namespace lumora

PYBIND11_MODULE(_lumora, module) {
    using namespace lumora;
    module.doc() = "lumora's engine, movie readers and parameter file (the compiled part of the package)";
    // Turns a lumora::Failure into RuntimeError with its message; anything else rethrown here
    // leaves the try and is left to pybind11's other translators, such as those for the TypeError
    // and ValueError thrown above.
    py::register_exception_translator([](std::exception_ptr pointer) {
        try {
            if (pointer) std::rethrow_exception(pointer);
        } catch (const Failure& failure) {
            PyErr_SetString(PyExc_RuntimeError, failure.what());
        }
    });

    // Keyword names in kFoveatorKeywords order, the same keys the settings dictionaries carry.
    module.attr("ENGINE_KEYWORDS") = [] {
        py::list names;
        for (const char* keyword : kFoveatorKeywords) names.append(keyword);
        return py::tuple(names);
    }();
    module.attr("MAX_THREADS") = kMaxWorkerThreads;
    module.def("default_threads", &DefaultWorkerThreadCount);

    module.def(
        "default_settings", [] { return EngineSettingsOf(Parameters{}); },
        "The engine settings a parameter file without them gives.");
    module.def(
        "read_parameters",
        [](const std::string& file) {
            const Parameters parameters = LoadParametersWithoutDialogs(file);
            py::dict result = EngineSettingsOf(parameters);
            // The file names are put beside the engine settings in one dictionary.
            result["input_filename"] = parameters.input_filename;
            result["resmap_filename"] = parameters.resmap_filename;
            result["fixation_src_filename"] = parameters.fixation_src_filename;
            return result;
        },
        py::arg("file"), "The engine settings and file names of a parameter file, read as lumora-foveate reads it.");
    module.def(
        "movie_shape",
        [](const std::string& file) {
            MovieShape shape;
            {
                // The file is read without the GIL; the dictionary is built only once it is held
                // again.
                py::gil_scoped_release release;
                shape = ShapeOfMovie(file);
            }
            py::dict result;
            result["width"] = shape.width;
            result["height"] = shape.height;
            result["grey"] = shape.grey;
            result["frames"] = shape.frames;
            result["frame_rate"] = shape.frame_rate;
            return result;
        },
        py::arg("file"));

    py::class_<PythonFoveator>(module, "_Foveator")
        .def(py::init(&MakeFoveator), py::arg("map"), py::arg("width"), py::arg("height"), py::arg("settings"),
             py::arg("parameter_file"), py::arg("threads"), py::arg("movie_frames"))
        .def_property_readonly("width", &PythonFoveator::width)
        .def_property_readonly("height", &PythonFoveator::height)
        .def_property_readonly("threads", &PythonFoveator::threads)
        .def_property_readonly("settings", [](const PythonFoveator& self) { return EngineSettingsOf(self.parameters()); })
        .def_property_readonly("total_bytes", &PythonFoveator::total_bytes)
        .def_property_readonly("frames", &PythonFoveator::frames)
        .def("foveate_rgb", &FoveateFrame<3, &PythonFoveator::FoveateRgb>)
        .def("foveate_grey", &FoveateFrame<0, &PythonFoveator::FoveateGrey>)
        .def("foveate_yuv", [](PythonFoveator& self, const py::array& y, const py::array& u, const py::array& v,
                               double x, double gaze_y, py::array& out_y, py::array& out_u, py::array& out_v) {
            const py::ssize_t rows = self.height();
            const py::ssize_t columns = self.width();
            const PlaneView in_y = In(y, {"the Y plane", rows, columns, 0});
            // The chroma planes are half size in both directions, rounding down: a 1081 x 1921
            // frame needs 540 x 960 U and V planes.
            const PlaneView in_u = In(u, {"the U plane", rows / 2, columns / 2, 0});
            const PlaneView in_v = In(v, {"the V plane", rows / 2, columns / 2, 0});
            const OutPlaneView to_y = Out(out_y, {"out's Y plane", rows, columns, 0});
            const OutPlaneView to_u = Out(out_u, {"out's U plane", rows / 2, columns / 2, 0});
            const OutPlaneView to_v = Out(out_v, {"out's V plane", rows / 2, columns / 2, 0});
            // All six planes are checked before any coordinate, and the GIL is released only after
            // every check has passed.
            const int at_x = Coordinate(x, "x");
            const int at_y = Coordinate(gaze_y, "y");
            py::gil_scoped_release release;
            self.FoveateYuv(in_y, in_u, in_v, at_x, at_y, to_y, to_u, to_v);
        });

    py::class_<MovieFrames>(module, "_MovieFrames")
        .def(py::init([](const std::string& file) {
                 // The movie file is opened with the GIL released.
                 py::gil_scoped_release release;
                 return std::make_unique<MovieFrames>(file);
             }),
             py::arg("file"))
        .def_property_readonly("width", &MovieFrames::width)
        .def_property_readonly("height", &MovieFrames::height)
        .def_property_readonly("grey", &MovieFrames::grey)
        .def_property_readonly("frames", &MovieFrames::frames)
        .def_property_readonly("frame_rate", &MovieFrames::frame_rate)
        .def("next", [](MovieFrames& self) {
            py::gil_scoped_release release;
            return self.Next();
        })
        // The Y plane, and the U and V planes of a colour movie when given (the grey form leaves them out).
        .def(
            "planes",
            [](MovieFrames& self, py::array& y, std::optional<py::array> u, std::optional<py::array> v) {
                const py::ssize_t rows = self.height();
                const py::ssize_t columns = self.width();
                // Y is checked and copied before U and V are checked, so a wrong U or V array
                // fails with Y already written.
                CopyPlane(self.y(), Out(y, {"the Y plane", rows, columns, 0}), rows, columns);
                // A grey movie has no chroma, so any U and V arrays given are left untouched; for
                // a colour movie only the planes given are copied.
                if (self.grey()) return;
                if (u) CopyPlane(self.u(), Out(*u, {"the U plane", rows / 2, columns / 2, 0}), rows / 2, columns / 2);
                if (v) CopyPlane(self.v(), Out(*v, {"the V plane", rows / 2, columns / 2, 0}), rows / 2, columns / 2);
            },
            py::arg("y"), py::arg("u") = py::none(), py::arg("v") = py::none())
        .def("rgb", [](MovieFrames& self, py::array& out) {
            // The output array is checked while the GIL is held; the conversion runs without it.
            const OutPlaneView to = Out(out, {"out", self.height(), self.width(), 3});
            py::gil_scoped_release release;
            // A grey movie passes no U and V planes to the converter.
            ColourConverter(to.pixels, self.width(), self.height(), static_cast<int>(to.stride), self.y(),
                            self.grey() ? nullptr : self.u(), self.grey() ? nullptr : self.v(), 3,
                            self.grey() ? 1 : 0);
        });
}
