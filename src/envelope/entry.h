// The API's lines as entries: slope and intercept of the side, and the position in the input.
#ifndef HIDDEN_LINES_ENVELOPE_ENTRY_H
#define HIDDEN_LINES_ENVELOPE_ENTRY_H

#include "memory.h"

#include <cstddef>

namespace hidden_lines::detail {

// One input line of the API, mirrored for the lower side, with its position in the input.
struct Entry {
    double slope;
    double intercept;
    std::size_t index;
};

// Entries as the envelope's steps hold them: sized without being written, for threads to fill.
using Entries = UninitialisedVector<Entry>;

} // namespace hidden_lines::detail

#endif
