#pragma once
// A disk that fills up on demand, for tests of full-disk failures.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// A small tmpfs mounted over a folder for one test: a disk that fills up on
// demand. Mounting needs the right to (root in CI); a test without it skips.
class SmallDisk {
public:
    // Mounts `size` ("256k") over `at`; null (and why in `error`) when no
    // tmpfs can be mounted here.
    static std::unique_ptr<SmallDisk> mount(const std::filesystem::path& at, const std::string& size, std::string& error) {
        if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, ("size=" + size + ",mode=0700").c_str()) != 0) {
            error = std::strerror(errno);
            return nullptr;
        }
        return std::unique_ptr<SmallDisk>(new SmallDisk(at));
    }
    // Gives the disk another size, keeping its files.
    bool resize(const std::string& size) {
        return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() { ::umount2(at_.c_str(), MNT_DETACH); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

private:
    explicit SmallDisk(std::filesystem::path at) : at_(std::move(at)) {}
    std::filesystem::path at_;
};
