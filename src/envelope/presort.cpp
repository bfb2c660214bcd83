// Dropping the lines surely hidden against polygons of sampled lines, and the sample sort.
#include "presort.h"
#include "hull.h"
#include "parallel.h"
#include "predicates.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace hidden_lines::detail {
namespace {

constexpr std::size_t entries_per_writer = worth_a_thread::written_entries;
constexpr std::size_t entries_per_thread = worth_a_thread::sieved_entries;
// Entries below which sorting them all costs less than looking for the hidden ones first.
constexpr std::size_t drop_from = std::size_t{1} << 14;
// Entries of the sample whose envelope is the first polygon.
constexpr std::size_t sample_size = 4096;
// A sample with more lines than this on its envelope tells of an input mostly visible, which
// dropping would not shrink.
constexpr std::size_t most_visible = sample_size / 16;
// Rounds of a polygon refined by what the round before found.
constexpr int rounds = 4;

Dual dual(const Entry &entry) {
    return {entry.slope, entry.intercept};
}

// The order of the sort: by slope, of equal slopes by index. An object rather than a function,
// so that every sort inlines it instead of calling through a pointer.
constexpr auto before = [](const Entry &a, const Entry &b) {
    return a.slope < b.slope || (a.slope == b.slope && a.index < b.index);
};

// How far t lies above the chord from p to q, by doubles, in a measure that grows with the
// distance, for choosing the next corner: (bt - bp)(mq - mp) + (bp - bq)(mt - mp).
double lift(const Dual &p, const Dual &q, const Dual &t) {
    return (t.b - p.b) * (q.m - p.m) + (p.b - q.b) * (t.m - p.m);
}

// What a round finds of the entries it keeps, for the next polygon: the one farthest above
// each chord, and the ones of the least and the greatest slope outside the polygon's slopes.
// Of equal candidates the earliest by index wins, so that parts found on any number of threads
// give one answer.
struct Findings {
    std::vector<Entry> farthest;
    std::vector<double> lifts;
    bool has_low = false;
    bool has_high = false;
    Entry low{};
    Entry high{};

    explicit Findings(std::size_t chords) : farthest(chords), lifts(chords, 0.0) {}

    void above(std::size_t chord, const Entry &entry, double height) {
        if (height > lifts[chord] ||
            (height == lifts[chord] && height > 0 && entry.index < farthest[chord].index)) {
            lifts[chord] = height;
            farthest[chord] = entry;
        }
    }

    // The entry outside the polygon's slopes, below them when `below`.
    void outside(const Entry &entry, bool below) {
        const auto better = [&](const Entry &a, const Entry &b) {
            const bool steeper = below ? a.slope < b.slope : a.slope > b.slope;
            return steeper ||
                   (a.slope == b.slope && (a.intercept > b.intercept ||
                                           (a.intercept == b.intercept && a.index < b.index)));
        };
        bool &has = below ? has_low : has_high;
        Entry &best = below ? low : high;
        if (!has || better(entry, best)) {
            best = entry;
            has = true;
        }
    }

    void add(const Findings &other) {
        for (std::size_t c = 0; c < farthest.size(); ++c) {
            if (other.lifts[c] > 0) {
                above(c, other.farthest[c], other.lifts[c]);
            }
        }
        if (other.has_low) {
            outside(other.low, true);
        }
        if (other.has_high) {
            outside(other.high, false);
        }
    }
};

// A convex polygon through lines of the input by increasing slope, and the chord between each
// two neighbours: every line below it is uppermost nowhere.
class Polygon {
public:
    // The upper envelope of the candidates, given in any order, by the solver's exact test: of
    // each slope the highest, then the ones that the stack pass keeps.
    explicit Polygon(std::vector<Dual> candidates) : scale(scale_of(candidates)) {
        for (Dual &candidate : candidates) {
            candidate = scale.of(candidate);
        }
        std::sort(candidates.begin(), candidates.end(), [](const Dual &a, const Dual &b) {
            return a.m < b.m || (a.m == b.m && a.b > b.b);
        });
        // The highest of a slope comes first, and no candidate is earlier than another.
        candidates.erase(keep_one_per_slope(
                             candidates.begin(), candidates.end(),
                             [](const Dual &line) { return line.m; },
                             [](const Dual &line) { return line.b; },
                             [](const Dual &, const Dual &) { return false; }),
                         candidates.end());
        candidates.resize(stack_pass(
            candidates.data(), candidates.size(), candidates.data(),
            [](const Dual &p, const Dual &t, const Dual &q) { return hidden_between(p, t, q); }));
        corners = std::move(candidates);
        for (std::size_t c = 0; c + 1 < corners.size(); ++c) {
            chords.emplace_back(corners[c], corners[c + 1]);
        }
    }

