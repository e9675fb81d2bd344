/*
 * Puts a read-ahead window over the base stream and splits PDF text into lines, numbers and object
 * headers through it. The lexing methods draw on GetChar, which comes to Fill by way of
 * GetCharSlow once the window is used up, and they give characters back by seeking. While
 * mWinActive is set, mWinStart + mWinPos is the position that counts and the base's own position
 * is stale, so the operations passed on to the base call Sync first. FindBackward works without
 * the window, on the base's Seek and Read and a buffer of its own.
 */
#include "core/as/CVqPDFStream.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "core/as/CVqFixed.h"
#include "core/as/VqPDFLexChars.h"

namespace {

// An integer as "%ld" reads it: an optional sign and the digits up to the
// first other character; no digits gives 0. Values beyond 64 bits saturate.
ASInt64 ParseInteger(const char* text)
{
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    ASUns64 v = 0;
    bool overflow = false;
    // A negative number may reach one further than a positive one: 9223372036854775808 against
    // 9223372036854775807.
    const ASUns64 limit = negative ? static_cast<ASUns64>(std::numeric_limits<ASInt64>::max()) + 1
                                   : static_cast<ASUns64>(std::numeric_limits<ASInt64>::max());
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned d = static_cast<unsigned>(*p - '0');
        // Tests v * 10 + d > limit without computing it, as the product could wrap. For a positive
        // number with v = 922337203685477580 and d = 8, (limit - 8) / 10 is 922337203685477579, so
        // the digit overflows; with a minus sign it still fits.
        if (v > (limit - d) / 10)
            overflow = true;
        else
            v = v * 10 + d;
    }
    if (overflow)
        v = limit;
    // The smallest value is returned by name because its magnitude does not fit ASInt64 and could
    // not be negated after the cast.
    if (negative)
        return v == limit ? std::numeric_limits<ASInt64>::min() : -static_cast<ASInt64>(v);
    return static_cast<ASInt64>(v);
}

// A real number as "%lf" reads the text the lexer collects (signs, dots and
// digits), independent of the process locale; nothing readable gives 0.
double ParseReal(const char* text, int length)
{
    // std::from_chars accepts a leading minus but no plus, so the plus is stepped over here.
    if (length > 0 && text[0] == '+') {
        ++text;
        --length;
    }
    double d = 0;
    const auto r = std::from_chars(text, text + length, d, std::chars_format::fixed);
    if (r.ec == std::errc::result_out_of_range)
        return text[0] == '-' ? -1e300 : 1e300;
    if (r.ec != std::errc())
        return 0;
    return d;
}

}  // namespace

CVqPDFStream::CVqPDFStream(CVqASFile* file) : CVqASStm(file, kDefaultBufferSize) {}

// Null data becomes an empty text of length 0, so a length of -1 never leads to measuring a null
// pointer.
CVqPDFStream::CVqPDFStream(const char* data, ASInt64 length) : CVqASStm(data ? data : "", data ? length : 0)
{
    CVqASStm::Seek(0, 1);
}

CVqPDFStream::~CVqPDFStream()
{
    // Only mWinBuf is owned. mWin is not freed, as it points either to that buffer or to the block
    // GetData returned.
    delete[] mWinBuf;
}

bool CVqPDFStream::HasSource() const
{
    return (GetKind() == kKindFile && GetFile()) || GetKind() == kKindMemory;
}

// Leaves mWinPos equal to mWinLen, which sends the next GetChar to Fill. The logical position is
// lost here, so a caller that needs it must compute it first; mWinBuf is kept for the next window.
void CVqPDFStream::DropWindow()
{
    mWinActive = false;
    mWin = nullptr;
    mWinStart = mWinLen = mWinPos = 0;
}

void CVqPDFStream::Sync()
{
    if (!mWinActive)
        return;
    const ASInt64 logical = mWinStart + mWinPos;
    DropWindow();
    // After a file window of 65536 bytes read from 0, with 10 bytes consumed, the base stands at
    // 65536 and must go back to 10. Nothing is sought when the window was read to its end.
    if (logical != mBasePos)
        CVqASStm::Seek(logical, 1);
}

