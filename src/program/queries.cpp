#include "queries.h"

#include <cmath>
#include <cstring>

namespace {

// Values of x handed on at a time, and bytes of a file read at a time.
constexpr std::size_t block_xs = std::size_t{1} << 16;
constexpr std::size_t block_bytes = std::size_t{1} << 20;

// The input's message for a piece of a file, told of the file of x that holds it: "Error in
// --at-file NAME: ..." in place of the input's "Error in CSV file: ...".
CsvError in_file(const CsvError &error, const std::string &name) {
    const std::string input_head = "Error in CSV file: ";
    std::string message = error.message();
    if (message.compare(0, input_head.size(), input_head) == 0) {
        message.erase(0, input_head.size());
    }
    const std::string input_tail = " Please correct the CSV file and try again.";
    if (message.size() >= input_tail.size() &&
        message.compare(message.size() - input_tail.size(), input_tail.size(), input_tail) == 0) {
        message.erase(message.size() - input_tail.size());
    }
    return CsvError("Error in --at-file " + name + ": " + message);
}

} // namespace

// A file of x being read: what is left of its last block after the last line end.
struct QueryReader::File {
    InputStream stream;
    std::string name;
    std::string cut;
    std::size_t line = 1;
    std::vector<char> buffer;

    explicit File(const std::string &path)
        : stream(InputSource{path, true}), name(path == "-" ? "standard input" : path) {}
};

QueryReader::QueryReader(const std::vector<Query> &queries) : queries(queries) {
    for (const Query &q : queries) {
        if (q.from_file) {
            files.push_back(std::make_unique<File>(q.path));
        }
    }
    xs.reserve(block_xs);
}

QueryReader::~QueryReader() = default;

const std::vector<double> &QueryReader::next() {
    xs.clear();
    while (query < queries.size() && xs.size() < block_xs) {
        const Query &q = queries[query];
        if (!q.from_file) {
            xs.push_back(q.x);
            ++query;
        } else if (!read_file(*files[file])) {
            ++query;
            ++file;
        }
    }
    return xs;
}

// Reads the next block of the file and takes the x of every piece it completes, pieces ending
// at line ends and commas as in the input; at the end, the last piece too. False once the file
// has ended.
bool QueryReader::read_file(File &f) {
    f.buffer.resize(block_bytes);
    const std::size_t size = f.stream.read(f.buffer.data(), f.buffer.size());
    if (size == 0) {
        take_piece(f, f.cut);
        f.cut.clear();
        f.buffer = std::vector<char>();
        return false;
    }
    const char *first = f.buffer.data();
    const char *const last = first + size;
    for (const char *p = first; p != last; ++p) {
        if (*p != '\n' && *p != '\r' && *p != ',') {
            continue;
        }
        if (f.cut.empty()) {
            take_piece(f, std::string_view(first, static_cast<std::size_t>(p - first)));
        } else {
            f.cut.append(first, p);
            take_piece(f, f.cut);
            f.cut.clear();
        }
        f.line += *p == '\n';
        first = p + 1;
    }
    f.cut.append(first, last);
    return true;
}

// Takes the x of one piece of a file; an empty piece holds none.
void QueryReader::take_piece(File &f, std::string_view piece) {
    if (piece.empty()) {
        return;
    }
    try {
        const double x = to_number(piece, f.line);
        if (!std::isfinite(x)) {
            throw CsvError("Error in CSV file: \"" + std::string(piece.substr(0, 40)) +
                           (piece.size() > 40 ? "..." : "") + "\" on line " +
                           std::to_string(f.line) + " is not a finite number.");
        }
        xs.push_back(x);
    } catch (const CsvError &error) {
        throw in_file(error, f.name);
    }
}

SampleReader::SampleReader(const std::vector<hidden_lines::Piece> &envelope,
                           const std::vector<Query> &queries)
    : envelope(envelope), reader(queries) {}

const std::vector<Sample> &SampleReader::next() {
    samples = sample_envelope(envelope, reader.next());
    return samples;
}