    // The scale of the candidates where it takes them all exactly, else none.
    static Scale scale_of(const std::vector<Dual> &candidates) {
        Magnitudes seen;
        for (const Dual &candidate : candidates) {
            seen.add(candidate);
        }
        const Scale scale = seen.scale();
        const bool exact = std::all_of(candidates.begin(), candidates.end(),
                                       [&](const Dual &c) { return scale.exact(c, scale.of(c)); });
        return exact ? scale : Scale();
    }

    std::size_t size() const { return corners.size(); }
    std::size_t chord_count() const { return chords.size(); }

    // True when the entry is surely uppermost nowhere: below the chord whose ends' slopes lie
    // on either side of its own, by the chord's test, or below the corner of its slope, all
    // scaled, and scaled exactly. Tells the findings of an entry it keeps.
    bool hides(const Entry &entry, Findings &found) const {
        const Dual t = scale.of(dual(entry));
        if (t.m < corners.front().m || t.m > corners.back().m) {
            found.outside(entry, t.m < corners.front().m);
            return false;
        }
        const auto at = std::lower_bound(corners.begin(), corners.end(), t.m,
                                         [](const Dual &corner, double m) { return corner.m < m; });
        if (at->m == t.m) {
            return t.b < at->b && scale.exact(dual(entry), t);
        }
        const auto chord = static_cast<std::size_t>(at - corners.begin()) - 1;
        if (t.b < chords[chord].bound(t) && scale.exact(dual(entry), t)) {
            return true;
        }
        found.above(chord, entry, lift(corners[chord], corners[chord + 1], t));
        return false;
    }

    // The corners and what was found, as the candidates of the next polygon.
    std::vector<Dual> candidates(const Findings &found) const {
        std::vector<Dual> next;
        for (const Dual &corner : corners) {
            next.push_back(scale.back(corner));
        }
        for (std::size_t c = 0; c < chords.size(); ++c) {
            if (found.lifts[c] > 0) {
                next.push_back(dual(found.farthest[c]));
            }
        }
        if (found.has_low) {
            next.push_back(dual(found.low));
        }
        if (found.has_high) {
            next.push_back(dual(found.high));
        }
        return next;
    }

private:
    Scale scale;
    std::vector<Dual> corners; // scaled
    std::vector<Chord> chords;
};

// Entries written down, as a source of entries like the lines: all of them finite.
struct Written {
    const Entry *entries;
    std::size_t count;

    std::size_t size() const { return count; }
    bool finite(std::size_t) const { return true; }
    Entry operator[](std::size_t i) const { return entries[i]; }
};

// The polygon of the envelope of a sample of the source's entries, evenly spread over them;
// none when a line of the sample has a value that is not finite.
template <class Source> std::optional<Polygon> sample_polygon(const Source &source) {
    const std::size_t count = std::min(source.size(), sample_size);
    std::vector<Dual> sample;
    sample.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at =
            part_start(source.size(), static_cast<unsigned>(count), static_cast<unsigned>(i));
        if (!source.finite(at)) {
            return std::nullopt;
        }
        sample.push_back(dual(source[at]));
    }
    return Polygon(std::move(sample));
}

// Whether dropping pays for entries whose sample makes the polygon: not when the sample tells
// of an input mostly visible.
bool worth_dropping(const Polygon &polygon, std::size_t entries) {
    return entries <= sample_size || polygon.size() <= most_visible;
}

