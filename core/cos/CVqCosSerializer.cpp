/*
 * Turns the objects of one store into PDF syntax and places the bytes in a file or a string. The
 * serializer walks an object with its own stack of frames: scalars are written at once, while
 * containers and streams push frames that the loop in WriteObject finishes. All text passes
 * through the output's buffer, which reaches its target when full or flushed, so a caller must
 * call Flush after the last object. The first output failure is remembered and makes later writes
 * fail too. Writing is not read-only for the store: change marks may be cleared or collected, and
 * a stream's Length may be corrected.
 */
#include "core/cos/CVqCosSerializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Libraries/ZURid/Utilities/BPPdfNumber.h"
#include "core/as/CVqASFile.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqPDFLexChars.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjDict.h"
#include "core/cos/CVqCosObjName.h"
#include "core/cos/CVqCosObjStream.h"
#include "core/cos/CVqCosObjString.h"
#include "core/cos/security/CVqSecurity.h"
#include "core/cos/security/VqCosCrypt.h"
#include "core/hft/VqServices.h"

namespace {

// Stream data are read in blocks of this size.
constexpr ASUns32 kReadBlock = 64 * 1024;
// One write handed to a file system at most.
constexpr std::size_t kMaxWriteChunk = 1u << 30;

const char kHexDigits[] = "0123456789ABCDEF";

// The save key of the serializer's key record and method code.
CVqSecurity::SaveKey MakeSaveKey(const CosWriteKey& key, ASInt32 methodCode)
{
    // A negative length copies no key bytes, but k.length still gets the value as passed. Every
    // method code other than the AES one selects RC4.
    CVqSecurity::SaveKey k;
    k.key.assign(key.bytes, key.bytes + std::max<ASInt32>(key.length, 0));
    k.length = key.length;
    k.method = methodCode == kCosCryptCodeAES ? kVqCryptAES : kVqCryptRC4;
    return k;
}

}  // namespace

// ---------------------------------------------------------------------------
// Output

CVqCosOutput::CVqCosOutput(VqASFile file, ASInt64 start) : file_(file), flushed_(start), buffer_(new char[kBufferBytes]) {}

// Counting starts at 0 here whatever the string already holds, because the bytes are appended to
// it.
CVqCosOutput::CVqCosOutput(std::string* memory) : memory_(memory), flushed_(0), buffer_(new char[kBufferBytes]) {}

// Takes all the bytes or reports failure. Small pieces gather in the buffer. A piece that does not
// fit first forces out what is buffered, so the order of the bytes is kept.
bool CVqCosOutput::Write(const char* bytes, std::size_t count)
{
    if (failed_)
        return false;
    // used_ never exceeds kBufferBytes, so the unsigned subtraction cannot wrap. A piece that
    // exactly fills the rest of the buffer is still buffered.
    if (count <= kBufferBytes - used_) {
        std::memcpy(buffer_.get() + used_, bytes, count);
        used_ += count;
        return true;
    }
    if (!Flush())
        return false;
    if (count < kBufferBytes) {
        std::memcpy(buffer_.get(), bytes, count);
        used_ = count;
        return true;
    }
    // Large data (a stream's) goes straight to the file.
    if (!WriteThrough(bytes, count))
        return false;
    // WriteThrough places data at flushed_ but does not move it. The caller advances it only after
    // success, or the next block would land on top of this one.
    flushed_ += static_cast<ASInt64>(count);
    return true;
}

bool CVqCosOutput::WriteInt(ASInt64 value)
{
    // The longest 64-bit value takes 20 characters, a minus sign and 19 digits, so the conversion
    // always fits and its error code need not be looked at.
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return Write(text, static_cast<std::size_t>(r.ptr - text));
}

// An empty buffer succeeds without touching the target. After a failed write used_ keeps its
// value, but failed_ is set, so the bytes are not tried again.
bool CVqCosOutput::Flush()
{
    if (failed_)
        return false;
    if (used_ == 0)
        return true;
    if (!WriteThrough(buffer_.get(), used_))
        return false;
    flushed_ += static_cast<ASInt64>(used_);
    used_ = 0;
    return true;
}

void CVqCosOutput::StartDigest()
{
    MD5Init(&digest_);
    // What is buffered already is not counted.
    if (used_ > 0 && !Flush())
        return;
    // Set only after the flush, because WriteThrough adds to the digest whatever passes while this
    // is on. If the flush fails, it is not switched on by this call.
    digesting_ = true;
}

