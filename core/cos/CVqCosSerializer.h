#pragma once
// The object serializer: one Cos object, with everything held directly inside
// it, as PDF syntax appended to a file. Strings and stream data are encrypted
// with a per-object key when one is given; a stream is written with the
// Length of the bytes written. References are never followed.
//
// The byte forms are exact: "<<" key " " value "\r" ... ">> " for a
// dictionary, "[" items separated by " " "]" for an array, a real as 3.0 or
// 0.5000, a name with #XX for every byte that is not regular, a literal
// string with \b \t \n \f \r \( \) \\ escaped, a hex string as upper-case
// pairs, and a stream as its dictionary, "\rstream\r\n", the data and
// "\r\nendstream".
//
// Containers are walked with an explicit stack, so no nesting depth of
// objects made in memory can exhaust the call stack.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/cos/security/VqMD5.h"
#include "core/hft/VqTypes.h"

class CVqCosManagement;
struct CosElement;

// The object key of one object for the serializer: its bytes and length (the
// first min(n + 5, 16) bytes for RC4, 16 for AES).
struct CosWriteKey {
    const ASUns8* bytes;
    ASInt32 length;
};

// The crypt method code of a save: 4 is AES, any lower code RC4.
inline constexpr ASInt32 kCosCryptCodeRC4 = 3;
inline constexpr ASInt32 kCosCryptCodeAES = 4;

// Buffered output to a file from a given position. Every block reaches the
// file through its file system's procedures at the position it belongs to,
// so reads of the same file in between (an incremental save reads stream data
// from the file it appends to) never move what is written. The first failure
// is recorded and sticks: every later call fails too.
class CVqCosOutput {
public:
    // Small enough to come from the heap and be used again by the next save
    // without fresh pages; a write a buffer costs little beside the encoding.
    static constexpr std::size_t kBufferBytes = 1u << 16;

    CVqCosOutput(VqASFile file, ASInt64 start);
    // Output appended to memory (positions count from 0), for bytes that are
    // compressed before they reach a file.
    explicit CVqCosOutput(std::string* memory);
    CVqCosOutput(const CVqCosOutput&) = delete;
    CVqCosOutput& operator=(const CVqCosOutput&) = delete;

    bool Write(const char* bytes, std::size_t count);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    bool Put(char c)
    {
        if (used_ < kBufferBytes) {
            buffer_[used_++] = c;
            return !failed_;
        }
        return Write(&c, 1);
    }
    // Decimal forms, independent of the locale.
    bool WriteInt(ASInt64 value);

    // The file position of the next byte.
    ASInt64 Position() const { return flushed_ + static_cast<ASInt64>(used_); }
    // Writes what is buffered; false (recorded) on a failed or short write.
    bool Flush();
    bool Failed() const { return failed_; }

    // An MD5 digest of the bytes written from now on, taken by Digest at any
    // point (what is still buffered counted); a save names what it wrote by it.
    void StartDigest();
    void Digest(ASUns8 digest[kMD5DigestLength]) const;

private:
    bool WriteThrough(const char* bytes, std::size_t count);

    VqASFile file_ = nullptr;
    std::string* memory_ = nullptr;
    ASInt64 flushed_;  // file position of buffer_[0]
    // Not zeroed: a save writes each byte before it is flushed.
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
    bool digesting_ = false;
    MD5Context digest_{};
};

class CVqCosSerializer {
public:
    // What becomes of the changed flag of every object written.
    enum class ChangedFlags {
        kClear,    // cleared as it is written
        kCollect,  // left alone; the element indexes are collected for the caller
        kKeep,     // left alone
    };

    CVqCosSerializer(CVqCosManagement& store, CVqCosOutput& out);
    CVqCosSerializer(const CVqCosSerializer&) = delete;
    CVqCosSerializer& operator=(const CVqCosSerializer&) = delete;

    // Writes obj (the null object writes "null"). With a key, every string
    // and stream's data inside it is encrypted (methodCode 4 AES, lower
    // RC4). False (recorded) when a string or stream could not be written or
    // the output failed; the bytes written up to there stay.
    bool WriteObject(CosObj obj, const CosWriteKey* key, ASInt32 methodCode, ChangedFlags flags,
                     std::vector<ASUns32>* collected = nullptr);

    // References written under new numbers, all of generation 0: numbers[n]
    // for a reference to n of generations[n], null for any other (an object
    // the file does not hold reads as null). Null writes them as they are;
    // the vectors outlive the writes.
    struct Renumbering {
        std::vector<ASUns32> numbers;
        std::vector<ASUns16> generations;
    };
    void SetRenumbering(const Renumbering* renumbering) { renumbering_ = renumbering; }

private:
    enum class FrameKind : ASUns8 { kDict, kArray, kStreamTail };
    struct Frame {
        Frame(FrameKind k, char a, ASUns32 i) : kind(k), after(a), index(i) {}
        FrameKind kind;
        char after;           // written once the frame is done (0: nothing)
        ASUns32 index;        // the container's element
        ASUns32 next = 0;     // next item
        ASInt64 length = -1;  // a stream dictionary's Length as written
        std::vector<char> data;  // a stream's data, for its tail
    };

    // One element; containers are pushed as frames. `after` follows the
    // element once it is complete.
    bool Emit(ASUns32 index, char after);
    void Touch(ASUns32 index, CosElement* element);
    // A name element: its atom's text, or the bytes kept for a name without one.
    bool WriteName(const CosElement& element);
    static void AppendNameBytes(std::string& into, std::string_view bytes);
    // A real read from a file, and one set through a fixed setter.
    bool WriteReal(double value);
    bool WriteFixed(ASFixed value);
    bool WriteString(ASUns32 index, CosElement* element);
    bool BeginStream(ASUns32 index, CosElement* element, char after);
    // Makes the stream's in-memory Length the count of its stored bytes
    // without marking anything changed.
    bool SetStoredLength(CosObj dict, ASInt64 length);
    bool WriteStreamTail(Frame& frame);

    CVqCosManagement& store_;
    CVqCosOutput& out_;
    CosDoc doc_;
    const CosWriteKey* key_ = nullptr;
    ASInt32 methodCode_ = 0;
    ChangedFlags flags_ = ChangedFlags::kClear;
    std::vector<ASUns32>* collected_ = nullptr;
    const Renumbering* renumbering_ = nullptr;
    std::vector<Frame> stack_;
    // The escaped bytes of each name met, "/" included, by atom.
    std::vector<std::string> names_;
    std::vector<char> scratch_;
};