ASInt64 CVqPDFStream::Fill()
{
    if (GetKind() == kKindMemory) {
        // The memory block itself is the window: it holds all there is.
        if (mWinActive)
            return 0;
        const ASInt64 pos = CVqASStm::Tell();
        const ASInt64 len = CVqASStm::GetLength();
        if (pos < 0 || len < 0)
            return -1;
        if (pos >= len || !GetData())
            return 0;
        mWin = GetData();
        mWinStart = 0;
        mWinLen = len;
        mWinPos = pos;
        mBasePos = pos;
        mWinActive = true;
        return len - pos;
    }
    if (GetKind() != kKindFile || !GetFile())
        return -1;
    if (!mWinBuf) {
        mWinBuf = new (std::nothrow) char[kWindowSize];
        if (!mWinBuf)
            return -1;
    }
    ASInt64 logical = 0;
    if (mWinActive) {
        logical = mWinStart + mWinPos;
        // Both callers come here with the window used up, where the logical position equals
        // mBasePos, so reading straight on costs no seek.
        if (logical != mBasePos && !FileSeek(logical, 0, nullptr)) {
            DropWindow();
            return -1;
        }
    } else {
        // Bytes written before must be in the file before it is read back.
        if (FlushBuffer() == -1)
            return -1;
        logical = FileTell();
    }
    // The old window goes before FileRead overwrites its bytes, so a failed read leaves no window
    // over half-replaced data.
    DropWindow();
    ASInt64 got = 0;
    if (!FileRead(mWinBuf, kWindowSize, got))
        return -1;
    mWin = mWinBuf;
    mWinStart = logical;
    mWinLen = got;
    mWinPos = 0;
    mBasePos = logical + got;
    // Set at the end of the file too: an empty window with got = 0 still carries the position for
    // Tell and Seek.
    mWinActive = true;
    return got;
}

ASInt64 CVqPDFStream::GetCharSlow(char& c)
{
    if (Fill() <= 0)
        return -1;
    c = mWin[mWinPos++];
    return mWinStart + mWinPos;
}

// ---------------------------------------------------------------------------
// Stream operations, window aware

ASInt64 CVqPDFStream::Write(const char* data, ASInt64 count)
{
    // The base then writes at the logical position, and the dropped window cannot serve bytes the
    // write has replaced.
    Sync();
    return CVqASStm::Write(data, count);
}

ASInt64 CVqPDFStream::WriteAt(ASInt64 position, const char* data, ASInt64 count)
{
    Sync();
    return CVqASStm::WriteAt(position, data, count);
}

ASInt64 CVqPDFStream::Flush()
{
    Sync();
    return CVqASStm::Flush();
}

ASInt64 CVqPDFStream::GetLength()
{
    // Drops the window, so on a file the next GetChar reads it anew; calling this between single
    // characters is costly.
    Sync();
    return CVqASStm::GetLength();
}

ASInt64 CVqPDFStream::Tell()
{
    if (mWinActive)
        return mWinStart + mWinPos;
    return CVqASStm::Tell();
}

ASInt64 CVqPDFStream::Seek(ASInt64 offset, ASBool absolute)
{
    if (mWinActive) {
        const ASInt64 target = absolute ? offset : mWinStart + mWinPos + offset;
        // The end of the window is included: a seek there leaves it used up and the next read
        // refills from that point. A character just taken by GetChar is still in the window, so
        // Seek(-1, 0) after it stays in memory.
        if (target >= mWinStart && target <= mWinStart + mWinLen) {
            mWinPos = target - mWinStart;
            return target;
        }
        Sync();
        return CVqASStm::Seek(target, 1);
    }
    return CVqASStm::Seek(offset, absolute);
}

// The result is the position after the read; the number of bytes goes to count. A failure after
// some bytes were copied ends the read as a short success, and a file at its end gives count 0
// without a failure.
ASInt64 CVqPDFStream::Read(char* buffer, ASInt64* count)
{
    if (!buffer || !count)
        return -1;
    const ASInt64 want = *count;
    *count = 0;
    if (want < 0 || !HasSource())
        return -1;
    ASInt64 done = 0;
    while (done < want) {
        const ASInt64 avail = mWinLen - mWinPos;
        if (avail > 0) {
            const ASInt64 n = want - done < avail ? want - done : avail;
            std::memcpy(buffer + done, mWin + mWinPos, static_cast<std::size_t>(n));
            mWinPos += n;
            done += n;
            continue;
        }
        if (GetKind() == kKindFile && want - done >= kWindowSize) {
            // Large reads go straight into the caller's buffer.
            Sync();
            ASInt64 got = 0;
            if (!FileRead(buffer + done, want - done, got)) {
                if (done == 0)
                    return -1;
                break;
            }
            done += got;
            break;
        }
        const ASInt64 filled = Fill();
        if (filled < 0) {
            if (done == 0)
                return -1;
            break;
        }
        if (filled == 0)
            break;
    }
    *count = done;
    // A memory stream reports its end as a failure, as the plain stream does.
    if (done == 0 && want > 0 && GetKind() == kKindMemory)
        return -1;
    return Tell();
}

