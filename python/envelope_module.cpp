// The Python module hidden_lines._envelope: the envelope API of hidden_lines/envelope.h over
// numpy arrays. Envelopes come back as structured arrays of the pieces, field for field.
#include "hidden_lines/envelope.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;
using hidden_lines::Piece;

namespace {

// The values as a numpy array, which must be one-dimensional.
py::array one_dimensional(const py::handle &values, const char *name) {
    const py::array source = py::module_::import("numpy").attr("asarray")(values);
    if (source.ndim() != 1) {
        throw py::value_error(std::string(name) + " must be one-dimensional, not of " +
                              std::to_string(source.ndim()) + " dimensions");
    }
    return source;
}

// Copies the values into the array of doubles of their size, converted as numpy converts
// between kinds of numbers; TypeError for what is no number.
void convert_into(const py::array_t<double> &target, const py::array &source) {
    py::module_::import("numpy").attr("copyto")(target, source, py::arg("casting") = "same_kind");
}

// The values of a one-dimensional array or sequence of numbers as doubles: the one copy of the
// input, made by numpy straight into the vector, whatever the source's type and strides.
std::vector<double> to_doubles(const py::handle &values, const char *name) {
    const py::array source = one_dimensional(values, name);
    std::vector<double> doubles(static_cast<std::size_t>(source.shape(0)));
    if (!doubles.empty()) {
        const py::capsule borrowed(doubles.data(), [](void *) {});
        convert_into(py::array_t<double>(source.shape(0), doubles.data(), borrowed), source);
    }
    return doubles;
}

// The values as a one-dimensional array of doubles: the array itself when it is one already,
// read where it lies, else one converted copy.
py::array_t<double> doubles_in_place(const py::handle &values, const char *name) {
    const py::array source = one_dimensional(values, name);
    if (source.dtype().equal(py::dtype::of<double>()) && (source.flags() & py::array::c_style)) {
        return py::reinterpret_borrow<py::array_t<double>>(source);
    }
    const py::array_t<double> converted(source.shape(0));
    convert_into(converted, source);
    return converted;
}

// Hands the pieces to numpy without copying them: the array owns the vector.
py::array_t<Piece> to_array(std::vector<Piece> pieces) {
    auto owned = std::make_unique<std::vector<Piece>>(std::move(pieces));
    const py::capsule owner(owned.get(),
                            [](void *held) { delete static_cast<std::vector<Piece> *>(held); });
    std::vector<Piece> &held = *owned.release();
    return py::array_t<Piece>(static_cast<py::ssize_t>(held.size()), held.data(), owner);
}

using Solve = std::vector<Piece> (*)(const double *, const double *, std::size_t, unsigned);

// Solves where numpy holds the lines when they are arrays of doubles, else on one converted copy
// of each; without the GIL, so that threads solve side by side.
py::array_t<Piece> envelope_of(const char *name, Solve solve, const py::handle &slopes,
                               const py::handle &intercepts, unsigned threads) {
    const py::array_t<double> slope_values = doubles_in_place(slopes, "slopes");
    const py::array_t<double> intercept_values = doubles_in_place(intercepts, "intercepts");
    const auto count = static_cast<std::size_t>(slope_values.size());
    const auto intercept_count = static_cast<std::size_t>(intercept_values.size());
    if (count != intercept_count) {
        const bool fewer_slopes = count < intercept_count;
        throw py::value_error(std::string(name) + ": " + std::to_string(count) + " slopes but " +
                              std::to_string(intercept_count) + " intercepts: the line at index " +
                              std::to_string(fewer_slopes ? count : intercept_count) + " has no " +
                              (fewer_slopes ? "slope" : "intercept"));
    }
    std::vector<Piece> pieces;
    {
        const py::gil_scoped_release unlocked;
        pieces = solve(slope_values.data(), intercept_values.data(), count, threads);
    }
    return to_array(std::move(pieces));
}

// The pieces of an envelope that this module gave, where numpy holds them: a one-dimensional,
// contiguous array of piece_dtype. Anything else is refused, with TypeError for another type or
// kind of element and ValueError for another shape.
py::array pieces_of(const py::handle &envelope) {
    if (!py::isinstance<py::array>(envelope)) {
        throw py::type_error("envelope must be an array of piece_dtype, not " +
                             std::string(py::str(envelope.get_type().attr("__name__"))));
    }
    const auto pieces = py::reinterpret_borrow<py::array>(envelope);
    if (!pieces.dtype().is(py::dtype::of<Piece>()) &&
        !pieces.dtype().equal(py::dtype::of<Piece>())) {
        throw py::type_error("envelope must be an array of piece_dtype, not of " +
                             std::string(py::str(pieces.dtype())));
    }
    if (pieces.ndim() != 1 || !(pieces.flags() & py::array::c_style)) {
        throw py::value_error("envelope must be a one-dimensional contiguous array of pieces");
    }
    return pieces;
}

const Piece *data_of(const py::array &pieces) {
    return static_cast<const Piece *>(pieces.data());
}

// The piece of an envelope that holds x, as hidden_lines::piece_at finds it where the array
// lies; None for an empty envelope.
py::object piece_at(const py::handle &envelope, double x) {
    const py::array pieces = pieces_of(envelope);
    const auto count = static_cast<std::size_t>(pieces.shape(0));
    const Piece *holder = hidden_lines::piece_at(data_of(pieces), count, x);
    if (holder == nullptr) {
        return py::none();
    }
    return pieces[py::int_(holder - data_of(pieces))];
}

// For every x the index of the line of the piece that holds it and its value there, as two
// arrays, computed without the GIL.
py::tuple evaluate(const py::handle &envelope, const py::handle &xs, unsigned threads) {
    const py::array pieces = pieces_of(envelope);
    const py::array_t<double> values = doubles_in_place(xs, "xs");
    const auto size = static_cast<std::size_t>(values.size());
    py::array_t<std::size_t> index(values.size());
    py::array_t<double> y(values.size());
    {
        const py::gil_scoped_release unlocked;
        hidden_lines::evaluate(data_of(pieces), static_cast<std::size_t>(pieces.shape(0)),
                               values.data(), size, index.mutable_data(), y.mutable_data(),
                               threads);
    }
    return py::make_tuple(index, y);
}

using hidden_lines::DynamicEnvelope;

DynamicEnvelope::Side side_of(const std::string &side) {
    if (side == "upper") {
        return DynamicEnvelope::Side::upper;
    }
    if (side == "lower") {
        return DynamicEnvelope::Side::lower;
    }
    throw py::value_error("side must be 'upper' or 'lower', not '" + side + "'");
}

// Inserts all lines, or none when a value is not finite: the error names its index.
py::array_t<std::size_t> insert_many(DynamicEnvelope &envelope, const py::handle &slopes,
                                     const py::handle &intercepts) {
    const std::vector<double> m = to_doubles(slopes, "slopes");
    const std::vector<double> b = to_doubles(intercepts, "intercepts");
    if (m.size() != b.size()) {
        throw py::value_error("insert_many: " + std::to_string(m.size()) + " slopes but " +
                              std::to_string(b.size()) + " intercepts");
    }
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (!std::isfinite(m[i]) || !std::isfinite(b[i])) {
            const bool slope = !std::isfinite(m[i]);
            throw py::value_error("insert_many: the " + std::string(slope ? "slope" : "intercept") +
                                  " at index " + std::to_string(i) + " is " +
                                  std::string(py::str(py::float_(slope ? m[i] : b[i]))));
        }
    }
    py::array_t<std::size_t> ids(static_cast<py::ssize_t>(m.size()));
    std::size_t *out = ids.mutable_data();
    for (std::size_t i = 0; i < m.size(); ++i) {
        out[i] = envelope.insert(m[i], b[i]);
    }
    return ids;
}

