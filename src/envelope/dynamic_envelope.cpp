#include "evaluate.h"
#include "hidden_lines/envelope.h"
#include "predicates.h"

#include <algorithm>
#include <cmath>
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

using detail::crossing;
using detail::Dual;
using detail::hidden_between;

constexpr double max = std::numeric_limits<double>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double below_max = 0x1.ffffffffffffep+1023; // the double next below max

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

    explicit PoolAllocator(NodePool &pool) : pool(&pool) {}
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

// The lines held by id, in chunks that stay where they are as more come.
class HeldLines {
public:
    std::size_t size() const { return count; }
    Held &operator[](std::size_t id) { return chunks[id >> chunk_bits][id & chunk_mask]; }

    void push_back(const Held &line) {
        if ((count & chunk_mask) == 0) {
            chunks.push_back(std::make_unique<Held[]>(chunk_mask + 1));
        }
        (*this)[count++] = line;
    }

private:
    static constexpr unsigned chunk_bits = 12;
    static constexpr std::size_t chunk_mask = (std::size_t{1} << chunk_bits) - 1;
    std::vector<std::unique_ptr<Held[]>> chunks;
    std::size_t count = 0;
};

// Where the envelope passes from p to q, of a greater slope, as pieces give it.
double breakpoint(const Dual &p, const Dual &q) {
    const double x = crossing(p, q, false);
    return x == 0 ? 0.0 : x;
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

// The lines held by id, the envelope's members, and, once a member was erased, every line held
// ranked by slope, from which the members that come to light are taken.
struct DynamicEnvelope::Lines {
    using Members = std::set<Member, ByPlace, PoolAllocator<Member>>;

    double sign;
    HeldLines held;
    std::size_t alive = 0;
    NodePool pool;
    Members members{ByPlace(), PoolAllocator<Member>(pool)};
    bool ranked_ready = false;
    Ranks ranked{ByRank(), PoolAllocator<Ranked>(pool)};

    explicit Lines(Side side) : sign(side == Side::upper ? 1.0 : -1.0) {}

    // Adds the line to the envelope unless it is uppermost nowhere: a line of the same slope
    // decides by rank, the two around it by the exact test. The members it hides go.
    void join(const Dual &line, std::size_t id) {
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
        const auto added = members.insert(next, Member{line, id, max});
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
        member->to = next == members.end() ? max : breakpoint(member->line, next->line);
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

    // Takes the member away and brings to light the lines its neighbours p and q do not hide:
    // the best of each slope between theirs, through the stack pass from p to q. Neither p nor
    // q goes, since erasing a line hides none.
    void erase_member(Members::iterator member) {
        const auto after = members.erase(member);
        const bool has_p = after != members.begin();
        const bool has_q = after != members.end();
        // p and q are the best of their slopes, the first ranked of each.
        auto begin = has_p ? std::next(held[std::prev(after)->id].rank) : ranked.begin();
        while (has_p && begin != ranked.end() && begin->m == std::prev(after)->line.m) {
            ++begin;
        }
        const auto end = has_q ? held[after->id].rank : ranked.end();
        std::vector<Member> stack;
        if (has_p) {
            stack.push_back(*std::prev(after));
        }
        for (auto line = begin; line != end; ++line) {
            if (!stack.empty() && line->m == stack.back().line.m) {
                continue; // a lower line of a slope whose best is on the stack already
            }
            push(stack, Member{{line->m, line->b}, line->id, max});
        }
        if (has_q) {
            push(stack, *after);
            stack.pop_back();
        }
        const auto first = has_p ? std::prev(after) : members.end();
        for (std::size_t i = has_p ? 1 : 0; i < stack.size(); ++i) {
            members.insert(after, stack[i]);
        }
        for (auto member = has_p ? first : members.begin(); member != after; ++member) {
            set_to(member);
        }
    }

    // One step of the stack pass: the lines on top that q hides go, then q goes on. The first
    // line stays: it is p, or the line of the least slope of all.
    static void push(std::vector<Member> &stack, const Member &q) {
        while (stack.size() >= 2 &&
               hidden_between(stack[stack.size() - 2].line, stack.back().line, q.line)) {
            stack.pop_back();
        }
        stack.push_back(q);
    }

    // The member whose piece holds x: the first to end beyond it, the last ending at the
    // largest double. pieces() leaves out a line that ends at the least double or starts at the
    // largest, so x counts as one of them when beyond, and the largest as the double below.
    const Member &holder(double x) const {
        return *members.upper_bound(std::min(std::max(x, -max), below_max));
    }

    Piece piece_of(const Member &member, double from, double to) const {
        return {member.id, sign * member.line.m, sign * member.line.b, from, to};
    }
};

DynamicEnvelope::DynamicEnvelope(Side side) : lines(std::make_unique<Lines>(side)) {}
DynamicEnvelope::~DynamicEnvelope() = default;
DynamicEnvelope::DynamicEnvelope(DynamicEnvelope &&) noexcept = default;
DynamicEnvelope &DynamicEnvelope::operator=(DynamicEnvelope &&) noexcept = default;

std::size_t DynamicEnvelope::insert(double slope, double intercept) {
    if (!(std::fabs(slope) <= max && std::fabs(intercept) <= max)) {
        refuse_line(slope, intercept);
    }
    Lines &l = *lines;
    const Dual line{l.sign * slope, l.sign * intercept};
    const std::size_t id = l.held.size();
    l.held.push_back({line, true, {}});
    ++l.alive;
    if (l.ranked_ready) {
        l.held[id].rank = l.ranked.insert(Ranked{line.m, line.b, id}).first;
    }
    l.join(line, id);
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
    if (l.ranked_ready) {
        l.ranked.erase(line.rank);
    }
    const auto member = l.members.find(Slope{line.line.m});
    if (member != l.members.end() && member->id == id) {
        l.rank_all();
        l.erase_member(member);
    }
}

DynamicEnvelope::Value DynamicEnvelope::at(double x) const {
    if (std::isnan(x)) {
        throw std::invalid_argument("DynamicEnvelope::at: x is NaN");
    }
    if (lines->members.empty()) {
        throw std::out_of_range("DynamicEnvelope::at: the envelope holds no line");
    }
    const Member &member = lines->holder(x);
    return {member.id, detail::value_at(lines->piece_of(member, 0, 0), x)};
}

std::vector<Piece> DynamicEnvelope::pieces() const {
    // The members whose pieces are of positive length, as the solver's lines become pieces: a
    // piece ends where the next member starts, the last at the largest double.
    std::vector<Piece> envelope;
    double end = -max;
    for (const Member &member : lines->members) {
        if (member.to > end) {
            envelope.push_back(lines->piece_of(member, end, member.to));
            end = member.to;
        }
    }
    if (!envelope.empty()) {
        envelope.front().from = -infinity;
        envelope.back().to = infinity;
    }
    return envelope;
}

std::size_t DynamicEnvelope::size() const {
    return lines->alive;
}

} // namespace hidden_lines
