#pragma once
// An open file: a move-only owner of a POSIX descriptor. Every call retries on
// EINTR; positions and sizes are 64-bit; a failure sets the last error
// (VqSysError.h) and returns false.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vq::sys {

class File {
public:
    // Open flags. Without a create bit the file must exist.
    static constexpr unsigned kRead = 1;
    static constexpr unsigned kWrite = 2;
    static constexpr unsigned kCreateAlways = 4;  // create, or truncate an existing file
    static constexpr unsigned kCreateNew = 8;     // create; fail with 80 if it exists
    static constexpr unsigned kDeleteOnClose = 0x10;
    static constexpr unsigned kAppend = 0x20;     // every write goes to the end

    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens path; an already open file is closed first.
    bool Open(const std::string& path, unsigned flags);
    // Reads up to want bytes; got < want only at the end of the file.
    bool Read(void* buf, std::size_t want, std::size_t& got);
    // Writes all n bytes or fails; written says how many reached the file.
    // Without kAppend, a write at a position past the end fills the gap with zeros.
    bool Write(const void* buf, std::size_t n, std::size_t& written);
    // origin: 0 from the beginning, 1 from the current position, 2 from the end.
    bool Seek(std::int64_t offset, int origin, std::int64_t* newPos = nullptr);
    bool Tell(std::int64_t& pos);
    bool Size(std::int64_t& size);
    // Truncates or extends (with zeros) to size; the position does not move.
    bool SetSize(std::int64_t size);
    // Flushes the file's data to the device (fsync).
    bool Flush();
    // Closes the descriptor; a delete-on-close file is removed here.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    // The descriptor, for the platform layer's own use; -1 when closed.
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::string path_;        // as the caller gave it, separators made '/'
    std::string deletePath_;  // absolute, for delete-on-close; empty otherwise
};

}  // namespace vq::sys