// Keeps those of source[0, count) that the polygon does not hide, in their order, at the front
// of `into`, which may hold the source's own entries; returns how many, and what was found of
// them. Each part stops at its first line with a value that is not finite: the least index of
// those goes to not_finite.
template <class Source>
std::size_t keep_unhidden(const Source &source, std::size_t count, const Polygon &polygon,
                          unsigned threads, Entry *into, Findings &found, std::size_t &not_finite) {
    const unsigned parts = parts_for(threads, count, entries_per_thread);
    std::vector<Findings> part_found(parts, Findings(0));
    std::vector<std::size_t> kept(parts);
    std::vector<std::size_t> faults(parts, not_finite);
    run_parts(parts, [&](unsigned k) {
        // Each part's findings are its thread's own until it ends: findings of several parts on
        // one cache line would have every thread wait for the others' writes.
        Findings mine(polygon.chord_count());
        const std::size_t from = part_start(count, parts, k);
        const std::size_t to = part_start(count, parts, k + 1);
        std::size_t out = from;
        for (std::size_t i = from; i < to; ++i) {
            if (!source.finite(i)) {
                faults[k] = i;
                break;
            }
            const Entry entry = source[i];
            into[out] = entry;
            out += !polygon.hides(entry, mine);
        }
        kept[k] = out - from;
        part_found[k] = std::move(mine);
    });
    not_finite = *std::min_element(faults.begin(), faults.end());
    std::size_t total = 0;
    for (unsigned k = 0; k < parts; ++k) {
        const std::size_t from = part_start(count, parts, k);
        if (from != total) {
            std::copy(into + from, into + from + kept[k], into + total);
        }
        total += kept[k];
        found.add(part_found[k]);
    }
    return total;
}

// Drops the surely hidden of the source's entries in rounds, each against the polygon refined
// by the round before: the first reads the source, each writes what it keeps at the front of
// `kept`, and the next reads it there. Returns how many are kept. Stops at a line with a value
// that is not finite, whose least index goes to not_finite.
template <class Source>
std::size_t drop_in_rounds(const Source &source, Polygon polygon, Entry *kept, unsigned threads,
                           std::size_t &not_finite) {
    std::size_t count = source.size();
    for (int round = 0; round < rounds; ++round) {
        Findings found(polygon.chord_count());
        const std::size_t left =
            round == 0 ? keep_unhidden(source, count, polygon, threads, kept, found, not_finite)
                       : keep_unhidden(Written{kept, count}, count, polygon, threads, kept, found,
                                       not_finite);
        if (not_finite != source.size()) {
            return 0;
        }
        const bool shrunk = 2 * left <= count;
        count = left;
        if (!shrunk) {
            break;
        }
        polygon = Polygon(polygon.candidates(found));
    }
    return count;
}

// Writes the entries of all the lines, each part its own share, its pages faulted in first: one
// thread would spend longer on the faults than on the writes. Each part stops at its first line
// with a value that is not finite: the least index of those goes to not_finite.
void write_entries(const Lines &lines, Entry *entries, unsigned threads, std::size_t &not_finite) {
    const std::size_t count = lines.size();
    const unsigned parts = parts_for(threads, count, entries_per_writer);
    std::vector<std::size_t> faults(parts, not_finite);
    run_parts(parts, [&](unsigned k) {
        const std::size_t from = part_start(count, parts, k);
        const std::size_t to = part_start(count, parts, k + 1);
        populate(entries + from, (to - from) * sizeof(Entry));
        for (std::size_t i = from; i < to; ++i) {
            if (!lines.finite(i)) {
                faults[k] = i;
                return;
            }
            entries[i] = lines[i];
        }
    });
    not_finite = *std::min_element(faults.begin(), faults.end());
}

// The bucket of each entry in the sample sort, and where each part's entries of each bucket go.
struct Buckets {
    std::vector<Entry> splitters;
    UninitialisedVector<std::uint16_t> of; // the bucket of each entry, written by its part
    std::vector<std::size_t> start;        // [part * count + bucket]: where its entries go
    std::vector<std::size_t> bucket_start; // where each bucket starts, and the end
    std::size_t count;

    std::size_t bucket(const Entry &entry) const {
        return static_cast<std::size_t>(
            std::upper_bound(splitters.begin(), splitters.end(), entry, before) -
            splitters.begin());
    }
};

