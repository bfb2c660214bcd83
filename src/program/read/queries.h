// The values of x asked for (--at, --at-file) and the envelope sampled at them.
#ifndef HIDDEN_LINES_QUERIES_H
#define HIDDEN_LINES_QUERIES_H

#include "hidden_lines/envelope.h"
#include "read/loader.h"

#include <memory>
#include <string>
#include <vector>

// The envelope at one x: the piece that holds it (at a breakpoint the one to its right;
// nullptr for an empty envelope) and the y of its line there.
struct Sample {
    double x;
    const hidden_lines::Piece *piece;
    double y;
};

// The envelope at each of the x, in their order. The samples point into the envelope.
std::vector<Sample> sample_envelope(const std::vector<hidden_lines::Piece> &envelope,
                                    const std::vector<double> &xs);

// One value of x asked for on the command line (--at X), or a file of them (--at-file FILE,
// "-" for standard input).
struct Query {
    bool from_file = false;
    double x = 0.0;
    std::string path;
};

// The values of x given on the command line itself (--at), in order, without those of files.
std::vector<double> given_xs(const std::vector<Query> &queries);

// The values of x of the queries in the order given, a block at a time, so that a file of any
// length takes bounded memory: a file holds one number a line, read as the input's numbers are
// (a body without a header: commas, blanks and tabs part numbers too, empty pieces are skipped,
// text after a number is a doubt, warned of when the file ends or, with --strict, an error).
// Every file is opened at once.
class QueryReader {
public:
    // Opens the files; one that cannot be opened throws std::runtime_error "cannot read NAME:
    // REASON".
    QueryReader(const std::vector<Query> &queries, const ReadingRules &rules);
    ~QueryReader();

    // The next values of x, a block; empty at the end. A piece that is no finite number, or
    // with --strict a doubt, throws CsvError, whose message names the file, the piece and its
    // line.
    const std::vector<double> &next();

private:
    struct File;

    bool read_file(File &file);
    void tell_doubts(const File &file) const;

    std::vector<Query> queries_;
    ReadingRules rules_;
    std::vector<std::unique_ptr<File>> files_;
    std::size_t query_ = 0; // the next query to read from
    std::size_t file_ = 0;  // the file of that query, when it is one
    std::vector<double> xs_;
};

// The samples of the envelope at every x that the queries give, a block at a time, in order.
class SampleReader {
public:
    SampleReader(const std::vector<hidden_lines::Piece> &envelope,
                 const std::vector<Query> &queries, const ReadingRules &rules);

    // The next samples; empty at the end. Throws as QueryReader::next does.
    const std::vector<Sample> &next();

private:
    const std::vector<hidden_lines::Piece> &envelope_;
    QueryReader reader_;
    std::vector<Sample> samples_;
};

#endif
