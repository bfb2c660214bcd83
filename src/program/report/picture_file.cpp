// The picture file written through a temporary one, removed on failure or signal.
#include "report/picture_file.h"
#include "report/interruption.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The extension of a path in lower case, with its full stop; empty for a path without one.
std::string extension_of(const std::string &path) {
    const std::size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') {
        return "";
    }
    std::string extension = path.substr(dot);
    for (char &c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// The directory that holds the path, with its slash: "" for a name in the working directory.
std::string directory_of(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// True when gnuplot can be told the name as it is: letters, digits and / . _ - alone.
bool is_safe_name(const std::string &name) {
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '.' || c == '_' ||
               c == '-';
    });
}

// The text without the white space at its end.
std::string_view trimmed_end(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// True when the text is a whole picture of the kind of the extension: a PNG ends with its IEND
// chunk, an SVG with its closing tag, a PDF with its end-of-file mark. A picture cut short by a
// full disk or a gnuplot that died ends elsewhere.
bool is_complete(const std::string &extension, std::string_view head, std::string_view tail) {
    static constexpr char png_end[] = "\0\0\0\0IEND\xae\x42\x60\x82";
    if (extension == ".png") {
        return head.substr(0, 4) == "\x89PNG" && tail.size() >= 12 &&
               tail.substr(tail.size() - 12) == std::string_view(png_end, 12);
    }
    const std::string_view end = trimmed_end(tail);
    if (extension == ".svg") {
        return end.size() >= 6 && end.substr(end.size() - 6) == "</svg>";
    }
    return head.substr(0, 5) == "%PDF-" && end.size() >= 5 && end.substr(end.size() - 5) == "%%EOF";
}

// Reads up to size bytes of the file at the offset.
std::string read_at(int fd, off_t offset, std::size_t size) {
    std::string text(size, '\0');
    const ssize_t got = pread(fd, text.data(), size, offset);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

// The permissions of the picture: those of the file it replaces, so that a picture drawn
// anew stays as readable as it was; for a new name, what the umask leaves of rw-rw-rw-.
mode_t mode_for(const std::string &path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
        return status.st_mode & 07777;
    }
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// True when the file system of the descriptor has no room left for its owner.
bool disk_is_full(int fd) {
    struct statvfs status {};
    return fstatvfs(fd, &status) == 0 && status.f_bavail == 0;
}

// A new temporary file beside a picture, open, and removed again unless it is kept. It is made
// writable by its owner alone, so that gnuplot can write it whatever the umask and the mode of
// the file it replaces; it gets the picture's mode once gnuplot is done.
class TemporaryPicture {
public:
    explicit TemporaryPicture(const std::string &path)
        : name(directory_of(path) + ".hidden_lines-XXXXXX" + extension_of(path)),
          mode_(mode_for(path)) {
        fd_ = mkostemps(name.data(), static_cast<int>(extension_of(path).size()), O_CLOEXEC);
        if (fd_ < 0) {
            throw cannot_write(path);
        }
        if (fchmod(fd_, S_IRUSR | S_IWUSR) != 0) {
            const std::runtime_error error = cannot_write(path);
            close(fd_);
            unlink(name.c_str());
            throw error;
        }
    }
    ~TemporaryPicture() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (!kept_) {
            unlink(name.c_str());
        }
    }
    TemporaryPicture(const TemporaryPicture &) = delete;
    TemporaryPicture &operator=(const TemporaryPicture &) = delete;

    // The name to give gnuplot: the file's own when it is safe, else the name of the open
    // descriptor in this process, which opens the same file and holds nothing of the path.
    std::string gnuplot_name() const {
        if (is_safe_name(name)) {
            return name;
        }
        return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd_);
    }

    // Checks the file that gnuplot wrote, gives it the picture's mode, flushes it to the disk
    // and renames it over path. A picture cut short on a disk left full is told as any write
    // to a full disk is.
    void commit(const std::string &path) {
        struct stat status {};
        if (fstat(fd_, &status) != 0) {
            throw cannot_write(path);
        }
        const std::size_t size = static_cast<std::size_t>(status.st_size);
        const std::size_t tail_size = std::min<std::size_t>(size, 64);
        if (size == 0) {
            throw std::runtime_error("gnuplot did not draw " + path);
        }
        if (!is_complete(extension_of(path), read_at(fd_, 0, 8),
                         read_at(fd_, static_cast<off_t>(size - tail_size), tail_size))) {
            if (disk_is_full(fd_)) {
                errno = ENOSPC;
                throw cannot_write(path);
            }
            throw std::runtime_error("gnuplot did not draw " + path + " whole");
        }
        if (fchmod(fd_, mode_) != 0 || fsync(fd_) != 0) {
            throw cannot_write(path);
        }
        const int closed = close(fd_);
        fd_ = -1;
        if (closed != 0) {
            throw cannot_write(path);
        }
        if (rename(name.c_str(), path.c_str()) != 0) {
            throw cannot_write(path);
        }
        kept_ = true;
    }

    std::string name;

private:
    mode_t mode_;
    int fd_ = -1;
    bool kept_ = false;
};

} // namespace

void write_picture_file(const std::string &path,
                        const std::function<void(const std::string &gnuplot_name)> &draw) {
    TemporaryPicture picture(path);
    const RemovedOnSignals cleanup(picture.name);
    draw(picture.gnuplot_name());
    picture.commit(path);
}
