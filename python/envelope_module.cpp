// The Python module hidden_lines._envelope: the envelope API of hidden_lines/envelope.h over
// numpy arrays. Envelopes come back as structured arrays of the pieces, field for field.
#include "hidden_lines/envelope.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

namespace py = pybind11;
using hidden_lines::Piece;

namespace {

// The values of a one-dimensional array or sequence of numbers as doubles: the one copy of the
// input, made by numpy straight into the vector, whatever the source's type and strides.
std::vector<double> to_doubles(const py::handle &values, const char *name) {
    const py::module_ numpy = py::module_::import("numpy");
    const py::array source = numpy.attr("asarray")(values);
    if (source.ndim() != 1) {
        throw py::value_error(std::string(name) + " must be one-dimensional, not of " +
                              std::to_string(source.ndim()) + " dimensions");
    }
    std::vector<double> doubles(static_cast<std::size_t>(source.shape(0)));
    if (doubles.empty()) {
        return doubles;
    }
    const py::capsule borrowed(doubles.data(), [](void *) {});
    const py::array_t<double> target(source.shape(0), doubles.data(), borrowed);
    numpy.attr("copyto")(target, source, py::arg("casting") = "same_kind");
    return doubles;
}

// Hands the pieces to numpy without copying them: the array owns the vector.
py::array_t<Piece> to_array(std::vector<Piece> pieces) {
    auto owned = std::make_unique<std::vector<Piece>>(std::move(pieces));
    const py::capsule owner(owned.get(),
                            [](void *held) { delete static_cast<std::vector<Piece> *>(held); });
    std::vector<Piece> &held = *owned.release();
    return py::array_t<Piece>(static_cast<py::ssize_t>(held.size()), held.data(), owner);
}

using Solve = std::vector<Piece> (*)(const std::vector<double> &, const std::vector<double> &,
                                     unsigned);

// Converts both inputs, then solves without holding the GIL, so threads solve side by side.
py::array_t<Piece> envelope_of(Solve solve, const py::handle &slopes, const py::handle &intercepts,
                               unsigned threads) {
    const std::vector<double> slope_values = to_doubles(slopes, "slopes");
    const std::vector<double> intercept_values = to_doubles(intercepts, "intercepts");
    std::vector<Piece> pieces;
    {
        const py::gil_scoped_release unlocked;
        pieces = solve(slope_values, intercept_values, threads);
    }
    return to_array(std::move(pieces));
}

// The piece of an envelope that holds x, as hidden_lines::piece_at finds it in a copy of the
// pieces; None for an empty envelope.
py::object piece_at(const py::array_t<Piece, py::array::c_style> &envelope, double x) {
    const std::vector<Piece> pieces(envelope.data(), envelope.data() + envelope.size());
    const Piece *holder = hidden_lines::piece_at(pieces, x);
    if (holder == nullptr) {
        return py::none();
    }
    return envelope[py::int_(holder - pieces.data())];
}

} // namespace

PYBIND11_MODULE(_envelope, module) {
    PYBIND11_NUMPY_DTYPE(Piece, index, slope, intercept, from, to);
    module.doc() = "The upper and lower envelopes of straight lines y = slope * x + intercept.";
    module.attr("piece_dtype") = py::dtype::of<Piece>();
    module.def(
        "upper_envelope",
        [](const py::handle &slopes, const py::handle &intercepts, unsigned threads) {
            return envelope_of(hidden_lines::upper_envelope, slopes, intercepts, threads);
        },
        py::arg("slopes"), py::arg("intercepts"), py::kw_only(), py::arg("threads") = 0,
        "The upper envelope of the lines y = slopes[i] * x + intercepts[i], given in any order:\n"
        "its pieces of positive length by increasing x, as a structured array with the fields\n"
        "index (the line's position in the input), slope, intercept, from and to (-inf and inf\n"
        "at the outer ends). Of lines with one slope the highest counts, the first of equal\n"
        "ones. Solves on up to `threads` threads, one per core for 0. Raises ValueError for\n"
        "inputs of different lengths and for values that are not finite.");
    module.def(
        "lower_envelope",
        [](const py::handle &slopes, const py::handle &intercepts, unsigned threads) {
            return envelope_of(hidden_lines::lower_envelope, slopes, intercepts, threads);
        },
        py::arg("slopes"), py::arg("intercepts"), py::kw_only(), py::arg("threads") = 0,
        "The same as upper_envelope for the lowest line.");
    module.def("piece_at", &piece_at, py::arg("envelope"), py::arg("x"),
               "The piece of an envelope that holds x (at a breakpoint, the piece to its right);\n"
               "None for an empty envelope. Raises ValueError for a NaN x.");
}
