// Exact rationals of GMP rounded to doubles, for the exact steps of the predicates.
#ifndef HIDDEN_LINES_ENVELOPE_RATIONALS_H
#define HIDDEN_LINES_ENVELOPE_RATIONALS_H

#include <gmp.h>

namespace hidden_lines::detail {

// The double nearest to value (ties to even), subnormals included, an infinity beyond the
// largest double.
double nearest_double(const mpq_t value);

} // namespace hidden_lines::detail

#endif
