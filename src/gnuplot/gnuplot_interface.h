// The gnuplot connection: its failure, its process and pipe, and the plots sent through it.
#ifndef HIDDEN_LINES_GNUPLOT_INTERFACE_H
#define HIDDEN_LINES_GNUPLOT_INTERFACE_H

#include "line_writer.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

// Failure of a gnuplot connection; carries nothing but its message.
class GnuplotException : public std::runtime_error {
public:
    explicit GnuplotException(const std::string &msg) : std::runtime_error(msg) {}
};

// One connection to a gnuplot process: command lines go to its standard input through a
// write-only pipe, written by a thread of the connection's own so that the caller never waits
// for gnuplot to read them, and nothing is read back but the status gnuplot ends with. The plot
// count and the kind of the last plot decide whether a plot command starts a new plot or adds
// to the current one.
class Gnuplot {
private:
    std::FILE *gnuplot_pipe;
    pid_t gnuplot_pid;
    std::unique_ptr<LineWriter> writer;
    bool connection_open;
    bool last_plot_2d;
    int plot_count;
    std::string plot_style;
    std::string smooth_style;
    std::vector<std::string> tmpfile_names;

private:
    static const std::string m_sGNUPlotFileName;
    static std::string m_sGNUPlotPath;
    static std::string terminal_std;
    static int tmpfile_num;

private:
    void init();
    const char *verb_2d() const;
    const char *verb_3d() const;
    std::string file_tail() const;
    void append_slope(std::string &line, double slope, double intercept,
                      const std::string &title) const;
    Gnuplot &send(std::string line);
    int wait_for_end();

public:
    explicit Gnuplot(const std::string &style);
    ~Gnuplot();
    Gnuplot(const Gnuplot &) = delete;
    Gnuplot &operator=(const Gnuplot &) = delete;

    static bool get_program_path();
    static bool set_GNUPlotPath(const std::string &path);
    static void set_terminal_std(const std::string &type);
    static bool file_exists(const std::string &filename, int mode);
    static void end_all_at_once() noexcept;

    void finish();

    void end_within(std::chrono::steady_clock::time_point deadline);

    Gnuplot &cmd(const std::string &cmdstr);
    Gnuplot &showonscreen();
    Gnuplot &reset_plot();
    Gnuplot &reset_all();
    Gnuplot &set_style(const std::string &stylestr);
    Gnuplot &set_smooth(const std::string &stylestr);
    void file_available(const std::string &filename) const;

    std::string create_tmpfile(std::ofstream &tmp);
    void remove_tmpfiles();

    Gnuplot &set_contour(const std::string &position);
    Gnuplot &savetofigure(std::string filename, std::string terminal);
    Gnuplot &set_legend(const std::string &position);
    Gnuplot &set_xlogscale(double base);
    Gnuplot &set_ylogscale(double base);
    Gnuplot &set_zlogscale(double base);
    Gnuplot &set_pointsize(double pointsize);
    Gnuplot &set_samples(int samples);
    Gnuplot &set_isosamples(int isolines);
    Gnuplot &set_xlabel(const std::string &label);
    Gnuplot &set_ylabel(const std::string &label);
    Gnuplot &set_zlabel(const std::string &label);
    Gnuplot &set_xrange(double from, double to);
    Gnuplot &set_yrange(double from, double to);
    Gnuplot &set_zrange(double from, double to);
    Gnuplot &set_cbrange(double from, double to);

    Gnuplot &plot_slope(double slope, double intercept, const std::string &title);
    Gnuplot &plot_slopes(const std::vector<double> &slopes, const std::vector<double> &intercepts,
                         const std::vector<std::string> &titles);
    Gnuplot &plot_equation(const std::string &equation, const std::string &title);
    Gnuplot &plot_equation3d(const std::string &equation, const std::string &title);
    Gnuplot &plotfile_x(const std::string &filename, unsigned int column, const std::string &title);
    Gnuplot &plotfile_xy(const std::string &filename, unsigned int column_x, unsigned int column_y,
                         const std::string &title);
    Gnuplot &plotfile_xy_err(const std::string &filename, unsigned int column_x,
                             unsigned int column_y, unsigned int column_dy,
                             const std::string &title);
    Gnuplot &plotfile_xyz(const std::string &filename, unsigned int column_x, unsigned int column_y,
                          unsigned int column_z, const std::string &title);
    Gnuplot &plot_image(const unsigned char *pixels, unsigned int width, unsigned int height,
                        const std::string &title);
};

// Appends to the container the maximal runs of characters of the text that hold none of
// the delimiters, in their order; no token is empty.
template <typename Container>
void stringtok(Container &container, const std::string &in, const char *delimiters) {
    std::string::size_type start = in.find_first_not_of(delimiters);
    while (start != std::string::npos) {
        const std::string::size_type end = in.find_first_of(delimiters, start);
        if (end == std::string::npos) {
            container.push_back(in.substr(start));
            return;
        }
        container.push_back(in.substr(start, end - start));
        start = in.find_first_not_of(delimiters, end + 1);
    }
}

#endif
