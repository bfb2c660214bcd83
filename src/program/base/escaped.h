// escaped: outside text made safe to quote in a message on a terminal.
#ifndef HIDDEN_LINES_ESCAPED_H
#define HIDDEN_LINES_ESCAPED_H

#include <string>
#include <string_view>

// The text with every control byte (below 0x20, 0x7f, and the C1 controls as UTF-8 encodes
// them) written as \xNN, so that a message quoting an input never drives the terminal.
std::string escaped(std::string_view text);

#endif