// The line and its value at every x, as at() gives them. The GIL stays held, here and in every
// call of a DynamicEnvelope, since another thread's insert or erase must not run meanwhile.
py::tuple at_many(const DynamicEnvelope &envelope, const py::handle &xs) {
    const py::array_t<double> values = doubles_in_place(xs, "xs");
    const double *x = values.data();
    const auto size = static_cast<std::size_t>(values.size());
    py::array_t<std::size_t> ids(values.size());
    py::array_t<double> y(values.size());
    std::size_t *id_out = ids.mutable_data();
    double *y_out = y.mutable_data();
    for (std::size_t i = 0; i < size; ++i) {
        if (std::isnan(x[i])) {
            throw std::invalid_argument("at_many: xs[" + std::to_string(i) + "] is NaN");
        }
        const DynamicEnvelope::Value value = envelope.at(x[i]);
        id_out[i] = value.id;
        y_out[i] = value.y;
    }
    return py::make_tuple(ids, y);
}

} // namespace

PYBIND11_MODULE(_envelope, module) {
    PYBIND11_NUMPY_DTYPE(Piece, index, slope, intercept, from, to);
    module.doc() = "The upper and lower envelopes of straight lines y = slope * x + intercept.";
    module.attr("piece_dtype") = py::dtype::of<Piece>();
    module.def(
        "upper_envelope",
        [](const py::handle &slopes, const py::handle &intercepts, unsigned threads) {
            return envelope_of("upper_envelope", hidden_lines::upper_envelope, slopes, intercepts,
                               threads);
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
            return envelope_of("lower_envelope", hidden_lines::lower_envelope, slopes, intercepts,
                               threads);
        },
        py::arg("slopes"), py::arg("intercepts"), py::kw_only(), py::arg("threads") = 0,
        "The same as upper_envelope for the lowest line.");
    module.def("piece_at", &piece_at, py::arg("envelope"), py::arg("x"),
               "The piece of an envelope that holds x (at a breakpoint, the piece to its right);\n"
               "None for an empty envelope. Raises ValueError for a NaN x, TypeError or\n"
               "ValueError for an envelope that is no array of pieces of this module.");
    module.def("evaluate", &evaluate, py::arg("envelope"), py::arg("xs"), py::arg("threads") = 0,
               "The envelope at every x of xs, in any order: a tuple (index, y) of arrays, index\n"
               "the line of the piece that holds x (as piece_at finds it) and y its value\n"
               "slope * x + intercept rounded once (at -inf and inf the outer lines' limits).\n"
               "A large batch runs on `threads` threads, 0 for one per core. Raises ValueError\n"
               "for a NaN x or an empty envelope.");
    py::class_<DynamicEnvelope>(module, "DynamicEnvelope",
                                "The upper or lower envelope of lines that come and go, exact.\n"
                                "Each line inserted gets an id, the number of lines inserted\n"
                                "before it; pieces() are those upper_envelope (lower_envelope)\n"
                                "gives for the lines held listed by id, with index the id.")
        .def(py::init([](const std::string &side) { return DynamicEnvelope(side_of(side)); }),
             py::arg("side") = "upper", "An empty envelope, side 'upper' or 'lower'.")
        .def("insert", &DynamicEnvelope::insert, py::arg("slope"), py::arg("intercept"),
             "Adds the line y = slope * x + intercept and returns its id.")
        .def("insert_many", &insert_many, py::arg("slopes"), py::arg("intercepts"),
             "Adds the lines y = slopes[i] * x + intercepts[i] and returns their ids, or none\n"
             "of them when a value is not finite.")
        .def("erase", &DynamicEnvelope::erase, py::arg("id"), "Takes the line of that id away.")
        .def(
            "at",
            [](const DynamicEnvelope &envelope, double x) {
                const DynamicEnvelope::Value value = envelope.at(x);
                return py::make_tuple(value.id, value.y);
            },
            py::arg("x"),
            "The id of the line of the piece that holds x and its value there, as a tuple.")
        .def("at_many", &at_many, py::arg("xs"),
             "The same for every x of xs: a tuple (ids, y) of arrays.")
        .def(
            "pieces", [](const DynamicEnvelope &envelope) { return to_array(envelope.pieces()); },
            "The pieces of the envelope as an array of piece_dtype, by increasing x.")
        .def("__len__", &DynamicEnvelope::size, "The number of lines held.");
}