// Splitters from a sorted sample, 32 entries a bucket, four buckets a part.
Buckets make_buckets(const Entries &entries, unsigned parts) {
    Buckets buckets;
    buckets.count = std::size_t{4} * parts;
    const std::size_t per_bucket = 32;
    std::vector<Entry> sample;
    const std::size_t size = buckets.count * per_bucket;
    for (std::size_t i = 0; i < size; ++i) {
        sample.push_back(entries[part_start(entries.size(), static_cast<unsigned>(size),
                                            static_cast<unsigned>(i))]);
    }
    std::sort(sample.begin(), sample.end(), before);
    for (std::size_t b = 1; b < buckets.count; ++b) {
        buckets.splitters.push_back(sample[b * per_bucket]);
    }
    buckets.of.resize(entries.size());
    buckets.start.assign(parts * buckets.count, 0);
    return buckets;
}

// Counts each part's entries of each bucket, then sets where they go: bucket by bucket, each
// part's after those of the parts before.
void place_buckets(const Entries &entries, unsigned parts, Buckets &buckets) {
    const std::size_t n = entries.size();
    run_parts(parts, [&](unsigned k) {
        std::size_t *counts = buckets.start.data() + k * buckets.count;
        for (std::size_t i = part_start(n, parts, k); i < part_start(n, parts, k + 1); ++i) {
            const std::size_t b = buckets.bucket(entries[i]);
            buckets.of[i] = static_cast<std::uint16_t>(b);
            ++counts[b];
        }
    });
    std::size_t at = 0;
    for (std::size_t b = 0; b < buckets.count; ++b) {
        buckets.bucket_start.push_back(at);
        for (unsigned k = 0; k < parts; ++k) {
            std::size_t &start = buckets.start[k * buckets.count + b];
            const std::size_t size = start;
            start = at;
            at += size;
        }
    }
    buckets.bucket_start.push_back(at);
}

// Sample sort: the entries go to buckets between splitters on all parts at once, then the
// buckets are sorted on their own, each part taking the next bucket left, and copied back.
void sort_in_parts(Entries &entries, unsigned parts) {
    const std::size_t n = entries.size();
    Buckets buckets = make_buckets(entries, parts);
    place_buckets(entries, parts, buckets);
    const std::unique_ptr<Entry[]> spread(new Entry[n]);
    run_parts(parts, [&](unsigned k) {
        std::size_t *next = buckets.start.data() + k * buckets.count;
        for (std::size_t i = part_start(n, parts, k); i < part_start(n, parts, k + 1); ++i) {
            spread[next[buckets.of[i]]++] = entries[i];
        }
    });
    std::atomic<std::size_t> next_bucket{0};
    run_parts(parts, [&](unsigned) {
        for (std::size_t b = next_bucket++; b < buckets.count; b = next_bucket++) {
            Entry *from = spread.get() + buckets.bucket_start[b];
            Entry *to = spread.get() + buckets.bucket_start[b + 1];
            std::sort(from, to, before);
            std::copy(from, to, entries.begin() + static_cast<std::ptrdiff_t>(from - spread.get()));
        }
    });
}

} // namespace

void drop_surely_hidden(Entries &entries, unsigned threads) {
    const Written all{entries.data(), entries.size()};
    if (all.size() == 0) {
        return;
    }
    std::optional<Polygon> polygon = sample_polygon(all);
    if (!worth_dropping(*polygon, all.size())) {
        return;
    }
    std::size_t not_finite = all.size();
    entries.resize(drop_in_rounds(all, std::move(*polygon), entries.data(), threads, not_finite));
}

void sort_by_slope(Entries &entries, unsigned threads) {
    const unsigned parts = parts_for(threads, entries.size(), entries_per_thread);
    if (parts <= 1) {
        std::sort(entries.begin(), entries.end(), before);
        return;
    }
    sort_in_parts(entries, parts);
}

Unhidden less_surely_hidden(const Lines &lines, unsigned threads) {
    Unhidden result{Entries(lines.size()), lines.size()};
    advise_huge_pages(result.entries.data(), lines.size() * sizeof(Entry));
    std::optional<Polygon> polygon;
    if (lines.size() >= drop_from) {
        polygon = sample_polygon(lines);
    }
    if (polygon && worth_dropping(*polygon, lines.size())) {
        result.entries.resize(drop_in_rounds(lines, std::move(*polygon), result.entries.data(),
                                             threads, result.not_finite));
    } else {
        write_entries(lines, result.entries.data(), threads, result.not_finite);
    }
    if (result.not_finite != lines.size()) {
        result.entries.clear();
    }
    return result;
}

} // namespace hidden_lines::detail
