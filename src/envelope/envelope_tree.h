// The tree of envelopes that DynamicEnvelope moves to once erases bring back many lines.
#ifndef HIDDEN_LINES_ENVELOPE_ENVELOPE_TREE_H
#define HIDDEN_LINES_ENVELOPE_ENVELOPE_TREE_H

#include "predicates.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hidden_lines::detail {

// Where the envelope passes from p to q, of a greater slope, as pieces give it: their crossing
// rounded as the solver rounds it, a zero made +0.
inline double breakpoint(const Dual &p, const Dual &q) {
    const double x = crossing(p, q, false);
    return x == 0 ? 0.0 : x;
}

// A line of the tree, the best of its slope, as a node of the treap of the envelope that holds
// it for now: its children there and its neighbours along that envelope.
struct TreeLine {
    Dual line;
    std::size_t id;
    std::uint32_t priority;
    TreeLine *left;
    TreeLine *right;
    TreeLine *prev;
    TreeLine *next;
};

// The upper envelope of lines of distinct slopes that come and go, kept as a balanced tree of
// the lines by slope in which every node holds the part of the envelope of its lines that its
// parent's envelope lacks, and the root the whole envelope. An insert or erase takes apart the
// envelopes down the path to its leaf and puts them together again up the path, each with the
// bridge between its two sides: O(log^2 n) expected amortised time, every decision exact. The
// lines stay where the caller keeps them; the tree only links them.
class EnvelopeTree {
public:
    EnvelopeTree() = default;
    ~EnvelopeTree();
    EnvelopeTree(const EnvelopeTree &) = delete;
    EnvelopeTree &operator=(const EnvelopeTree &) = delete;

    // Holds these lines alone, given by increasing slope.
    void assign(const std::vector<TreeLine *> &lines);

    // Adds a line of a slope that no line held has.
    void insert(TreeLine *line);

    // Puts the line in the place of the one of its slope.
    void replace(TreeLine *line);

    // Takes the line held away.
    void erase(TreeLine *line);

    // The lines of the envelope, by slope, through next; nullptr when none is held.
    const TreeLine *first() const;

    // The line of the envelope whose piece holds x (not NaN), as the pieces that the lines of
    // the envelope make by their rounded crossings hold it; at least one line must be held.
    const TreeLine *holder(double x) const;

private:
    struct Node;
    struct Part;
    enum class Change { insert, replace, erase };

    Part update(Node *node, TreeLine *hull, TreeLine *line, Change change);
    Part change_leaf(Node *leaf, TreeLine *hull, TreeLine *line, Change change);
    Part rebuild(Node *node, TreeLine *line, Change change);
    Part build(TreeLine *const *lines, std::size_t count);
    void apply(TreeLine *line, Change change);

    Node *root = nullptr;
};

} // namespace hidden_lines::detail

#endif
