// DynamicEnvelope: the exact envelope of lines that come and go.
#include "envelope_tree.h"
#include "evaluate.h"
#include "hidden_lines/envelope.h"
#include "hull.h"
#include "predicates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace hidden_lines {
namespace {

using detail::breakpoint;
using detail::Dual;
using detail::EnvelopeTree;
using detail::hidden_between;
using detail::TreeLine;

using detail::open_end;

// A line of the envelope with the breakpoint where it ends: its crossing with the line after
// (the largest double for the last), rounded as the solver rounds it and with a zero made +0.
struct Member {
    Dual line;
    std::size_t id;
    mutable double to;
};

// A slope to look lines up by.
struct Slope {
    double m;
};

// The envelope's members by slope, and so by breakpoint too: a Slope finds a member by its
// slope, a double the members by where they end.
struct ByPlace {
    using is_transparent = void;
    bool operator()(const Member &a, const Member &b) const { return a.line.m < b.line.m; }
    bool operator()(const Member &a, Slope s) const { return a.line.m < s.m; }
    bool operator()(Slope s, const Member &a) const { return s.m < a.line.m; }
    bool operator()(const Member &a, double x) const { return a.to < x; }
    bool operator()(double x, const Member &a) const { return x < a.to; }
};

// Storage for the nodes of the envelope's tree: slots of one cache line each, aligned to it, so
// that a step down the tree reads one line of memory. Slots freed are used again; the memory
// goes with the pool.
class NodePool {
public:
    static constexpr std::size_t slot = 64;

    NodePool() = default;
    NodePool(const NodePool &) = delete;
    NodePool &operator=(const NodePool &) = delete;

    void *take() {
        if (free_slots == nullptr) {
            add_chunk();
        }
        Free *taken = free_slots;
        free_slots = taken->next;
        return taken;
    }

    void give_back(void *p) { free_slots = ::new (p) Free{free_slots}; }

private:
    struct Free {
        Free *next;
    };
    struct alignas(slot) Slot {
        unsigned char bytes[slot];
    };
    static constexpr std::size_t chunk_slots = 1024;

    void add_chunk() {
        chunks.push_back(std::make_unique<Slot[]>(chunk_slots));
        for (std::size_t i = chunk_slots; i-- > 0;) {
            give_back(&chunks.back()[i]);
        }
    }

    std::vector<std::unique_ptr<Slot[]>> chunks;
    Free *free_slots = nullptr;
};

// The allocator of the envelope's tree: single nodes that fit a slot from the pool, anything
// else from the heap.
template <class T> class PoolAllocator {
public:
    using value_type = T;

    explicit PoolAllocator(NodePool &nodes) : pool(&nodes) {}
    template <class U> PoolAllocator(const PoolAllocator<U> &other) : pool(other.pool) {}

    T *allocate(std::size_t n) {
        if (n == 1 && sizeof(T) <= NodePool::slot && alignof(T) <= NodePool::slot) {
            return static_cast<T *>(pool->take());
        }
        return std::allocator<T>().allocate(n);
    }

    void deallocate(T *p, std::size_t n) {
        if (n == 1 && sizeof(T) <= NodePool::slot && alignof(T) <= NodePool::slot) {
            pool->give_back(p);
        } else {
            std::allocator<T>().deallocate(p, n);
        }
    }

    template <class U> bool operator==(const PoolAllocator<U> &other) const {
        return pool == other.pool;
    }
    template <class U> bool operator!=(const PoolAllocator<U> &other) const {
        return pool != other.pool;
    }

    NodePool *pool;
};

// A line held, in the order that decides among lines of one slope: the highest first, of equal
// ones the earliest.
struct Ranked {
    double m;
    double b;
    std::size_t id;
};

struct ByRank {
    using is_transparent = void;
    bool operator()(const Ranked &a, const Ranked &c) const {
        if (a.m != c.m) {
            return a.m < c.m;
        }
        return a.b > c.b || (a.b == c.b && a.id < c.id);
    }
    bool operator()(const Ranked &a, Slope s) const { return a.m < s.m; }
    bool operator()(Slope s, const Ranked &a) const { return s.m < a.m; }
};

using Ranks = std::set<Ranked, ByRank, PoolAllocator<Ranked>>;

// A line held, as the upper side sees it: the lower side's lines are mirrored, (m, b) ->
// (-m, -b), so that its lowest line is the uppermost of these.
struct Held {
    Dual line;
    bool alive;
    Ranks::iterator rank; // once the lines are ranked
};

// Values by id, in chunks that stay where they are as more come.
template <class T> class Chunks {
public:
    std::size_t size() const { return count; }
    T &operator[](std::size_t id) { return chunks[id >> chunk_bits][id & chunk_mask]; }

    void push_back(const T &value) {
        if ((count & chunk_mask) == 0) {
            chunks.push_back(std::make_unique<T[]>(chunk_mask + 1));
        }
        (*this)[count++] = value;
    }

private:
    static constexpr unsigned chunk_bits = 12;
    static constexpr std::size_t chunk_mask = (std::size_t{1} << chunk_bits) - 1;
    std::vector<std::unique_ptr<T[]>> chunks;
    std::size_t count = 0;
};

// The line of an id as a line of the tree, its priority in the treaps a hash of the id.
TreeLine tree_line(const Dual &line, std::size_t id) {
    std::uint64_t z = id + 0x9e3779b97f4a7c15;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return {line,    id,     static_cast<std::uint32_t>(z ^ (z >> 31)), nullptr, nullptr,
            nullptr, nullptr};
}

// Throws std::invalid_argument naming the value of a line that is not finite, the slope first.
[[noreturn, gnu::cold]] void refuse_line(double slope, double intercept) {
    const bool slope_at_fault = !std::isfinite(slope);
    const double value = slope_at_fault ? slope : intercept;
    throw std::invalid_argument(std::string("DynamicEnvelope::insert: the ") +
                                (slope_at_fault ? "slope" : "intercept") + " is " +
                                (std::isnan(value) ? "NaN"
                                 : value > 0       ? "+infinity"
                                                   : "-infinity"));
}

} // namespace

