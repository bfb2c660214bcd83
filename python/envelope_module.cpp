// The Python module hidden_lines._envelope: the envelope API of hidden_lines/envelope.h over
// numpy arrays. Envelopes come back as structured arrays of the pieces, field for field.
#include "hidden_lines/envelope.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace py = pybind11;
using hidden_lines::Piece;

// Arguments that the functions check themselves, taken as any object and named in signatures
// as numpy names what they must be: values numpy makes an array of, and an envelope's pieces.
struct ArrayLike {
    static constexpr auto signature = py::detail::const_name("numpy.typing.ArrayLike");
    py::object object;
};
struct PiecesArray {
    static constexpr auto signature = py::detail::const_name("numpy.ndarray");
    py::object object;
};

namespace pybind11::detail {
template <typename Argument> struct any_object_caster {
    PYBIND11_TYPE_CASTER(Argument, Argument::signature);

    bool load(handle source, bool) {
        value.object = reinterpret_borrow<object>(source);
        return true;
    }
};
template <> struct type_caster<ArrayLike> : any_object_caster<ArrayLike> {};
template <> struct type_caster<PiecesArray> : any_object_caster<PiecesArray> {};
} // namespace pybind11::detail

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The element at a flat position of an array, as its user writes it: name[i, j] for its
// position in the array's shape, the name alone for a scalar.
std::string element(const char *name, py::ssize_t flat, const py::array &values) {
    if (values.ndim() == 0) {
        return name;
    }
    std::vector<py::ssize_t> position(static_cast<std::size_t>(values.ndim()));
    for (auto axis = position.size(); axis-- > 0;) {
        const py::ssize_t extent = values.shape(static_cast<py::ssize_t>(axis));
        position[axis] = flat % extent;
        flat /= extent;
    }
    std::string text = std::string(name) + "[";
    for (std::size_t axis = 0; axis < position.size(); ++axis) {
        text += (axis == 0 ? "" : ", ") + std::to_string(position[axis]);
    }
    return text + "]";
}

// Refuses integers that a double does not hold exactly, those above 2^53 in magnitude: the
// first one is named by its position.
template <typename Integer> void refuse_inexact(const py::array &values, const char *name) {
    constexpr Integer largest = Integer{1} << 53;
    const py::array_t<Integer, py::array::c_style | py::array::forcecast> integers(values);
    const Integer *data = integers.data();
    for (py::ssize_t i = 0; i < integers.size(); ++i) {
        if (data[i] > largest || (std::is_signed<Integer>::value && data[i] < -largest)) {
            throw py::value_error(element(name, i, values) + " is " + std::to_string(data[i]) +
                                  ", above 2**53 in magnitude, which a double does not hold " +
                                  "exactly");
        }
    }
}

// The numbers of an argument as numpy makes an array of them, refused unless they are real
// numbers that a double holds: TypeError for a masked array (its mask would be lost), for
// objects, strings, complex numbers and all that is not an array of real numbers; ValueError
// for an integer above 2^53 in magnitude.
py::array reals(const ArrayLike &argument, const char *name) {
    const py::module_ numpy = py::module_::import("numpy");
    if (py::isinstance(argument.object, numpy.attr("ma").attr("MaskedArray"))) {
        throw py::type_error(std::string(name) + " is a masked array, whose mask would be " +
                             "lost: pass its values without the masked ones");
    }
    py::array values;
    try {
        values = numpy.attr("asarray")(argument.object);
    } catch (const py::error_already_set &failure) {
        throw py::type_error(std::string(name) +
                             " must be an array of real numbers: " + failure.what());
    }
    const char kind = values.dtype().kind();
    if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f') {
        throw py::type_error(std::string(name) + " must be an array of real numbers, not of " +
                             std::string(py::str(values.dtype())));
    }
    if (kind == 'i' && values.itemsize() == 8) {
        refuse_inexact<std::int64_t>(values, name);
    }
    if (kind == 'u' && values.itemsize() == 8) {
        refuse_inexact<std::uint64_t>(values, name);
    }
    return values;
}