// ---------------------------------------------------------------------------
// Lexing

bool CVqPDFStream::SkipBlanks(char& c)
{
    do {
        if (GetChar(c) == -1)
            return false;
    } while (IsBlankChar(static_cast<unsigned char>(c)));
    return true;
}

bool CVqPDFStream::SkipSpaceAndComments(char& c)
{
    for (;;) {
        if (GetChar(c) == -1)
            return false;
        if (IsSpaceBetweenTokens(static_cast<unsigned char>(c)))
            continue;
        if (c != '%')
            return true;
        // Stops after the first line-end character; the LF of a CR LF pair is then skipped as
        // white space by the outer loop.
        do {
            if (GetChar(c) == -1)
                return false;
        } while (!IsEOLChar(static_cast<unsigned char>(c)));
    }
}

bool CVqPDFStream::SkipWhite(char& c)
{
    do {
        if (GetChar(c) == -1)
            return false;
    } while (IsWhiteChar(static_cast<unsigned char>(c)));
    return true;
}

ASInt64 CVqPDFStream::MatchString(const char* text)
{
    if (!text)
        return -1;
    for (const char* p = text; *p; ++p) {
        char c = 0;
        if (GetChar(c) == -1 || c != *p)
            return -1;
    }
    return Tell();
}

ASInt64 CVqPDFStream::ReadLine(char* buffer, ASInt32 length)
{
    if (!HasSource())
        return -1;
    const bool store = buffer && length > 0;
    char c = 0;
    if (!SkipWhite(c)) {
        if (store)
            buffer[0] = '\0';
        return -1;
    }
    // Characters are stored while the terminating zero still fits.
    ASInt32 count = 0;
    // The first character is stored without the "%" test, so a line such as "%PDF-1.4" is kept
    // whole.
    if (store && count < length - 1)
        buffer[count++] = c;
    for (;;) {
        if (GetChar(c) == -1)
            c = '\r';  // the end of the data ends the line
        // Of a CR LF pair only the CR is consumed; the next call's SkipWhite passes the LF.
        if (c == '\r' || c == '\n')
            break;
        if (c == '%') {
            // A comment runs to the end of the line and is not stored.
            do {
                if (GetChar(c) == -1)
                    c = '\r';
            } while (c != '\r' && c != '\n');
            break;
        }
        if (store && count < length - 1)
            buffer[count++] = c;
    }
    if (store)
        buffer[count] = '\0';
    return Tell();
}

