// The tree of envelopes: treaps of lines along each node's part of the envelope, and bridges.
#include "envelope_tree.h"
#include "hull.h"

#include <algorithm>
#include <utility>

namespace hidden_lines::detail {
namespace {

// The treap of a and then b, every slope of a below every slope of b.
TreeLine *concatenated(TreeLine *a, TreeLine *b) {
    if (a == nullptr) {
        return b;
    }
    if (b == nullptr) {
        return a;
    }
    if (a->priority > b->priority) {
        a->right = concatenated(a->right, b);
        return a;
    }
    b->left = concatenated(a, b->left);
    return b;
}

// Parts a treap into its lines of slope at most m and the others.
void split_after(TreeLine *treap, double m, TreeLine *&low, TreeLine *&high) {
    if (treap == nullptr) {
        low = high = nullptr;
    } else if (treap->line.m <= m) {
        split_after(treap->right, m, treap->right, high);
        low = treap;
    } else {
        split_after(treap->left, m, low, treap->left);
        high = treap;
    }
}

TreeLine *leftmost(TreeLine *treap) {
    while (treap->left != nullptr) {
        treap = treap->left;
    }
    return treap;
}

// The line alone, an envelope of one line.
TreeLine *alone(TreeLine *line) {
    line->left = line->right = line->prev = line->next = nullptr;
    return line;
}

// Joins two stretches of one envelope, a before b, given a's last line and b's first, and links
// them along it: the whole envelope. Each stretch is open at its far end already; a stretch
// alone is made open at both.
TreeLine *concatenate(TreeLine *a, TreeLine *a_last, TreeLine *b, TreeLine *b_first) {
    if (a_last != nullptr) {
        a_last->next = b_first;
    }
    if (b_first != nullptr) {
        b_first->prev = a_last;
    }
    return concatenated(a, b);
}

// What a step of the search for a bridge learns of one side: nothing, or whether the line
// looked at is the one sought or lies after it (yes), or lies before it (no).
enum class Learnt { nothing, yes, no };

struct Step {
    Learnt left;
    Learnt right;
};

// One step of the search for the bridge between the envelopes L and R of two sets of lines,
// every slope of L at most s and every slope of R above s: looks at a of L, on [a0, a1], and c
// of R, on [c0, c1], and the point x where they cross. With x* where the two envelopes cross,
// the sought line of L is the first with a1 > x* and that of R the first with c1 >= x*. R's
// envelope minus L's grows strictly, so comparing x with the four ends, and, when x lies
// beyond a1 and before c0, comparing the crossings of a and c with their neighbours there
// against the slope s, always tells one side; it tells the other too once that side's line is
// the one sought.
Step step(const TreeLine &a, const TreeLine &c, double s) {
    // The signs of x - a0, x - a1, x - c0 and x - c1, each from the exact orientation of a
    // neighbour and the two lines.
    const int a0 = a.prev == nullptr ? 1 : -orientation(a.prev->line, a.line, c.line);
    const int a1 = a.next == nullptr ? -1 : -orientation(a.line, a.next->line, c.line);
    const int c0 = c.prev == nullptr ? 1 : orientation(a.line, c.prev->line, c.line);
    const int c1 = c.next == nullptr ? -1 : orientation(a.line, c.line, c.next->line);
    const bool on_a = a0 >= 0 && a1 <= 0;
    const bool on_c = c0 >= 0 && c1 <= 0;
    if (on_a && on_c) {
        return {a1 < 0 ? Learnt::yes : Learnt::no, Learnt::yes}; // x* = x
    }
    if (on_a) {
        return {Learnt::yes, c0 < 0 ? Learnt::yes : Learnt::no}; // x* < x
    }
    const Learnt left = a0 < 0 ? Learnt::yes : Learnt::no;
    if (on_c) {
        return {left, Learnt::nothing}; // x* > x
    }
    if (a0 < 0) {
        return {Learnt::yes, c1 > 0 ? Learnt::no : Learnt::nothing};
    }
    if (c1 > 0) {
        return {Learnt::nothing, Learnt::no};
    }
    // a1 < x < c0: R rises above L before c0 when the crossing of c with the line before it
    // lies above the line of slope s through the crossing of a with the line after it, else L
    // stays above R beyond a1.
    if (crossing_above(a.line, a.next->line, c.prev->line, c.line, s)) {
        return {Learnt::nothing, Learnt::yes};
    }
    return {Learnt::no, Learnt::nothing};
}

// The bridge of an inner node: the last line of its left side's envelope and the first of its
// right side's that its own envelope holds.
struct Bridge {
    TreeLine *a;
    TreeLine *c;
};

// One step of the search down a treap: a line that is the one sought or after it is kept as
// the best so far and the search goes on before it; else after it.
void descend(TreeLine *&at, TreeLine *&best, Learnt learnt) {
    if (at == nullptr || learnt == Learnt::nothing) {
        return;
    }
    if (learnt == Learnt::yes) {
        best = at;
        at = at->left;
    } else {
        at = at->right;
    }
}

// The bridge between the envelopes of two sets of lines, every slope of the first at most s
// and every slope of the second above it: the last line of the first envelope and the first
// of the second that the envelope of both holds. Both treaps are searched at once, a side
// that has ended looking at what it found.
Bridge bridge(TreeLine *left, TreeLine *right, double s) {
    TreeLine *a = left;
    TreeLine *c = right;
    TreeLine *best_a = nullptr;
    TreeLine *best_c = nullptr;
    while (a != nullptr || c != nullptr) {
        const Step learnt = step(a != nullptr ? *a : *best_a, c != nullptr ? *c : *best_c, s);
        descend(a, best_a, learnt.left);
        descend(c, best_c, learnt.right);
    }
    return {best_a, best_c};
}

} // namespace

// A node of the tree: a leaf holds a line, an inner node two sides, all slopes of its left
// side at most its key and all of its right side above it.
struct EnvelopeTree::Node {
    Node *left = nullptr;
    Node *right = nullptr;
    std::size_t leaves = 1;
    double key = 0;               // a leaf: its line's slope
    TreeLine *line = nullptr;     // a leaf's line
    TreeLine *rest = nullptr;     // what of its envelope its parent's lacks; the root's: all of it
    TreeLine *rest_end = nullptr; // the end of the rest next to the parent's bridge
    Bridge bridge{nullptr, nullptr}; // an inner node's: the two lines its envelope joins at
};

// A node that takes the place of another, with its whole envelope, and whether that envelope
// may differ from the one the other had.
struct EnvelopeTree::Part {
    Node *node;
    TreeLine *hull;
    bool changed;
};

namespace {

// The envelopes of the two sides of an inner node, from its own and what the sides kept;
// returns the bridge that made its envelope.
template <class Node> Bridge open(Node *node, TreeLine *hull, TreeLine *&left, TreeLine *&right) {
    TreeLine *low;
    TreeLine *high;
    split_after(hull, node->key, low, high);
    const Bridge bridge = node->bridge;
    left = concatenate(low, bridge.a, node->left->rest, node->left->rest_end);
    right = concatenate(node->right->rest, node->right->rest_end, high, bridge.c);
    node->left->rest = node->right->rest = nullptr;
    return bridge;
}

// An inner node's envelope from those of its two sides and their bridge: each side's stretch
// on its side of the bridge, the rest kept by the side.
template <class Node> TreeLine *close(Node *node, TreeLine *left, TreeLine *right, Bridge bridge) {
    TreeLine *const a = bridge.a;
    TreeLine *const c = bridge.c;
    TreeLine *keep_left;
    TreeLine *keep_right;
    node->bridge = bridge;
    node->left->rest_end = a->next;
    node->right->rest_end = c->prev;
    split_after(left, a->line.m, keep_left, node->left->rest);
    if (c->prev == nullptr) {
        node->right->rest = nullptr;
        keep_right = right;
    } else {
        split_after(right, c->prev->line.m, node->right->rest, keep_right);
    }
    a->next = c;
    c->prev = a;
    return concatenated(keep_left, keep_right);
}

// The same, the bridge found.
template <class Node> TreeLine *close(Node *node, TreeLine *left, TreeLine *right) {
    return close(node, left, right, bridge(left, right, node->key));
}

// True when the line, on the given side, lies on that side's stretch of the node's envelope.
bool on_stretch(const TreeLine &line, bool on_left, Bridge bridge) {
    return on_left ? line.line.m <= bridge.a->line.m : line.line.m >= bridge.c->line.m;
}

// True when the larger side of a node would hold more than about three quarters of its lines.
bool unbalanced(std::size_t one, std::size_t other) {
    const std::size_t total = one + other;
    return total >= 4 && 4 * std::max(one, other) > 3 * total + 4;
}

// Takes the lines of a subtree, by increasing slope, and frees its nodes.
template <class Node> void collect(Node *node, std::vector<TreeLine *> &lines) {
    if (node->left == nullptr) {
        lines.push_back(node->line);
    } else {
        collect(node->left, lines);
        collect(node->right, lines);
    }
    delete node;
}

// Frees the nodes of a subtree; the lines stay with their owner.
template <class Node> void destroy(Node *node) {
    if (node != nullptr) {
        destroy(node->left);
        destroy(node->right);
        delete node;
    }
}

} // namespace

EnvelopeTree::~EnvelopeTree() {
    destroy(root);
}

void EnvelopeTree::assign(const std::vector<TreeLine *> &lines) {
    destroy(root);
    root = nullptr;
    if (!lines.empty()) {
        const Part whole = build(lines.data(), lines.size());
        root = whole.node;
        root->rest = whole.hull;
    }
}

void EnvelopeTree::insert(TreeLine *line) {
    apply(line, Change::insert);
}

void EnvelopeTree::replace(TreeLine *line) {
    apply(line, Change::replace);
}

void EnvelopeTree::erase(TreeLine *line) {
    apply(line, Change::erase);
}

const TreeLine *EnvelopeTree::first() const {
    return root == nullptr ? nullptr : leftmost(root->rest);
}

const TreeLine *EnvelopeTree::holder(double x) const {
    // The first line of the envelope whose piece ends beyond x, the last ending at the largest
    // double; beyond it x counts as the double below, as pieces() leaves out a line that
    // starts there.
    const double at = looked_up_at(x);
    const TreeLine *best = nullptr;
    for (const TreeLine *line = root->rest; line != nullptr;) {
        const double to =
            line->next == nullptr ? open_end : breakpoint(line->line, line->next->line);
        if (to > at) {
            best = line;
            line = line->left;
        } else {
            line = line->right;
        }
    }
    return best;
}

// Makes the change at the root, or makes the first leaf.
void EnvelopeTree::apply(TreeLine *line, Change change) {
    if (root == nullptr) {
        root = new Node;
        root->key = line->line.m;
        root->line = line;
        root->rest = alone(line);
        return;
    }
    const Part part = update(root, root->rest, line, change);
    root = part.node;
    if (root != nullptr) {
        root->rest = part.hull;
    }
}

// Makes the change under the node, given its whole envelope; returns what takes the node's
// place (nothing when its last line went) and its whole envelope. A node that the change would
// leave unbalanced is built again. An envelope whose side's envelope stayed, or that did not
// hold the line erased, stays too, bridge and all: the lines that the erase brings back lie
// below the line erased, which lay below the envelope. So does one that does not hold the
// line inserted.
EnvelopeTree::Part EnvelopeTree::update(Node *node, TreeLine *hull, TreeLine *line, Change change) {
    if (node->left == nullptr) {
        return change_leaf(node, hull, line, change);
    }
    const bool to_left = line->line.m <= node->key;
    Node *const side = to_left ? node->left : node->right;
    const std::size_t other = (to_left ? node->right : node->left)->leaves;
    const std::size_t after = side->leaves + (change == Change::insert) - (change == Change::erase);
    if (after > 0 && unbalanced(after, other)) {
        return rebuild(node, line, change);
    }
    TreeLine *left;
    TreeLine *right;
    const Bridge old = open(node, hull, left, right);
    const Part part = update(side, to_left ? left : right, line, change);
    const bool may_change =
        part.changed && (change != Change::erase || on_stretch(*line, to_left, old));
    if (part.node == nullptr) {
        const Part kept =
            to_left ? Part{node->right, right, may_change} : Part{node->left, left, may_change};
        delete node;
        return kept;
    }
    (to_left ? node->left : node->right) = part.node;
    (to_left ? left : right) = part.hull;
    node->leaves = after + other;
    if (!may_change) {
        return {node, close(node, left, right, old), false};
    }
    const Bridge now = bridge(left, right, node->key);
    return {node, close(node, left, right, now),
            change != Change::insert || on_stretch(*line, to_left, now)};
}

// Makes the change at a leaf: a leaf of two lines, the leaf's line put in the other's place,
// or none.
EnvelopeTree::Part EnvelopeTree::change_leaf(Node *leaf, TreeLine *, TreeLine *line,
                                             Change change) {
    if (change == Change::erase) {
        delete leaf;
        return {nullptr, nullptr, true};
    }
    if (change == Change::replace) {
        leaf->line = line;
        return {leaf, alone(line), true};
    }
    Node *const added = new Node;
    added->key = line->line.m;
    added->line = line;
    Node *const inner = new Node;
    const bool before = line->line.m < leaf->key;
    inner->left = before ? added : leaf;
    inner->right = before ? leaf : added;
    inner->key = inner->left->key;
    inner->leaves = 2;
    return {inner, close(inner, alone(inner->left->line), alone(inner->right->line)), true};
}

// Builds the node's lines again with the change made, balanced.
EnvelopeTree::Part EnvelopeTree::rebuild(Node *node, TreeLine *line, Change change) {
    std::vector<TreeLine *> lines;
    lines.reserve(node->leaves + 1);
    collect(node, lines);
    const auto place =
        std::lower_bound(lines.begin(), lines.end(), line->line.m,
                         [](const TreeLine *held, double m) { return held->line.m < m; });
    if (change == Change::insert) {
        lines.insert(place, line);
    } else if (change == Change::replace) {
        *place = line;
    } else {
        lines.erase(place);
    }
    return build(lines.data(), lines.size());
}

// A balanced tree of count >= 1 lines by increasing slope, with its whole envelope.
EnvelopeTree::Part EnvelopeTree::build(TreeLine *const *lines, std::size_t count) {
    Node *const node = new Node;
    node->leaves = count;
    if (count == 1) {
        node->key = lines[0]->line.m;
        node->line = lines[0];
        return {node, alone(lines[0]), true};
    }
    const std::size_t half = count / 2;
    const Part left = build(lines, half);
    const Part right = build(lines + half, count - half);
    node->left = left.node;
    node->right = right.node;
    node->key = lines[half - 1]->line.m;
    return {node, close(node, left.hull, right.hull), true};
}

} // namespace hidden_lines::detail
