// The machine formats of the answer: csv and json on standard output.
#ifndef HIDDEN_LINES_FORMATS_H
#define HIDDEN_LINES_FORMATS_H

#include "hidden_lines/envelope.h"
#include "read/queries.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Appends the shortest text that reads back to the same double, in any locale; "-inf" and
// "inf" for infinities.
void append_shortest(std::string &out, double value);

// Writes a warning on standard error for every sample whose y is beyond the range of a double,
// which both formats leave out.
void warn_of_samples_beyond_range(const std::vector<Sample> &samples);

// The samples a block at a time, in order: each call gives the next block, an empty one at the
// end. It may throw, for a value of x that cannot be read.
using NextSamples = std::function<const std::vector<Sample> &()>;

// Writes the envelope to standard output as csv: the header id,slope,intercept,from,to and one
// row per piece by increasing x, then a row at,X,id,y per sample (id and y empty for an empty
// envelope, y empty where it is beyond the range of a double). The id of a piece is its index
// + 1. Standard output that takes no more fails as standard_output_failed says. A large
// envelope is formatted on up to `threads` threads, 0 being one per core, and written in order:
// the same bytes for any number.
void write_csv(const std::vector<hidden_lines::Piece> &envelope, const NextSamples &next_samples,
               unsigned threads = 0);

// Writes the envelope to standard output as one json object on one line: "lines", the count
// of lines read (the input's pairs), "envelope", its pieces by increasing x with null for an
// unbounded end, and with samples "at", y null where it is beyond the range of a double.
// Standard output that takes no more fails as standard_output_failed says. Formatted as
// write_csv formats.
void write_json(std::size_t lines, const std::vector<hidden_lines::Piece> &envelope,
                const NextSamples &next_samples, unsigned threads = 0);

#endif