// The argument as a contiguous array of doubles of its shape, after the checks of reals: the
// array itself when it is one already, read where it lies, else one converted copy.
Doubles doubles(const ArrayLike &argument, const char *name) {
    return Doubles(reals(argument, name));
}

// The same for an argument that must be one-dimensional.
Doubles line_values(const ArrayLike &argument, const char *name) {
    Doubles values = doubles(argument, name);
    if (values.ndim() != 1) {
        throw py::value_error(std::string(name) + " must be one-dimensional, not of " +
                              std::to_string(values.ndim()) + " dimensions");
    }
    return values;
}

// Arrays of the shape of `like`, for answers that go with its values one for one.
template <typename T> py::array_t<T> shaped_like(const py::array &like) {
    return py::array_t<T>(std::vector<py::ssize_t>(like.shape(), like.shape() + like.ndim()));
}

// The answers as given for an x of that shape: the arrays, or their values for a scalar x.
py::tuple answers_for(const py::array &x, const py::array &first, const py::array &second) {
    if (x.ndim() == 0) {
        return py::make_tuple(first[py::tuple()], second[py::tuple()]);
    }
    return py::make_tuple(first, second);
}

// Hands the pieces to numpy without copying them: the array owns the vector.
py::array to_array(std::vector<Piece> pieces) {
    auto owned = std::make_unique<std::vector<Piece>>(std::move(pieces));
    const py::capsule owner(owned.get(),
                            [](void *held) { delete static_cast<std::vector<Piece> *>(held); });
    std::vector<Piece> &held = *owned.release();
    return py::array_t<Piece>(static_cast<py::ssize_t>(held.size()), held.data(), owner);
}

using Solve = std::vector<Piece> (*)(const double *, const double *, std::size_t, unsigned);

