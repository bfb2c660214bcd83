// A writer of lines of text into a stream from a thread of its own.
#ifndef HIDDEN_LINES_LINE_WRITER_H
#define HIDDEN_LINES_LINE_WRITER_H

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writes lines into a stream from a thread of its own, each followed by a line feed, in the
// order they were given, so that the caller never waits for a reader that reads slowly. A
// failed write is not reported: the lines after it are written all the same.
class LineWriter {
public:
    explicit LineWriter(std::FILE *stream);
    ~LineWriter();
    LineWriter(const LineWriter &) = delete;
    LineWriter &operator=(const LineWriter &) = delete;

    void write(std::string line);
    void finish();
    bool finish_until(std::chrono::steady_clock::time_point deadline);
    void drop();

private:
    void run();

    std::FILE *stream_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable ended_;
    std::vector<std::string> queued_;
    bool finishing_ = false;
    bool ended_running_ = false;
    std::thread thread_;
};

#endif