// The lines held by id and the envelope's members; once a member is erased, every line held
// ranked by slope too, from which an erase takes the few lines it brings back; once an erase
// would bring back more, in place of the members, the best line of each slope in the tree,
// which brings them back without looking at each.
struct DynamicEnvelope::Lines {
    using Members = std::set<Member, ByPlace, PoolAllocator<Member>>;

    detail::Mirror mirror;
    Chunks<Held> held;
    std::size_t alive = 0;
    NodePool pool;
    Members members{ByPlace(), PoolAllocator<Member>(pool)};
    bool ranked_ready = false;
    Ranks ranked{ByRank(), PoolAllocator<Ranked>(pool)};
    bool in_tree = false;
    Chunks<TreeLine> tree_lines;
    EnvelopeTree tree;

    explicit Lines(Side side) : mirror(side) {}

    // Adds the line to the envelope unless it is uppermost nowhere: a line of the same slope
    // decides by rank, the two around it by the exact test. The members it hides go.
    void add(const Dual &line, std::size_t id) {
        auto next = members.lower_bound(Slope{line.m});
        if (next != members.end() && next->line.m == line.m) {
            if (!(line.b > next->line.b || (line.b == next->line.b && id < next->id))) {
                return;
            }
            next = members.erase(next); // the line, above it everywhere, is not hidden
        }
        if (next != members.begin() && next != members.end() &&
            hidden_between(std::prev(next)->line, line, next->line)) {
            return;
        }
        const auto added = members.insert(next, Member{line, id, open_end});
        drop_hidden_before(added);
        drop_hidden_after(added);
        set_to(added);
        if (added != members.begin()) {
            set_to(std::prev(added));
        }
    }

    // Drops the members before `added` that it hides, nearest first.
    void drop_hidden_before(Members::iterator added) {
        while (added != members.begin() && std::prev(added) != members.begin()) {
            const auto before = std::prev(added);
            if (!hidden_between(std::prev(before)->line, before->line, added->line)) {
                return;
            }
            members.erase(before);
        }
    }

    // Drops the members after `added` that it hides, nearest first.
    void drop_hidden_after(Members::iterator added) {
        for (auto after = std::next(added);
             after != members.end() && std::next(after) != members.end();) {
            if (!hidden_between(added->line, after->line, std::next(after)->line)) {
                return;
            }
            after = members.erase(after);
        }
    }

    // Sets where a member ends, from the member after it.
    void set_to(Members::iterator member) const {
        const auto next = std::next(member);
        member->to = next == members.end() ? open_end : breakpoint(member->line, next->line);
    }