// Solves where numpy holds the lines when they are arrays of doubles, else on one converted copy
// of each; without the GIL, so that threads solve side by side.
py::array envelope_of(const char *name, Solve solve, const ArrayLike &slopes,
                      const ArrayLike &intercepts, unsigned threads) {
    const Doubles slope_values = line_values(slopes, "slopes");
    const Doubles intercept_values = line_values(intercepts, "intercepts");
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
py::array pieces_of(const PiecesArray &argument) {
    const py::object &envelope = argument.object;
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
py::object piece_at(const PiecesArray &envelope, double x) {
    const py::array pieces = pieces_of(envelope);
    const auto count = static_cast<std::size_t>(pieces.shape(0));
    const Piece *holder = hidden_lines::piece_at(data_of(pieces), count, x);
    if (holder == nullptr) {
        return py::none();
    }
    return pieces[py::int_(holder - data_of(pieces))];
}

// Refuses the first NaN of the values of x by its position in their shape, as `call` names it.
void refuse_nan(const Doubles &x, const char *call) {
    const double *begin = x.data();
    const double *nan =
        std::find_if(begin, begin + x.size(), [](double v) { return std::isnan(v); });
    if (nan != begin + x.size()) {
        throw py::value_error(std::string(call) + ": " + element("x", nan - begin, x) + " is NaN");
    }
}

// For every x the index of the line of the piece that holds it and its value there, in the
// shape of x, computed without the GIL. The C++ call names a NaN by its place in the flat
// array; it is named here by its position in x.
py::tuple evaluate(const PiecesArray &envelope, const ArrayLike &x, unsigned threads) {
    const py::array pieces = pieces_of(envelope);
    const Doubles values = doubles(x, "x");
    auto index = shaped_like<std::size_t>(values);
    auto y = shaped_like<double>(values);
    try {
        const py::gil_scoped_release unlocked;
        hidden_lines::evaluate(data_of(pieces), static_cast<std::size_t>(pieces.shape(0)),
                               values.data(), static_cast<std::size_t>(values.size()),
                               index.mutable_data(), y.mutable_data(), threads);
    } catch (const std::invalid_argument &) {
        refuse_nan(values, "evaluate");
        throw;
    }
    return answers_for(values, index, y);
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
py::array_t<std::size_t> insert_many(DynamicEnvelope &envelope, const ArrayLike &slopes,
                                     const ArrayLike &intercepts) {
    const Doubles slope_values = line_values(slopes, "slopes");
    const Doubles intercept_values = line_values(intercepts, "intercepts");
    const double *m = slope_values.data();
    const double *b = intercept_values.data();
    const auto count = static_cast<std::size_t>(slope_values.size());
    if (count != static_cast<std::size_t>(intercept_values.size())) {
        throw py::value_error("insert_many: " + std::to_string(count) + " slopes but " +
                              std::to_string(intercept_values.size()) + " intercepts");
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(m[i]) || !std::isfinite(b[i])) {
            const bool slope = !std::isfinite(m[i]);
            throw py::value_error("insert_many: the " + std::string(slope ? "slope" : "intercept") +
                                  " at index " + std::to_string(i) + " is " +
                                  std::string(py::str(py::float_(slope ? m[i] : b[i]))));
        }
    }
    py::array_t<std::size_t> ids(static_cast<py::ssize_t>(count));
    std::size_t *out = ids.mutable_data();
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = envelope.insert(m[i], b[i]);
    }
    return ids;
}

// The line and its value at every x, as at() gives them, in the shape of x. The GIL stays
// held, here and in every call of a DynamicEnvelope, since another thread's insert or erase
// must not run meanwhile.
py::tuple at_many(const DynamicEnvelope &envelope, const ArrayLike &x) {
    const Doubles values = doubles(x, "x");
    refuse_nan(values, "at_many");
    auto ids = shaped_like<std::size_t>(values);
    auto y = shaped_like<double>(values);
    const double *in = values.data();
    std::size_t *id_out = ids.mutable_data();
    double *y_out = y.mutable_data();
    for (py::ssize_t i = 0; i < values.size(); ++i) {
        const DynamicEnvelope::Value value = envelope.at(in[i]);
        id_out[i] = value.id;
        y_out[i] = value.y;
    }
    return answers_for(values, ids, y);
}

// How every docstring tells the numbering.
const std::string numbering =
    "\n\nIndices and ids count from 0, as positions in numpy arrays do (the program\n"
    "hidden_lines numbers its lines from 1).";

// Where every docstring tells which inputs are taken.
const std::string inputs =
    "\n\nArrays of any real dtype and sequences of numbers are taken, converted to float64;\n"
    "masked arrays, objects and other non-real values raise TypeError naming the argument,\n"
    "integers above 2**53 in magnitude ValueError naming the argument and the position.";

std::string doc(const std::string &text, bool takes_arrays = false) {
    return text + (takes_arrays ? inputs : std::string()) + numbering;
}

} // namespace

