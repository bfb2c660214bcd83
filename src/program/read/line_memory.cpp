// Reserving and copying lines in memory backed by huge pages.
#include "read/line_memory.h"
#include "memory.h"

void reserve_lines(std::vector<Line> &lines, std::size_t count) {
    lines.reserve(count);
    hidden_lines::detail::advise_huge_pages(lines.data(), count * sizeof(Line));
}

std::vector<Line> copy_of(const std::vector<Line> &lines) {
    std::vector<Line> copy;
    reserve_lines(copy, lines.size());
    copy.assign(lines.begin(), lines.end());
    return copy;
}
