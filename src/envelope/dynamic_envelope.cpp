#include "evaluate.h"
#include "hidden_lines/envelope.h"
#include "predicates.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace hidden_lines {
namespace {

constexpr double max = std::numeric_limits<double>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A line held, as the upper side sees it: the lower side's lines are mirrored, (m, b) ->
// (-m, -b), so that its lowest line is the uppermost of these.
struct Held {
    Dual line;
    bool alive;
};

// A line of the envelope with the breakpoint where it starts: its crossing with the line before
// (-infinity for the first), rounded as the solver rounds it and with a zero made +0.
struct Member {
    Dual line;
    std::size_t id;
    mutable double from;
};

struct Slope {
    double m;
};

// The envelope's members by slope, and so by breakpoint too: a Slope finds a member by its
// slope, a double the members by where they start.
struct ByPlace {
    using is_transparent = void;
    bool operator()(const Member &a, const Member &b) const { return a.line.m < b.line.m; }
    bool operator()(const Member &a, Slope s) const { return a.line.m < s.m; }
    bool operator()(Slope s, const Member &a) const { return s.m < a.line.m; }
    bool operator()(const Member &a, double x) const { return a.from < x; }
    bool operator()(double x, const Member &a) const { return x < a.from; }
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

// Where the envelope passes from p to q, of a greater slope, as pieces give it.
double breakpoint(const Dual &p, const Dual &q) {
    const double x = crossing(p, q, false);
    return x == 0 ? 0.0 : x;
}

// Throws std::invalid_argument naming a value of a line that is not finite.
void check_finite(const char *what, double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument(std::string("DynamicEnvelope::insert: the ") + what + " is " +
                                    (std::isnan(value) ? "NaN"
                                     : value > 0       ? "+infinity"
                                                       : "-infinity"));
    }
}

} // namespace

// The lines held by id, the envelope's members, and, once a member was erased, every line held
// ranked by slope, from which the members that come to light are taken.
struct DynamicEnvelope::Lines {
    using Members = std::set<Member, ByPlace>;

    double sign;
    std::vector<Held> held;
    std::size_t alive = 0;
    Members members;
    bool ranked_ready = false;
    std::set<Ranked, ByRank> ranked;

    explicit Lines(Side side) : sign(side == Side::upper ? 1.0 : -1.0) {}

    // Adds the line to the envelope unless it is uppermost nowhere: a line of the same slope
    // decides by rank, the two around it by the exact test. The members it hides go.
    void join(const Dual &line, std::size_t id) {
        auto next = members.lower_bound(Slope{line.m});
        if (next != members.end() && next->line.m == line.m) {
            if (!(line.b > next->line.b || (line.b == next->line.b && id < next->id))) {
                return;
            }
            next = members.erase(next);
        }
        if (next != members.begin() && next != members.end() &&
            hidden_between(std::prev(next)->line, line, next->line)) {
            return;
        }
        const auto added = members.insert(next, Member{line, id, -infinity});
        drop_hidden_before(added);
        drop_hidden_after(added);
        set_from(added);
        if (std::next(added) != members.end()) {
            set_from(std::next(added));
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

    // Sets where a member starts, from the member before it.
    void set_from(Members::iterator member) const {
        member->from = member == members.begin()
                           ? -infinity
                           : breakpoint(std::prev(member)->line, member->line);
    }

    // Ranks every line held, the first time a member is erased.
    void rank_all() {
        if (ranked_ready) {
            return;
        }
        for (std::size_t id = 0; id < held.size(); ++id) {
            if (held[id].alive) {
                ranked.insert(Ranked{held[id].line.m, held[id].line.b, id});
            }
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
        const auto begin =
            has_p ? ranked.upper_bound(Slope{std::prev(after)->line.m}) : ranked.begin();
        const auto end = has_q ? ranked.lower_bound(Slope{after->line.m}) : ranked.end();
        std::vector<Member> stack;
        if (has_p) {
            stack.push_back(*std::prev(after));
        }
        for (auto line = begin; line != end; ++line) {
            if (!stack.empty() && line->m == stack.back().line.m) {
                continue; // a lower line of a slope whose best is on the stack already
            }
            push(stack, Member{{line->m, line->b}, line->id, -infinity});
        }
        if (has_q) {
            push(stack, *after);
            stack.pop_back();
        }
        for (std::size_t i = has_p ? 1 : 0; i < stack.size(); ++i) {
            set_from(members.insert(after, stack[i]));
        }
        if (has_q) {
            set_from(after);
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

    // The member whose piece holds x: the last to start at or before it. Beyond the largest
    // double only a member that starts below it can hold x, as pieces() leaves out a last line
    // that starts there.
    const Member &holder(double x) const {
        const double clamped = std::min(std::max(x, -max), std::nextafter(max, 0.0));
        return *std::prev(members.upper_bound(clamped));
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
    check_finite("slope", slope);
    check_finite("intercept", intercept);
    Lines &l = *lines;
    const Dual line{l.sign * slope, l.sign * intercept};
    const std::size_t id = l.held.size();
    l.held.push_back({line, true});
    ++l.alive;
    if (l.ranked_ready) {
        l.ranked.insert(Ranked{line.m, line.b, id});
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
        l.ranked.erase(Ranked{line.line.m, line.line.b, id});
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
    const Piece piece = lines->piece_of(member, 0, 0);
    return {member.id, detail::value_at(piece, x)};
}

std::vector<Piece> DynamicEnvelope::pieces() const {
    // The members whose pieces are of positive length, as the solver's lines become pieces: a
    // piece ends where the next member starts, the last at the largest double.
    std::vector<Piece> envelope;
    double end = -max;
    for (auto member = lines->members.begin(); member != lines->members.end(); ++member) {
        const auto next = std::next(member);
        const double to = next == lines->members.end() ? max : next->from;
        if (to > end) {
            envelope.push_back(lines->piece_of(*member, end, to));
            end = to;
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