PYBIND11_MODULE(_envelope, module) {
    PYBIND11_NUMPY_DTYPE(Piece, index, slope, intercept, from, to);
    module.doc() = "The upper and lower envelopes of straight lines y = slope * x + intercept.";
    module.attr("piece_dtype") = py::dtype::of<Piece>();
    module.def(
        "upper_envelope",
        [](const ArrayLike &slopes, const ArrayLike &intercepts, unsigned threads) {
            return envelope_of("upper_envelope", hidden_lines::upper_envelope, slopes, intercepts,
                               threads);
        },
        py::arg("slopes"), py::arg("intercepts"), py::kw_only(), py::arg("threads") = 0,
        doc("The upper envelope of the lines y = slopes[i] * x + intercepts[i], given in any\n"
            "order as two one-dimensional arrays: its pieces of positive length by increasing\n"
            "x, as a structured array of piece_dtype with the fields index (the line's position\n"
            "i in the input), slope, intercept, from and to (-inf and inf at the outer ends).\n"
            "Of lines with one slope the highest counts, the first of equal ones. Solves on up\n"
            "to `threads` threads, one per core for 0. Raises ValueError for inputs of\n"
            "different lengths and for values that are not finite.",
            true)
            .c_str());
    module.def(
        "lower_envelope",
        [](const ArrayLike &slopes, const ArrayLike &intercepts, unsigned threads) {
            return envelope_of("lower_envelope", hidden_lines::lower_envelope, slopes, intercepts,
                               threads);
        },
        py::arg("slopes"), py::arg("intercepts"), py::kw_only(), py::arg("threads") = 0,
        doc("The same as upper_envelope for the lowest line: of lines with one slope the\n"
            "lowest counts.",
            true)
            .c_str());
    module.def("piece_at", &piece_at, py::arg("envelope"), py::arg("x"),
               doc("The piece of an envelope that holds x (at a breakpoint, the piece to its\n"
                   "right); None for an empty envelope. Raises ValueError for a NaN x, TypeError\n"
                   "or ValueError for an envelope that is no array of pieces of this module.")
                   .c_str());
    module.def("evaluate", &evaluate, py::arg("envelope"), py::arg("x"), py::kw_only(),
               py::arg("threads") = 0,
               doc("The envelope at x, a scalar or an array of any shape, in any order: a tuple\n"
                   "(index, y) of arrays of the shape of x (of two scalars for a scalar x),\n"
                   "index the line of the piece that holds x (as piece_at finds it) and y its\n"
                   "value slope * x + intercept rounded once (at -inf and inf the outer lines'\n"
                   "limits). A large batch runs on `threads` threads, 0 for one per core. Raises\n"
                   "ValueError for a NaN x, naming its position, or an empty envelope.",
                   true)
                   .c_str());
    py::class_<DynamicEnvelope>(
        module, "DynamicEnvelope",
        doc("The upper or lower envelope of lines that come and go, exact. Each line inserted\n"
            "gets an id, the number of lines inserted before it; pieces() are those\n"
            "upper_envelope (lower_envelope) gives for the lines held listed by id, with index\n"
            "the id.")
            .c_str())
        .def(py::init([](const std::string &side) { return DynamicEnvelope(side_of(side)); }),
             py::arg("side") = "upper", "An empty envelope, side 'upper' or 'lower'.")
        .def("insert", &DynamicEnvelope::insert, py::arg("slope"), py::arg("intercept"),
             doc("Adds the line y = slope * x + intercept and returns its id.").c_str())
        .def("insert_many", &insert_many, py::arg("slopes"), py::arg("intercepts"),
             doc("Adds the lines y = slopes[i] * x + intercepts[i] of two one-dimensional\n"
                 "arrays and returns their ids, or adds none of them when a value is not\n"
                 "finite: the error names its index i.",
                 true)
                 .c_str())
        .def("erase", &DynamicEnvelope::erase, py::arg("id"),
             doc("Takes the line of that id away.").c_str())
        .def(
            "at",
            [](const DynamicEnvelope &envelope, double x) {
                const DynamicEnvelope::Value value = envelope.at(x);
                return py::make_tuple(value.id, value.y);
            },
            py::arg("x"),
            doc("The id of the line of the piece that holds x and its value there, as a tuple.")
                .c_str())
        .def("at_many", &at_many, py::arg("x"),
             doc("The same at x, a scalar or an array of any shape: a tuple (ids, y) of arrays\n"
                 "of the shape of x (of two scalars for a scalar x). Raises ValueError for a\n"
                 "NaN x, naming its position.",
                 true)
                 .c_str())
        .def(
            "pieces", [](const DynamicEnvelope &envelope) { return to_array(envelope.pieces()); },
            doc("The pieces of the envelope as an array of piece_dtype, by increasing x, with\n"
                "index the id of the line.")
                .c_str())
        .def("__len__", &DynamicEnvelope::size, "The number of lines held.");
}
