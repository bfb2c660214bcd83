// Writing a picture file safely: to a temporary file, then renamed into place.
#ifndef HIDDEN_LINES_PICTURE_FILE_H
#define HIDDEN_LINES_PICTURE_FILE_H

#include <functional>
#include <string>

// Writes the picture file at path so that no failure harms what is there. draw is called with
// the name to tell gnuplot, a name of safe characters only that stands for a new temporary file
// created beside the picture; the gnuplot it starts must have ended when draw returns, and draw
// throws for any failure of it. Only then, and only when the file is complete for the kind its
// extension names (.png, .svg, .pdf), is it renamed over path: a symbolic link there is
// replaced, its target never written. On any failure the temporary file is removed, whatever
// was at path is left as it was, and std::runtime_error (or what draw threw) is thrown.
// SIGINT, SIGTERM and SIGHUP meanwhile end every gnuplot, remove the file and end the run by
// the signal.
void write_picture_file(const std::string &path,
                        const std::function<void(const std::string &gnuplot_name)> &draw);

#endif
