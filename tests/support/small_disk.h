// A small filesystem a test can fill: a tmpfs of a given size mounted on a fresh folder, when this
// process may mount one (it is unmounted and removed again at the end). Tests that need it skip when it
// cannot be mounted; the file-size limit (RLIMIT_FSIZE with SIGXFSZ ignored) is the form that needs no
// privilege.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace test_support {

class small_disk {
public:
    explicit small_disk(std::size_t bytes) {
        char tmpl[] = "/tmp/clib_disk_XXXXXX";
        if (!::mkdtemp(tmpl)) return;
        path_ = tmpl;
        std::string options = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~small_disk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        if (!path_.empty()) ::rmdir(path_.c_str());
    }
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;

    bool mounted() const { return mounted_; }
    // The folder, ending with "/".
    std::string path() const { return path_ + "/"; }

    // Writes a filler file until the disk refuses more; true when the disk is full afterwards.
    bool fill() {
        int fd = ::open((path_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        std::vector<char> piece(4096, 'f');
        bool full = false;
        for (int i = 0; i < 1 << 20 && !full; ++i) {
            ssize_t n = ::write(fd, piece.data(), piece.size());
            if (n < 0) full = errno == ENOSPC;
            if (n == 0) break;
        }
        ::close(fd);
        return full;
    }

private:
    std::string path_;
    bool mounted_ = false;
};

}  // namespace test_support
