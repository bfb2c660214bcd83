// Reading the values of x of the queries block by block, and sampling the envelope at them.
#include "read/queries.h"
#include "base/escaped.h"

#include <cstdio>

namespace {

// Values of x handed on at a time, and bytes of a file read at a time.
constexpr std::size_t block_xs = std::size_t{1} << 16;
constexpr std::size_t block_bytes = std::size_t{1} << 20;

// The input's message for a piece of a file, told of the file of x that holds it: "Error in
// --at-file NAME: ..." in place of the input's "Error in CSV file: ...", the name's control bytes
// escaped.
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
    return CsvError("Error in --at-file " + escaped(name) + ": " + message);
}

} // namespace

std::vector<Sample> sample_envelope(const std::vector<hidden_lines::Piece> &envelope,
                                    const std::vector<double> &xs) {
    std::vector<Sample> samples;
    samples.reserve(xs.size());
    for (const double x : xs) {
        const hidden_lines::Piece *piece = hidden_lines::piece_at(envelope, x);
        samples.push_back({x, piece, piece == nullptr ? 0.0 : piece->slope * x + piece->intercept});
    }
    return samples;
}

std::vector<double> given_xs(const std::vector<Query> &queries) {
    std::vector<double> xs;
    for (const Query &q : queries) {
        if (!q.from_file) {
            xs.push_back(q.x);
        }
    }
    return xs;
}

// A file of x being read: its values by the input's rules, one file line after another.
struct QueryReader::File {
    InputStream stream;
    std::string name;
    BodyReader body{0, 1, max_piece_length, BodyReader::Numbers::values};
    std::vector<char> buffer;

    explicit File(const std::string &path)
        : stream(InputSource{path, true}), name(path == "-" ? "standard input" : path) {}
};

QueryReader::QueryReader(const std::vector<Query> &queries, const ReadingRules &rules)
    : queries_(queries), rules_(rules) {
    for (const Query &q : queries) {
        if (q.from_file) {
            files_.push_back(std::make_unique<File>(q.path));
        }
    }
    xs_.reserve(block_xs);
}

QueryReader::~QueryReader() = default;

const std::vector<double> &QueryReader::next() {
    xs_.clear();
    while (query_ < queries_.size() && xs_.size() < block_xs) {
        const Query &q = queries_[query_];
        if (!q.from_file) {
            xs_.push_back(q.x);
            ++query_;
        } else if (!read_file(*files_[file_])) {
            ++query_;
            ++file_;
        }
    }
    return xs_;
}

// Reads the next block of the file and takes the x it completes; at the end, the last one too,
// and tells the file's doubts. False once the file has ended.
bool QueryReader::read_file(File &f) {
    f.buffer.resize(block_bytes);
    const std::size_t size = f.stream.read(f.buffer.data(), f.buffer.size());
    try {
        if (size == 0) {
            f.body.finish();
        } else {
            f.body.read(std::string_view(f.buffer.data(), size));
        }
        const std::vector<double> values = f.body.take_values();
        xs_.insert(xs_.end(), values.begin(), values.end());
        if (size == 0) {
            tell_doubts(f);
        }
    } catch (const CsvError &error) {
        throw in_file(error, f.name);
    }
    if (size == 0) {
        f.buffer = std::vector<char>();
    }
    return size != 0;
}

// Warns of the doubts met in a file, naming it, or with --strict throws the first.
void QueryReader::tell_doubts(const File &f) const {
    if (rules_.strict) {
        f.body.warnings().throw_first();
    }
    for (const std::string &text : f.body.warnings().messages()) {
        const std::string line =
            "Warning: --at-file " + escaped(f.name) + ": " + escaped(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

SampleReader::SampleReader(const std::vector<hidden_lines::Piece> &envelope,
                           const std::vector<Query> &queries, const ReadingRules &rules)
    : envelope_(envelope), reader_(queries, rules) {}

const std::vector<Sample> &SampleReader::next() {
    samples_ = sample_envelope(envelope_, reader_.next());
    return samples_;
}
