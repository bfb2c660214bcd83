// The Python module hidden_lines._envelope: the envelope API of hidden_lines/envelope.h over
// numpy arrays. Envelopes come back as structured arrays of the pieces, field for field.
#include "hidden_lines/envelope.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace py = pybind11;
using hidden_lines::Piece;
using hidden_lines::SegmentPiece;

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

// An argument as numpy makes an array of it, refused with TypeError for a masked array (its
// mask would be lost) and for what numpy makes no array of.
py::array as_array(const ArrayLike &argument, const char *name) {
    const py::module_ numpy = py::module_::import("numpy");
    if (py::isinstance(argument.object, numpy.attr("ma").attr("MaskedArray"))) {
        throw py::type_error(std::string(name) + " is a masked array, whose mask would be " +
                             "lost: pass its values without the masked ones");
    }
    try {
        return numpy.attr("asarray")(argument.object);
    } catch (const py::error_already_set &failure) {
        throw py::type_error(std::string(name) +
                             " must be an array of real numbers: " + failure.what());
    }
}

// The numbers of an argument as numpy makes an array of them, refused unless they are real
// numbers that a double holds: TypeError, after those of as_array, for objects, strings,
// complex numbers and all that is not an array of real numbers; ValueError for an integer
// above 2^53 in magnitude.
py::array reals(const ArrayLike &argument, const char *name) {
    const py::array values = as_array(argument, name);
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
template <typename Pieces> py::array to_array(std::vector<Pieces> pieces) {
    auto owned = std::make_unique<std::vector<Pieces>>(std::move(pieces));
    const py::capsule owner(owned.get(),
                            [](void *held) { delete static_cast<std::vector<Pieces> *>(held); });
    std::vector<Pieces> &held = *owned.release();
    return py::array_t<Pieces>(static_cast<py::ssize_t>(held.size()), held.data(), owner);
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

// Refuses arrays of lengths that differ from that of the first, naming the call and both.
void check_lengths(const char *call,
                   std::initializer_list<std::pair<const char *, py::ssize_t>> lengths) {
    const auto &first = *lengths.begin();
    for (const auto &other : lengths) {
        if (other.second != first.second) {
            throw py::value_error(std::string(call) + ": " + first.first + " has " +
                                  std::to_string(first.second) + " values but " + other.first +
                                  " has " + std::to_string(other.second));
        }
    }
}

using SolveSegments = std::vector<SegmentPiece> (*)(const double *, const double *, const double *,
                                                    const double *, std::size_t, unsigned);

// Solves where numpy holds the segments when they are arrays of doubles, else on one converted
// copy of each; without the GIL.
py::array envelope_of_segments(const char *name, SolveSegments solve, const ArrayLike &x0,
                               const ArrayLike &y0, const ArrayLike &x1, const ArrayLike &y1,
                               unsigned threads) {
    const Doubles x0_values = line_values(x0, "x0");
    const Doubles y0_values = line_values(y0, "y0");
    const Doubles x1_values = line_values(x1, "x1");
    const Doubles y1_values = line_values(y1, "y1");
    check_lengths(name, {{"x0", x0_values.size()},
                         {"y0", y0_values.size()},
                         {"x1", x1_values.size()},
                         {"y1", y1_values.size()}});
    std::vector<SegmentPiece> pieces;
    {
        const py::gil_scoped_release unlocked;
        pieces = solve(x0_values.data(), y0_values.data(), x1_values.data(), y1_values.data(),
                       static_cast<std::size_t>(x0_values.size()), threads);
    }
    return to_array(std::move(pieces));
}

// The starts of the polylines as positions: a one-dimensional array of integers, TypeError for
// any other dtype (an empty array of any real dtype is taken), ValueError for a negative start.
// Whether they begin at 0 and increase is the C++ call's check.
std::vector<std::size_t> starts_of(const ArrayLike &argument, const char *call) {
    const py::array values = as_array(argument, "starts");
    const char kind = values.dtype().kind();
    const bool integers = kind == 'i' || kind == 'u';
    if (!integers && !(values.size() == 0 && kind == 'f')) {
        throw py::type_error("starts must be an array of integers, not of " +
                             std::string(py::str(values.dtype())));
    }
    if (values.ndim() != 1) {
        throw py::value_error("starts must be one-dimensional, not of " +
                              std::to_string(values.ndim()) + " dimensions");
    }
    if (kind == 'u') {
        const py::array_t<std::uint64_t, py::array::forcecast> given(values);
        return std::vector<std::size_t>(given.data(), given.data() + given.size());
    }
    const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> given(values);
    std::vector<std::size_t> starts(static_cast<std::size_t>(given.size()));
    for (py::ssize_t k = 0; k < given.size(); ++k) {
        if (given.data()[k] < 0) {
            throw py::value_error(std::string(call) + ": starts[" + std::to_string(k) + "] is " +
                                  std::to_string(given.data()[k]) +
                                  ": the starts must begin at 0 and increase");
        }
        starts[static_cast<std::size_t>(k)] = static_cast<std::size_t>(given.data()[k]);
    }
    return starts;
}

using SolvePolylines = std::vector<SegmentPiece> (*)(const double *, const double *, std::size_t,
                                                     const std::size_t *, std::size_t, unsigned);

// Solves where numpy holds the points when they are arrays of doubles; without the GIL.
py::array envelope_of_polylines(const char *name, SolvePolylines solve, const ArrayLike &x,
                                const ArrayLike &y, const ArrayLike &starts, unsigned threads) {
    const Doubles x_values = line_values(x, "x");
    const Doubles y_values = line_values(y, "y");
    check_lengths(name, {{"x", x_values.size()}, {"y", y_values.size()}});
    const std::vector<std::size_t> positions = starts_of(starts, name);
    std::vector<SegmentPiece> pieces;
    {
        const py::gil_scoped_release unlocked;
        pieces = solve(x_values.data(), y_values.data(), static_cast<std::size_t>(x_values.size()),
                       positions.data(), positions.size(), threads);
    }
    return to_array(std::move(pieces));
}

// An envelope that this module gave, where numpy holds it: a one-dimensional, contiguous array
// of piece_dtype (of lines) or of segment_piece_dtype (of segments). Anything else is refused,
// with TypeError for another type or kind of element and ValueError for another shape.
struct Envelope {
    py::array pieces;
    bool of_segments;

    std::size_t count() const { return static_cast<std::size_t>(pieces.shape(0)); }
    const Piece *lines() const { return static_cast<const Piece *>(pieces.data()); }
    const SegmentPiece *segments() const {
        return static_cast<const SegmentPiece *>(pieces.data());
    }
};

bool has_dtype(const py::array &array, const py::dtype &dtype) {
    return array.dtype().is(dtype) || array.dtype().equal(dtype);
}

Envelope given_envelope(const PiecesArray &argument) {
    const py::object &envelope = argument.object;
    const std::string wanted = "envelope must be an array of piece_dtype or segment_piece_dtype";
    if (!py::isinstance<py::array>(envelope)) {
        throw py::type_error(wanted + ", not " +
                             std::string(py::str(envelope.get_type().attr("__name__"))));
    }
    const auto pieces = py::reinterpret_borrow<py::array>(envelope);
    const bool of_segments = has_dtype(pieces, py::dtype::of<SegmentPiece>());
    if (!of_segments && !has_dtype(pieces, py::dtype::of<Piece>())) {
        throw py::type_error(wanted + ", not of " + std::string(py::str(pieces.dtype())));
    }
    if (pieces.ndim() != 1 || !(pieces.flags() & py::array::c_style)) {
        throw py::value_error("envelope must be a one-dimensional contiguous array of pieces");
    }
    return {pieces, of_segments};
}

// The position of a piece found in the pieces that begin at `first`, -1 for none.
template <typename Pieces> std::ptrdiff_t position_of(const Pieces *found, const Pieces *first) {
    return found == nullptr ? -1 : found - first;
}

// The piece of an envelope that holds x, as hidden_lines::piece_at (segment_piece_at) finds it
// where the array lies; None for an empty envelope, or in a gap of an envelope of segments.
py::object piece_at(const PiecesArray &argument, double x) {
    const Envelope envelope = given_envelope(argument);
    const std::ptrdiff_t position =
        envelope.of_segments
            ? position_of(hidden_lines::segment_piece_at(envelope.segments(), envelope.count(), x),
                          envelope.segments())
            : position_of(hidden_lines::piece_at(envelope.lines(), envelope.count(), x),
                          envelope.lines());
    if (position < 0) {
        return py::none();
    }
    return envelope.pieces[py::int_(position)];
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

// For every x the index of the piece that holds it and its value there, in the shape of x,
// computed without the GIL: the line's index as an unsigned integer for an envelope of lines,
// the segment's as a signed one for an envelope of segments, -1 (with y NaN) in its gaps. The
// C++ call names a NaN by its place in the flat array; it is named here by its position in x.
py::tuple evaluate(const PiecesArray &argument, const ArrayLike &x, unsigned threads) {
    const Envelope envelope = given_envelope(argument);
    const Doubles values = doubles(x, "x");
    const auto size = static_cast<std::size_t>(values.size());
    py::array index = envelope.of_segments ? py::array(shaped_like<std::int64_t>(values))
                                           : py::array(shaped_like<std::size_t>(values));
    auto y = shaped_like<double>(values);
    // A signed index of no_segment is -1: the two types differ in sign alone.
    auto *index_out = static_cast<std::size_t *>(index.mutable_data());
    try {
        const py::gil_scoped_release unlocked;
        if (envelope.of_segments) {
            hidden_lines::evaluate_segments(envelope.segments(), envelope.count(), values.data(),
                                            size, index_out, y.mutable_data());
        } else {
            hidden_lines::evaluate(envelope.lines(), envelope.count(), values.data(), size,
                                   index_out, y.mutable_data(), threads);
        }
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
    PYBIND11_NUMPY_DTYPE(SegmentPiece, index, from, to, y_from, y_to);
    module.doc() = "The upper and lower envelopes of straight lines y = slope * x + intercept,\n"
                   "of segments and of polylines.";
    module.attr("piece_dtype") = py::dtype::of<Piece>();
    module.attr("segment_piece_dtype") = py::dtype::of<SegmentPiece>();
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
    module.def(
        "upper_envelope_of_segments",
        [](const ArrayLike &x0, const ArrayLike &y0, const ArrayLike &x1, const ArrayLike &y1,
           unsigned threads) {
            return envelope_of_segments("upper_envelope_of_segments",
                                        hidden_lines::upper_envelope_of_segments, x0, y0, x1, y1,
                                        threads);
        },
        py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"), py::kw_only(),
        py::arg("threads") = 0,
        doc("The upper envelope of the segments from (x0[i], y0[i]) to (x1[i], y1[i]), given\n"
            "in any order as four one-dimensional arrays, endpoints in either order: at each x\n"
            "the highest of the segments over it. Its pieces are the maximal intervals of\n"
            "positive length on which one segment is uppermost, by increasing x, as a\n"
            "structured array of segment_piece_dtype with the fields index (the segment's\n"
            "position i in the input), from, to, y_from and y_to (the segment's heights at from\n"
            "and to, exact and rounded once). Where no segment lies there is no piece: two\n"
            "consecutive pieces meet exactly when no gap lies between them. Vertical segments\n"
            "and points make no piece; of segments equal on an interval the first counts.\n"
            "Every decision is exact and the answer is the same for every `threads`, one per\n"
            "core for 0. Raises ValueError for arrays of different lengths and for values that\n"
            "are not finite, naming the array and the index.",
            true)
            .c_str());
    module.def(
        "lower_envelope_of_segments",
        [](const ArrayLike &x0, const ArrayLike &y0, const ArrayLike &x1, const ArrayLike &y1,
           unsigned threads) {
            return envelope_of_segments("lower_envelope_of_segments",
                                        hidden_lines::lower_envelope_of_segments, x0, y0, x1, y1,
                                        threads);
        },
        py::arg("x0"), py::arg("y0"), py::arg("x1"), py::arg("y1"), py::kw_only(),
        py::arg("threads") = 0,
        doc("The same as upper_envelope_of_segments for the lowest segment.", true).c_str());
    module.def(
        "upper_envelope_of_polylines",
        [](const ArrayLike &x, const ArrayLike &y, const ArrayLike &starts, unsigned threads) {
            return envelope_of_polylines("upper_envelope_of_polylines",
                                         hidden_lines::upper_envelope_of_polylines, x, y, starts,
                                         threads);
        },
        py::arg("x"), py::arg("y"), py::arg("starts"), py::kw_only(), py::arg("threads") = 0,
        doc("The upper envelope of polylines through the points (x[i], y[i]): polyline k is\n"
            "the points starts[k] up to starts[k + 1], the last one up to the end, and each\n"
            "two consecutive points of it one of its segments. The envelope of all these\n"
            "segments as upper_envelope_of_segments gives it, with index the polyline k; a\n"
            "polyline uppermost over several of its segments gives a piece for each. Raises\n"
            "ValueError for x and y of different lengths, values that are not finite and\n"
            "starts that do not begin at 0 and increase below the number of points, TypeError\n"
            "for starts that are not integers.",
            true)
            .c_str());
    module.def(
        "lower_envelope_of_polylines",
        [](const ArrayLike &x, const ArrayLike &y, const ArrayLike &starts, unsigned threads) {
            return envelope_of_polylines("lower_envelope_of_polylines",
                                         hidden_lines::lower_envelope_of_polylines, x, y, starts,
                                         threads);
        },
        py::arg("x"), py::arg("y"), py::arg("starts"), py::kw_only(), py::arg("threads") = 0,
        doc("The same as upper_envelope_of_polylines for the lowest segment.", true).c_str());
    module.def("piece_at", &piece_at, py::arg("envelope"), py::arg("x"),
               doc("The piece of an envelope that holds x: of lines, the piece to its right at\n"
                   "a breakpoint, None for an empty envelope; of segments, the piece with\n"
                   "from <= x < to or else the one that ends at x, None in a gap. Raises\n"
                   "ValueError for a NaN x, TypeError or ValueError for an envelope that is no\n"
                   "array of pieces of this module.")
                   .c_str());
    module.def("evaluate", &evaluate, py::arg("envelope"), py::arg("x"), py::kw_only(),
               py::arg("threads") = 0,
               doc("The envelope at x, a scalar or an array of any shape, in any order: a tuple\n"
                   "(index, y) of arrays of the shape of x (of two scalars for a scalar x),\n"
                   "index that of the piece that holds x (as piece_at finds it) and y its value\n"
                   "there rounded once. Of lines, index is unsigned, y = slope * x + intercept\n"
                   "(at -inf and inf the outer lines' limits), and an empty envelope raises\n"
                   "ValueError; of segments, index is signed and -1 with y NaN where no piece\n"
                   "holds x. A large batch of an envelope of lines runs on `threads` threads, 0\n"
                   "for one per core. Raises ValueError for a NaN x, naming its position.",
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