    // Ranks every line held, the first time a member is erased: sorted first, so that each
    // goes in at the end.
    void rank_all() {
        if (ranked_ready) {
            return;
        }
        std::vector<Ranked> lines;
        lines.reserve(alive);
        for (std::size_t id = 0; id < held.size(); ++id) {
            if (held[id].alive) {
                lines.push_back(Ranked{held[id].line.m, held[id].line.b, id});
            }
        }
        std::sort(lines.begin(), lines.end(), ByRank());
        for (const Ranked &line : lines) {
            held[line.id].rank = ranked.insert(ranked.end(), line);
        }
        ranked_ready = true;
    }

    // The ranked lines an erase may look at before the tree takes over: O(log n), so that an
    // erase takes O(log^2 n) time either way.
    std::size_t look_limit() const {
        std::size_t bits = 0;
        for (std::size_t n = alive; n != 0; n >>= 1) {
            ++bits;
        }
        return 4 * bits;
    }

    // Takes the member away and brings to light the lines its neighbours p and q do not hide:
    // the best of each slope between theirs, through the stack pass from p to q. Neither p nor
    // q goes, since erasing a line hides none. False, with nothing changed, when more lines
    // than look_limit() are ranked between them.
    bool uncover(Members::iterator member) {
        const bool has_p = member != members.begin();
        const auto after = std::next(member);
        const bool has_q = after != members.end();
        // p and q are the best of their slopes, the first ranked of each.
        auto begin = has_p ? std::next(held[std::prev(member)->id].rank) : ranked.begin();
        while (has_p && begin != ranked.end() && begin->m == std::prev(member)->line.m) {
            ++begin;
        }
        const auto end = has_q ? held[after->id].rank : ranked.end();
        std::vector<Member> stack;
        if (has_p) {
            stack.push_back(*std::prev(member));
        }
        std::size_t limit = look_limit();
        for (auto line = begin; line != end; ++line) {
            if (limit-- == 0) {
                return false;
            }
            stack.push_back(Member{{line->m, line->b}, line->id, open_end});
        }
        if (has_q) {
            stack.push_back(*after);
        }
        // Ranked lines of a slope come best first, the order of their ids among equal ones.
        stack.erase(detail::keep_one_per_slope(
                        stack.begin(), stack.end(), [](const Member &m) { return m.line.m; },
                        [](const Member &m) { return m.line.b; },
                        [](const Member &a, const Member &b) { return a.id < b.id; }),
                    stack.end());
        const auto hidden = [](const Member &p, const Member &t, const Member &q) {
            return hidden_between(p.line, t.line, q.line);
        };
        stack.resize(detail::stack_pass(stack.data(), stack.size(), stack.data(), hidden) -
                     (has_q ? 1 : 0));
        const auto first = has_p ? std::prev(member) : members.end();
        members.erase(member);
        for (std::size_t i = has_p ? 1 : 0; i < stack.size(); ++i) {
            members.insert(after, stack[i]);
        }
        for (auto m = has_p ? first : members.begin(); m != after; ++m) {
            set_to(m);
        }
        return true;
    }

    // Moves to the tree, when an erase would look at too many lines: builds the tree of the
    // best of each slope ranked.
    void to_tree() {
        for (std::size_t id = 0; id < held.size(); ++id) {
            tree_lines.push_back(tree_line(held[id].line, id));
        }
        std::vector<TreeLine *> best;
        best.reserve(ranked.size());
        for (const Ranked &line : ranked) {
            best.push_back(&tree_lines[line.id]);
        }
        best.erase(detail::keep_one_per_slope(
                       best.begin(), best.end(), [](const TreeLine *t) { return t->line.m; },
                       [](const TreeLine *t) { return t->line.b; },
                       [](const TreeLine *a, const TreeLine *b) { return a->id < b->id; }),
                   best.end());
        tree.assign(best);
        members.clear();
        in_tree = true;
    }

    // Ranks a line inserted; the best of its slope goes into the tree.
    void enter_tree(std::size_t id) {
        tree_lines.push_back(tree_line(held[id].line, id));
        const auto rank = ranked.insert(Ranked{held[id].line.m, held[id].line.b, id}).first;
        held[id].rank = rank;
        if (rank != ranked.begin() && std::prev(rank)->m == rank->m) {
            return;
        }
        const auto next = std::next(rank);
        if (next != ranked.end() && next->m == rank->m) {
            tree.replace(&tree_lines[id]);
        } else {
            tree.insert(&tree_lines[id]);
        }
    }

