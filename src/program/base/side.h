// Side: the side of an envelope, as the public header names it, for every part of the program.
#ifndef HIDDEN_LINES_SIDE_H
#define HIDDEN_LINES_SIDE_H

#include "hidden_lines/envelope.h"

// Which envelope a problem is for; of the lines with one slope it keeps the highest for the
// upper envelope and the lowest for the lower one.
using hidden_lines::Side;

#endif