// Finishes a copy of the running context, so the digest can be taken midway and writing can go on.
// The bytes still in the buffer are added to the copy alone; the running context gets them when
// they are flushed.
void CVqCosOutput::Digest(ASUns8 digest[kMD5DigestLength]) const
{
    MD5Context context = digest_;
    if (!digesting_)
        MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const ASUns8*>(buffer_.get()), static_cast<ASInt64>(used_));
    MD5Final(&context, digest);
}

// Sends bytes past the buffer to the string or to the file at flushed_. Neither flushed_ nor used_
// changes here; that is left to Write and Flush. Each failure sets failed_, which stops all later
// output.
bool CVqCosOutput::WriteThrough(const char* bytes, std::size_t count)
{
    if (digesting_)
        MD5Update(&digest_, reinterpret_cast<const ASUns8*>(bytes), static_cast<ASInt64>(count));
    if (memory_) {
        try {
            memory_->append(bytes, count);
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Cannot write data to memory, due cannot allocate it.", kVqErrOutOfMemory, 0);
            failed_ = true;
            return false;
        }
        return true;
    }
    // Checked on each write, since the file may have been closed after this output was made.
    if (!CVqASFile::IsLive(file_)) {
        VQ_REPORT("Cannot write data to file, due the file is not open.", kVqErrInternalError, 0);
        failed_ = true;
        return false;
    }
    VqASFileSys fs = file_->GetFileSys();
    const VqASMDFile handle = file_->GetHandle();
    if (!fs->setpos || !fs->write) {
        VQ_REPORT("Cannot write data to file, due its file system cannot write.", kVqErrFileWriteError, 0);
        failed_ = true;
        return false;
    }
    try {
        // Whoever reads the same file keeps its position: a reader's window
        // may count on it.
        ASInt64 readerAt = -1;
        // The value -1 stands for an unknown position: a file system without getpos, or one whose
        // getpos fails, is still written to, but its position is not put back.
        if (fs->getpos && fs->getpos(handle, &readerAt) != 0)
            readerAt = -1;
        // The position is set before every block, as a reader of the same handle may have moved it
        // since the last one.
        ASErrorCode err = fs->setpos(handle, flushed_);
        if (err != 0) {
            VQ_REPORT("Cannot set position in file to write data.", err, err & 0xFFFF);
            failed_ = true;
            return false;
        }
        // Splitting keeps each count within the signed 32-bit result of write. For example, 2.5
        // GiB go out as two chunks of 1 GiB and one of 0.5 GiB.
        for (std::size_t done = 0; done < count;) {
            const std::size_t chunk = std::min(count - done, kMaxWriteChunk);
            err = 0;
            const ASInt32 n = fs->write(bytes + done, static_cast<ASUns32>(chunk), 1, handle, &err);
            if (n < 0) {
                // A file system may return a negative count and leave err at 0; the general write
                // error is then recorded in its place.
                VQ_REPORT("Cannot write data to file.", err ? err : kVqErrFileWriteError, err & 0xFFFF);
                failed_ = true;
                return false;
            }
            if (static_cast<std::size_t>(n) != chunk) {
                // A short write is a failure: nothing after it could be placed right.
                VQ_REPORT("Cannot write data to file, due fewer bytes were written than asked.",
                          kVqErrFileWriteError, 0);
                failed_ = true;
                return false;
            }
            done += chunk;
        }
        // A position that cannot be put back fails the whole write although the bytes are out,
        // because the reader would go on from the wrong place.
        if (readerAt >= 0 && (err = fs->setpos(handle, readerAt)) != 0) {
            VQ_REPORT("Cannot set position in file after writing data.", err, err & 0xFFFF);
            failed_ = true;
            return false;
        }
    } catch (const CVqException&) {
        VQ_REPORT("Cannot write data to file, due the preview error.", VqASGetLastErrorCode(), 0);
        failed_ = true;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Serializer

CVqCosSerializer::CVqCosSerializer(CVqCosManagement& store, CVqCosOutput& out)
    : store_(store), out_(out), doc_(store.GetOwner())
{
}

bool CVqCosSerializer::WriteObject(CosObj obj, const CosWriteKey* key, ASInt32 methodCode, ChangedFlags flags,
                                   std::vector<ASUns32>* collected)
{
    // A key record without bytes or with no positive length means writing without encryption.
    key_ = key && key->bytes && key->length > 0 ? key : nullptr;
    methodCode_ = methodCode;
    flags_ = flags;
    collected_ = collected;
    stack_.clear();

    // The null value, and a handle of another document, write "null".
    bool ok = CosObjIsNull(obj) || obj.doc != doc_ ? out_.Write("null", 4) : Emit(obj.id, 0);
    // The top frame is the innermost open container. Each pass writes one of its entries or closes
    // it, so deep nesting grows stack_ and not the call stack.
    while (ok && !stack_.empty()) {
        Frame& f = stack_.back();
        // A tail surfaces once the stream's dictionary frame above it is gone. It is popped after
        // writing, because f refers to data inside the frame.
        if (f.kind == FrameKind::kStreamTail) {
            ok = WriteStreamTail(f);
            stack_.pop_back();
            continue;
        }
        // Looked up anew on each pass from the index in the frame, since writing an entry can add
        // elements to the store. A container that is gone or has no list counts as empty and is
        // closed with its own bracket.
        const CosElement* e = store_.GetElement(f.index);
        const CosListRecord* list = e && e->value ? store_.GetListRecord(e->value) : nullptr;
        const ASUns32 count = list ? list->count : 0;
        if (f.next >= count) {
            // A dictionary's closing mark carries a trailing space of its own. The separator the
            // parent asked for follows, so a nested dictionary inside another ends with ">> " and
            // a carriage return.
            ok = f.kind == FrameKind::kDict ? out_.Write(">> ", 3) : out_.Put(']');
            if (ok && f.after)
                ok = out_.Put(f.after);
            stack_.pop_back();
            continue;
        }
        if (f.kind == FrameKind::kArray) {
            const ASUns32 item = list->items[f.next];
            if (f.next++ > 0)
                ok = out_.Put(' ');
            // May push a frame: f is not used after this.
            ok = ok && Emit(item, 0);
            continue;
        }
        // For a dictionary, count is the number of pairs, not of ids: with f.next at 1, the key is
        // items[2] and the value items[3].
        const ASUns32 keyIndex = list->items[2 * f.next];
        const ASUns32 value = list->items[2 * f.next + 1];
        // Advanced before Emit is called for the value, which may push a frame and leave f
        // dangling.
        ++f.next;
        const ASInt64 lengthOverride = f.length;
        CosElement* keyElement = keyIndex ? store_.GetElement(keyIndex) : nullptr;
        // Keys are names; anything else in their place is written as null.
        if (keyElement && keyElement->type == CosName) {
            Touch(keyIndex, keyElement);
            ok = WriteName(*keyElement);
        } else {
            ok = out_.Write("null", 4);
        }
        ok = ok && out_.Put(' ');
        if (ok && lengthOverride >= 0 && keyElement && keyElement->type == CosName &&
            keyElement->value == VqAtom(VqPredefinedAtom::Length)) {
            // A stream's Length as written: the count of the bytes that follow.
            if (CosElement* v = value ? store_.GetElement(value) : nullptr)
                Touch(value, v);
            // Emit is bypassed, so even a Length held as a reference comes out as a direct number
            // in the stream's dictionary.
            ok = out_.WriteInt(lengthOverride) && out_.Put('\r');
            continue;
        }
        // For a nested container the carriage return travels in its frame and is written after the
        // closing bracket, not here.
        ok = ok && Emit(value, '\r');
    }
    // After a failure, frames can be left over, and a stream tail among them still holds all its
    // data.
    stack_.clear();
    return ok && !out_.Failed();
}

// Clears the change mark or collects the id, depending on the flags given to WriteObject; with
// other flags, or with no list to collect into, nothing happens.
void CVqCosSerializer::Touch(ASUns32 index, CosElement* element)
{
    if (flags_ == ChangedFlags::kClear)
        element->changed = 0;
    else if (flags_ == ChangedFlags::kCollect && collected_)
        collected_->push_back(index);
}

// Writes one element, followed by `after` unless that is 0. Scalars and names are complete on
// return. Arrays, dictionaries and streams only begin here: their frames keep `after` until the
// end of the object is written.
bool CVqCosSerializer::Emit(ASUns32 index, char after)
{
    CosElement* e = index ? store_.GetElement(index) : nullptr;
    // An element that cannot be had, or was destroyed, is written as null.
    const CosType type = e ? static_cast<CosType>(e->type) : CosNull;
    // Streams are left out because BeginStream marks them itself, once their data have been read
    // and encrypted.
    if (e && type != CosNull && type != CosStream)
        Touch(index, e);
    bool ok = true;
    switch (type) {
    case CosInteger:
        // The element keeps an unsigned word; read as signed, 0xFFFFFFFF is written as -1.
        ok = out_.WriteInt(static_cast<ASInt32>(e->value));
        break;
    case CosFixed:
        ok = CosElementIsFixedReal(*e) ? WriteFixed(static_cast<ASFixed>(e->value)) : WriteReal(CosElementReal(*e));
        break;
    case CosBoolean:
        // Any stored value but 0 is true.
        ok = e->value != 0 ? out_.Write("true", 4) : out_.Write("false", 5);
        break;
    case CosName:
        ok = WriteName(*e);
        break;
    case CosString:
        ok = WriteString(index, e);
        break;
    case CosReference:
        if (renumbering_) {
            // When renumbering, a reference survives only if its old number has a nonzero new one
            // and the generation matches; otherwise null is written. The new generation is 0, so
            // old object 12 mapped to 5 becomes "5 0 R".
            const ASUns32 n = e->value;
            const bool held = n < renumbering_->numbers.size() && renumbering_->numbers[n] != 0 &&
                              renumbering_->generations[n] == e->extra;
            ok = held ? out_.WriteInt(renumbering_->numbers[n]) && out_.Write(" 0 R", 4) : out_.Write("null", 4);
            break;
        }
        ok = out_.WriteInt(e->value) && out_.Put(' ') && out_.WriteInt(e->extra) && out_.Write(" R", 2);
        break;
    case CosDict:
        // The element's index goes into the frame, not its pointer, and the loop in WriteObject
        // writes the entries.
        stack_.emplace_back(FrameKind::kDict, after, index);
        return out_.Write("<<", 2);
    case CosArray:
        stack_.emplace_back(FrameKind::kArray, after, index);
        return out_.Put('[');
    case CosStream:
        return BeginStream(index, e, after);
    default:
        ok = out_.Write("null", 4);
        break;
    }
    return ok && (!after || out_.Put(after));
}

bool CVqCosSerializer::WriteReal(double value)
{
    // A whole number keeps ".0", so it reads back as a real; beyond 32 bits
    // only an integer read from the file is whole, and it is written as read.
    if (value == std::floor(value) && std::fabs(value) < 2147483648.0)
        return out_.WriteInt(static_cast<ASInt64>(value)) && out_.Write(".0", 2);
    char text[ZURID_NS::kBPPdfNumberChars];
    return out_.Write(text, ZURID_NS::BPPdfNumber(value, text));
}

// The value counts 65536ths: 131072 is whole and gives "2.0", while 98304 goes through the
// shortest-decimal routine as 1.5.
bool CVqCosSerializer::WriteFixed(ASFixed value)
{
    // As the program made it: the shortest decimal that reads back as the
    // same fixed number (566.88, not 566.8800048828125, which a reader
    // counting whole pixels takes as more than 566.88).
    if (value % 65536 == 0)
        return out_.WriteInt(value / 65536) && out_.Write(".0", 2);
    char text[ZURID_NS::kBPPdfNumberChars];
    return out_.Write(text, ZURID_NS::BPPdfFixedNumber(value, text));
}

// Appends a slash and the name. Bytes that are not regular characters become a number sign and two
// hexadecimal digits, so the name "A B" is added as "/A#20B".
void CVqCosSerializer::AppendNameBytes(std::string& into, std::string_view bytes)
{
    into.push_back('/');
    for (const char byte : bytes) {
        // Taken as unsigned, because a negative char would index kHexDigits before its start.
        const auto c = static_cast<unsigned char>(byte);
        if (IsRegularChar(c)) {
            into += static_cast<char>(c);
        } else {
            into += '#';
            into += kHexDigits[c >> 4];
            into += kHexDigits[c & 0xF];
        }
    }
}

// A name without an atom is built from its kept bytes each time. One with an atom is escaped once
// and then taken from names_, which is indexed by atom and grows as needed.
bool CVqCosSerializer::WriteName(const CosElement& element)
{
    const auto atom = static_cast<ASAtom>(element.value);
    if (atom == ASAtomNull) {
        std::string name;
        AppendNameBytes(name, CosNameKeptBytes(store_, element));
        return out_.Write(name);
    }
    if (atom >= names_.size())
        names_.resize(static_cast<std::size_t>(atom) + 1);
    std::string& name = names_[atom];
    // Empty means not built yet. A built entry is never empty, since even a name without
    // characters holds its slash.
    if (name.empty()) {
        const char* text = CVqAtomManagement::Instance().GetString(atom);
        AppendNameBytes(name, text ? text : "");
    }
    return out_.Write(name);
}

// Works in three steps: get the plain bytes, encrypt them if there is a key, then write them in
// hexadecimal or literal form as the record says.
bool CVqCosSerializer::WriteString(ASUns32 index, CosElement* element)
{
    const CosStringRecord* record = element->value ? store_.GetStringRecord(element->value) : nullptr;
    const char* bytes = record && record->bytes ? reinterpret_cast<const char*>(record->bytes) : "";
    ASInt32 length = record ? record->length : 0;
    const bool hex = record && record->hex != 0;
    if (record && record->encrypted) {
        // Bytes still as read from an encrypted file: the plain ones.
        if (!CosStringGetValue(CosObj{index, doc_}, &bytes, &length)) {
            const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
            const ASErrorCode cause = last ? last->Code() : kVqErrInternalError;
            VQ_REPORT("Cannot write string cos object, due cannot get string data from it.",
                      static_cast<ASErrorCode>(0x10000000u | (static_cast<ASUns32>(cause) & 0x00FFFFFFu)), 0);
            // A string that cannot be decrypted is written as an empty one, and the error is
            // recorded; the rest of the object is still written.
            bytes = "";
            length = 0;
        }
    }

    // Declared outside the block because bytes points into it until the end of the method.
    std::vector<ASUns8> sealed;
    // The contents of a signature stay unencrypted even when a key is given, as PDF requires.
    if (key_ && !CosStringIsSignatureContents(CosObj{index, doc_})) {
        CVqSecurity::CryptFailure failure = CVqSecurity::CryptFailure::kNone;
        if (!CVqSecurity::EncryptObjectData(MakeSaveKey(*key_, methodCode_), reinterpret_cast<const ASUns8*>(bytes),
                                            length, sealed, &failure)) {
            if (methodCode_ == kCosCryptCodeAES)
                VQ_REPORT_PREVIOUS("Cannot encrypt string data, due the preview error.");
            return false;
        }
        bytes = reinterpret_cast<const char*>(sealed.data());
        length = static_cast<ASInt32>(sealed.size());
    }

    if (hex) {
        if (!out_.Put('<'))
            return false;
        char pair[2];
        for (ASInt32 i = 0; i < length; ++i) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            pair[0] = kHexDigits[c >> 4];
            pair[1] = kHexDigits[c & 0xF];
            if (!out_.Write(pair, 2))
                return false;
        }
        return out_.Put('>');
    }
    if (!out_.Put('('))
        return false;
    // Unescaped stretches go out in one piece. For "a(b" the parenthesis at 1 writes "a" and then
    // the escaped parenthesis and moves run to 2; the last write adds "b".
    ASInt32 run = 0;  // start of the bytes not yet written
    for (ASInt32 i = 0; i < length; ++i) {
        char escape = 0;
        // Parentheses and backslashes would disturb the string's syntax, and a bare carriage
        // return would be read back as a line feed. Bytes not listed here are written as they are.
        switch (bytes[i]) {
        case '\b': escape = 'b'; break;
        case '\t': escape = 't'; break;
        case '\n': escape = 'n'; break;
        case '\f': escape = 'f'; break;
        case '\r': escape = 'r'; break;
        case '(': escape = '('; break;
        case ')': escape = ')'; break;
        case '\\': escape = '\\'; break;
        default: continue;
        }
        const char pair[2] = {'\\', escape};
        if (!out_.Write(bytes + run, static_cast<std::size_t>(i - run)) || !out_.Write(pair, 2))
            return false;
        run = i + 1;
    }
    return out_.Write(bytes + run, static_cast<std::size_t>(length - run)) && out_.Put(')');
}

// Gets the whole stream ready before any of it is written: reads the data into memory, encrypts
// them, sets the stored Length, then pushes the tail frame and the dictionary's frame above it.
// The final byte count must be known first, because Length comes ahead of the data.
bool CVqCosSerializer::BeginStream(ASUns32 index, CosElement* element, char after)
{
    CVqCosStreamRecord* record = store_.GetStreamRecord(element);
    const CosObj stream{index, doc_};
    const CosObj dict = record ? record->dict : CosObj{};

    // The data as stored: still encoded by the filters, no longer encrypted.
    std::vector<char> data;
    try {
        // Closes the data stream on every way out of the block, the exceptions and early returns
        // included.
        struct Closer {
            VqASStm stm = nullptr;
            ~Closer() { VqASStmClose(stm); }
        } opened;
        opened.stm = VqCosStreamOpenStm(stream, 0);
        for (;;) {
            // Grows by a block, reads, and cuts back to what arrived; a read of 0 bytes ends the
            // loop. With full reads, 100000 bytes arrive as 65536 and 34464, and a third read
            // finds the end.
            const std::size_t have = data.size();
            try {
                data.resize(have + kReadBlock);
            } catch (const std::bad_alloc&) {
                VQ_REPORT(have == 0 ? "Cannot write stream cos object, due cannot allocate memory to hold raw data."
                                    : "Cannot write stream cos object, due cannot reallocate memory to hold raw data..",
                          kVqErrOutOfMemory, 0);
                return false;
            }
            const ASUns32 got = VqASStmRead(data.data() + have, 1, kReadBlock, opened.stm);
            data.resize(have + got);
            if (got == 0)
                break;
        }
    } catch (const CVqException&) {
        VQ_REPORT("Cannot write stream cos object, due cannot read its data.", VqASGetLastErrorCode(), 0);
        return false;
    }
    const auto plainLength = static_cast<ASInt64>(data.size());
    // The store keeps Length as a signed 32-bit integer, so longer data could not be described by
    // it. SetStoredLength relies on this check.
    if (plainLength > std::numeric_limits<ASInt32>::max()) {
        VQ_REPORT("Cannot write stream cos object, due its data are too long.", kVqErrInternalError, 0);
        return false;
    }

    // plainLength keeps the count from before encryption, while data.size() changes with it. With
    // PDF's AES, 10 plain bytes become 32: a 16-byte initial vector and one padded block.
    if (key_) {
        std::vector<ASUns8> sealed;
        CVqSecurity::CryptFailure failure = CVqSecurity::CryptFailure::kNone;
        if (!CVqSecurity::EncryptObjectData(MakeSaveKey(*key_, methodCode_), reinterpret_cast<const ASUns8*>(data.data()),
                                            plainLength, sealed, &failure)) {
            switch (failure) {
            case CVqSecurity::CryptFailure::kMemory:
                VQ_REPORT("Cannot write stream cos object, due cannot allocate memory to hold new raw data.",
                          kVqErrOutOfMemory, 0);
                break;
            case CVqSecurity::CryptFailure::kCipher:
                VQ_REPORT("Cannot write stream cos object, due encrypt data.", kVqErrInternalError, 0);
                break;
            default:
                VQ_REPORT("Cannot write stream cos object, due compute length of encrypted data.",
                          kVqErrInternalError, 0);
                break;
            }
            return false;
        }
        data.assign(sealed.begin(), sealed.end());
    }

    // In memory the Length counts the stored (plain) bytes, which is what
    // reading the stream again needs; the file gets the count written. Data
    // still encrypted where they are read from keep the Length of what is
    // stored there: AES makes them longer than the plain bytes.
    const auto* own = dynamic_cast<const CVqCosObjStream*>(record);
    // The cast gives null for a missing record or one of another class; the stream then counts as
    // not encrypted where it is stored.
    const bool storedEncrypted = own && own->encrypted == 1;
    if (!CosObjIsNull(dict) && !storedEncrypted && !SetStoredLength(dict, plainLength))
        return false;
    Touch(index, element);

    const auto written = static_cast<ASInt64>(data.size());
    // Pushed before the dictionary's frame, so that it lies beneath it and its turn comes when the
    // dictionary is closed.
    stack_.emplace_back(FrameKind::kStreamTail, after, index);
    stack_.back().data = std::move(data);
    if (CosObjIsNull(dict)) {
        // A stream never given a dictionary: an empty one with its Length.
        return out_.Write("<</Length ", 10) && out_.WriteInt(written) && out_.Write("\r>> ", 4);
    }
    if (!Emit(dict.id, 0))
        return false;
    // Emit pushes a frame only when the element really is a dictionary; otherwise the tail is
    // still on top and must not be given the length. The frame's length makes the loop write this
    // count in place of the stored Length value.
    if (stack_.back().kind == FrameKind::kDict && stack_.back().index == dict.id)
        stack_.back().length = written;
    return true;
}

// Makes the dictionary in memory state the plain length without making the document look changed.
// A Length that already resolves to the right integer is left alone, and no new object is made.
bool CVqCosSerializer::SetStoredLength(CosObj dict, ASInt64 length)
{
    const ASAtom lengthKey = VqAtom(VqPredefinedAtom::Length);
    CosObj current;
    if (CosDictGet(dict, lengthKey, &current) && !CosObjIsNull(current) && current.doc == doc_) {
        const CosElement* e = store_.GetElement(current.id);
        if (e && e->type == CosInteger && static_cast<ASInt32>(e->value) == length)
            return true;
    }
    // Putting marks the dictionary and its containers changed: the new Length
    // only restates the data, so their flags are put back as they were.
    struct Saved {
        // The pointers are held while an object is created and put into the dictionary, so this
        // counts on elements keeping their addresses as the store grows.
        CosElement* element;
        ASUns16 changed;
    };
    std::vector<Saved> chain;
    const ASUns32 limit = store_.GetElementCount();
    // Follows the owners upwards from the dictionary to the outermost container. The step limit,
    // taken from the number of elements, ends the walk even if damaged owner links form a loop.
    for (ASUns32 p = dict.id, steps = 0; p != 0 && p != kCosAnchorOwner && steps <= limit; ++steps) {
        CosElement* up = store_.GetElement(p);
        if (!up || up->type == CosNull)
            break;
        chain.push_back({up, up->changed});
        p = up->owner;
    }
    CosObj integer;
    if (!store_.NewObject(&integer, CosInteger)) {
        VQ_REPORT_PREVIOUS("Cannot write stream cos object, due cannot set its Length.");
        return false;
    }
    CosElement* ie = store_.GetElement(integer.id);
    ie->value = static_cast<ASUns32>(static_cast<ASInt32>(length));
    if (!CosDictPut(dict, lengthKey, integer)) {
        VQ_REPORT_PREVIOUS("Cannot write stream cos object, due cannot set its Length.");
        return false;
    }
    // Must come after the put, which sets these marks.
    for (const Saved& s : chain)
        s.element->changed = s.changed;
    ie->changed = 0;
    return true;
}

// The carriage return and line feed after "stream" are the line end PDF asks for there. The pair
// before "endstream" is not part of the data and is not counted in Length.
bool CVqCosSerializer::WriteStreamTail(Frame& frame)
{
    return out_.Write("\rstream\r\n", 9) && out_.Write(frame.data.data(), frame.data.size()) &&
           out_.Write("\r\nendstream", 11) && (!frame.after || out_.Put(frame.after));
}

// ---------------------------------------------------------------------------
// The store's entry point

ASBool CVqCosManagement::WriteObject(CosObj obj, VqASFile file, const CosWriteKey* key, ASInt32 methodCode)
{
    if (!file || !CVqASFile::IsLive(file)) {
        VQ_REPORT("parser:invalid stream or doc", 0, 0);
        return false;
    }
    try {
        // Output begins at the file's current position, whatever lies behind it.
        CVqCosOutput out(file, VqASFileGetPos64(file));
        CVqCosSerializer serializer(*this, out);
        // The flush belongs to the result: a small object may still be wholly in the buffer, and a
        // disk error would show only now. Change marks are cleared as elements are written, so
        // after a failure some may already be gone.
        const bool ok = serializer.WriteObject(obj, key, methodCode, CVqCosSerializer::ChangedFlags::kClear) &&
                        out.Flush();
        // The file stands after what was written, as appending writes leave it.
        VqASFileSetPos64(file, out.Position());
        return ok;
    } catch (const CVqException&) {
        VQ_REPORT("Cannot write cos object, due the preview error.", VqASGetLastErrorCode(), 0);
        return false;
    } catch (const std::bad_alloc&) {
        VQ_REPORT("Cannot write cos object, due cannot allocate memory.", kVqErrOutOfMemory, 0);
        return false;
    }
}