    // Takes an erased line's rank away; when it was the best of its slope, the next best takes
    // its place in the tree, or none.
    void leave_tree(std::size_t id) {
        const auto rank = held[id].rank;
        const bool best = rank == ranked.begin() || std::prev(rank)->m != rank->m;
        const auto next = ranked.erase(rank);
        if (!best) {
            return;
        }
        if (next != ranked.end() && next->m == held[id].line.m) {
            tree.replace(&tree_lines[next->id]);
        } else {
            tree.erase(&tree_lines[id]);
        }
    }

    // The member whose piece holds x: the first to end beyond it, the last ending at open_end.
    const Member &holder(double x) const { return *members.upper_bound(detail::looked_up_at(x)); }

    Piece piece_of(const Dual &line, std::size_t id, double from, double to) const {
        return {id, mirror(line.m), mirror(line.b), from, to};
    }

    // Adds the piece of a line of the envelope that ends at `to`, as the solver's lines become
    // pieces.
    void add_piece(detail::PiecesInOrder &envelope, const Dual &line, std::size_t id,
                   double to) const {
        envelope.add(id, mirror(line.m), mirror(line.b), to);
    }
};

DynamicEnvelope::DynamicEnvelope(Side side) : lines(std::make_unique<Lines>(side)) {}
DynamicEnvelope::~DynamicEnvelope() = default;
DynamicEnvelope::DynamicEnvelope(DynamicEnvelope &&) noexcept = default;
DynamicEnvelope &DynamicEnvelope::operator=(DynamicEnvelope &&) noexcept = default;

std::size_t DynamicEnvelope::insert(double slope, double intercept) {
    if (!(std::fabs(slope) <= open_end && std::fabs(intercept) <= open_end)) {
        refuse_line(slope, intercept);
    }
    Lines &l = *lines;
    const Dual line{l.mirror(slope), l.mirror(intercept)};
    const std::size_t id = l.held.size();
    l.held.push_back({line, true, {}});
    ++l.alive;
    if (l.in_tree) {
        l.enter_tree(id);
        return id;
    }
    if (l.ranked_ready) {
        l.held[id].rank = l.ranked.insert(Ranked{line.m, line.b, id}).first;
    }
    l.add(line, id);
    return id;
}

void DynamicEnvelope::erase(std::size_t id) {
    Lines &l = *lines;
    if (id >= l.held.size() || !l.held[id].alive) {
        throw std::invalid_argument("DynamicEnvelope::erase: no line of id " + std::to_string(id) +
                                    " is held");
    }
    Held &line = l.held[id];
    line.alive = false;
    --l.alive;
    if (l.in_tree) {
        l.leave_tree(id);
        return;
    }
    if (l.ranked_ready) {
        l.ranked.erase(line.rank);
    }
    const auto member = l.members.find(Slope{line.line.m});
    if (member != l.members.end() && member->id == id) {
        l.rank_all();
        if (!l.uncover(member)) {
            l.to_tree();
        }
    }
}

DynamicEnvelope::Value DynamicEnvelope::at(double x) const {
    if (std::isnan(x)) {
        throw std::invalid_argument("DynamicEnvelope::at: x is NaN");
    }
    if (lines->alive == 0) {
        throw std::out_of_range("DynamicEnvelope::at: the envelope holds no line");
    }
    if (lines->in_tree) {
        const TreeLine &line = *lines->tree.holder(x);
        return {line.id, detail::value_at(lines->piece_of(line.line, line.id, 0, 0), x)};
    }
    const Member &member = lines->holder(x);
    return {member.id, detail::value_at(lines->piece_of(member.line, member.id, 0, 0), x)};
}

std::vector<Piece> DynamicEnvelope::pieces() const {
    // The members whose pieces are of positive length, as the solver's lines become pieces: a
    // piece ends where the next member starts, the last at the largest double.
    detail::PiecesInOrder envelope(lines->in_tree ? 0 : lines->members.size());
    if (lines->in_tree) {
        for (const TreeLine *line = lines->tree.first(); line != nullptr; line = line->next) {
            const double to =
                line->next == nullptr ? open_end : breakpoint(line->line, line->next->line);
            lines->add_piece(envelope, line->line, line->id, to);
        }
    }
    for (const Member &member : lines->members) {
        lines->add_piece(envelope, member.line, member.id, member.to);
    }
    return envelope.pieces();
}

std::size_t DynamicEnvelope::size() const {
    return lines->alive;
}

} // namespace hidden_lines