ASInt64 CVqPDFStream::ReadNumber(char c, ASInt64& value, ASInt64& second, ASUns16& kind, double* number)
{
    if (IsWhiteChar(static_cast<unsigned char>(c)) && !SkipWhite(c))
        return -1;

    char text[kMaxNumberChars + 2];
    int n = 0;
    bool real = c == '.';
    text[n++] = c;
    char t = 0;
    for (;;) {
        // A number needs a character after it: when the data end here the result is -1, with value
        // and kind not set.
        if (GetChar(t) == -1)
            return -1;
        if (!IsNumberChar(static_cast<unsigned char>(t)))
            break;
        if (t == '.')
            real = true;
        // Digits past the limit are still consumed, so the stream ends up behind the whole number,
        // and text keeps room for its terminating zero.
        if (n < kMaxNumberChars)
            text[n++] = t;
    }
    text[n] = '\0';

    // The terminator belongs to the next token unless it is white.
    if (!IsWhiteChar(static_cast<unsigned char>(t)) && Seek(-1, 0) == -1)
        return -1;

    if (real) {
        const double d = ParseReal(text, n);
        value = ASDoubleToFixed(&d);
        kind = kNumberReal;
        if (number)
            *number = d;
    } else {
        value = ParseInteger(text);
        kind = kNumberInteger;
        if (number)
            *number = ParseReal(text, n);
    }
    if (real)
        return Tell();

    // Look ahead for "<int> R" or "<int> obj", the tokens apart by any white
    // space and comments: files that put every token on a line of their own
    // are read as every reader reads them.
    const ASInt64 mark = Tell();
    if (mark == -1)
        return -1;
    // A failed look-ahead is still a success for the caller: value and kind already describe a
    // plain integer, and only the position goes back to mark. In "12 0 R" mark is 3 and the
    // reference ends at 6; in "12 0 ]" the stream returns to 3 and second is not set.
    auto giveUp = [&]() -> ASInt64 { return Seek(mark, 1) == -1 ? -1 : mark; };

    char x = 0;
    if (!SkipSpaceAndComments(x) || !IsDigitChar(static_cast<unsigned char>(x)))
        return giveUp();
    char text2[kMaxNumberChars + 2];
    int m = 0;
    text2[m++] = x;
    for (;;) {
        if (GetChar(x) == -1)
            return giveUp();
        if (!IsDigitChar(static_cast<unsigned char>(x)))
            break;
        if (m < kMaxNumberChars)
            text2[m++] = x;
    }
    text2[m] = '\0';
    if (!IsSpaceBetweenTokens(static_cast<unsigned char>(x)) && x != '%')
        return giveUp();
    // The character is given back because it may be the "%" that SkipSpaceAndComments must see to
    // skip the comment, as in "12 0%note" with R on the next line.
    if (Seek(-1, 0) == -1 || !SkipSpaceAndComments(x))
        return giveUp();
    if (x == 'R') {
        second = ParseInteger(text2);
        kind = kNumberReference;
        return Tell();
    }
    if (x == 'o') {
        char b = 0;
        char j = 0;
        if (GetChar(b) == -1 || b != 'b' || GetChar(j) == -1 || j != 'j')
            return giveUp();
        second = ParseInteger(text2);
        kind = kNumberObjHeader;
        return Tell();
    }
    return giveUp();
}

bool CVqPDFStream::ReadObjHeader(ASInt64& number, ASInt64& generation)
{
    ASUns16 kind = 0;
    // The blank makes ReadNumber skip white space and fetch the first character itself. On false
    // the stream is not put back to where it started.
    if (ReadNumber(' ', number, generation, kind) == -1)
        return false;
    return kind == kNumberObjHeader;
}

ASInt64 CVqPDFStream::FindBackward(const char* text, ASInt32 length)
{
    if (!text || !HasSource())
        return -1;
    const ASInt64 len = length == -1 ? static_cast<ASInt64>(std::strlen(text)) : length;
    if (len <= 0)
        return -1;
    const ASInt64 origin = Tell();
    if (origin == -1)
        return -1;
    Sync();

    // At least twice the text's length, so each step moves end down although the windows overlap.
    // For 9 bytes searched from 10000 the windows are 5904 to 10000, 1816 to 5912 and 0 to 1824.
    const ASInt64 window = kFindBackwardWindow > 2 * len ? kFindBackwardWindow : 2 * len;
    std::vector<char> buf(static_cast<std::size_t>(window));
    ASInt64 end = origin;
    while (end >= len) {
        const ASInt64 start = end - window > 0 ? end - window : 0;
        if (CVqASStm::Seek(start, 1) != start)
            break;
        ASInt64 have = 0;
        // The base may deliver fewer bytes than asked, so reading goes on until the window is
        // full; one that cannot be filled ends the search as not found.
        while (have < end - start) {
            ASInt64 n = end - start - have;
            if (CVqASStm::Read(buf.data() + have, &n) == -1 || n == 0)
                break;
            have += n;
        }
        if (have != end - start)
            break;
        // The last occurrence first: candidates from the right.
        for (ASInt64 i = have - len; i >= 0; --i) {
            if (buf[static_cast<std::size_t>(i)] == text[0] &&
                std::memcmp(buf.data() + i, text, static_cast<std::size_t>(len)) == 0) {
                const ASInt64 found = start + i;
                return CVqASStm::Seek(found, 1) == found ? found : -1;
            }
        }
        if (start == 0)
            break;
        // The next window overlaps this one by len - 1 bytes, so an occurrence
        // that straddles the boundary is seen whole.
        end = start + len - 1;
    }
    CVqASStm::Seek(origin, 1);
    return -1;
}
