#pragma once
// The PDF lexer's stream: single characters, lines, numbers with the
// look-ahead that recognises an indirect reference ("12 0 R") and an object
// header ("12 0 obj"), and a backward search.
//
// Reads come from a read-ahead window (kWindowSize bytes of the file, or the
// memory block itself), so GetChar costs no platform call; every position the
// stream reports (the results of GetChar, Tell, Seek and the reading
// operations) is the logical position, exactly as an unbuffered reader would
// report it. While the window is in use the underlying file's own position is
// not kept in step: call Sync() before using the file directly.

#include "core/as/CVqASStm.h"

class CVqPDFStream : public CVqASStm {
public:
    static constexpr ASInt64 kWindowSize = 64 * 1024;
    // FindBackward reads the data in windows of this size, each overlapping
    // the next by the length of the text less one.
    static constexpr ASInt64 kFindBackwardWindow = 4096;
    // Longest number text kept; longer numbers are read and the rest dropped.
    static constexpr int kMaxNumberChars = 98;

    // A file stream over file with the default write buffer.
    explicit CVqPDFStream(CVqASFile* file);
    // A stream over a private copy of data (length -1: up to the terminating
    // zero), positioned at its start.
    CVqPDFStream(const char* data, ASInt64 length);
    ~CVqPDFStream() override;

    ASInt64 Write(const char* data, ASInt64 count) override;
    ASInt64 WriteAt(ASInt64 position, const char* data, ASInt64 count) override;
    ASInt64 Seek(ASInt64 offset, ASBool absolute) override;
    ASInt64 Tell() override;
    ASInt64 Read(char* buffer, ASInt64* count) override;
    ASInt64 Flush() override;
    ASInt64 GetLength() override;

    // Brings the underlying stream's position to the logical position and
    // drops the window.
    void Sync();

    // Reads one byte into c. Returns the position after it, or -1 when
    // nothing could be read.
    ASInt64 GetChar(char& c)
    {
        if (mWinPos < mWinLen) {
            c = mWin[mWinPos++];
            return mWinStart + mWinPos;
        }
        return GetCharSlow(c);
    }

    // Read until a character that is not blank (space, tab) / not white (CR,
    // LF, space, tab); it is left in c. Both read at least one character.
    // False when the data ends first.
    bool SkipBlanks(char& c);
    bool SkipWhite(char& c);
    // Read past white space (NUL and form feed too) and comments to the next
    // other character, left in c. False when the data ends first.
    bool SkipSpaceAndComments(char& c);

    // Each character of text must come next. The position after it, or -1;
    // characters read stay consumed.
    ASInt64 MatchString(const char* text);

    // Reads the next non-empty line, leading white skipped, into buffer
    // (length bytes with the terminating zero; buffer may be null). A "%"
    // after the first character starts a comment that is not stored. The
    // position after the line end, or -1 at the end of the data (buffer
    // then holds the empty text).
    ASInt64 ReadLine(char* buffer, ASInt32 length);

    enum NumberKind : ASUns16 {
        kNumberInteger = 1,
        kNumberReal = 2,      // value is an ASFixed
        kNumberReference = 4, // value and second are the object and generation
        kNumberObjHeader = 8, // value and second are the object and generation
    };
    // Reads a number starting with c (white before it is skipped); for an
    // integer followed by white, looks ahead for "<int> R" or "<int> obj".
    // Returns the position, or -1. When the look-ahead fails the stream stays
    // just after the first number's terminator. `number`, when given,
    // receives the first number's full value, integer or real, as its text
    // reads (an integer beyond 64 bits included).
    ASInt64 ReadNumber(char c, ASInt64& value, ASInt64& second, ASUns16& kind, double* number = nullptr);

    // True when the next token is an object header (two integers and obj).
    bool ReadObjHeader(ASInt64& number, ASInt64& generation);

    // Searches backward from the current position for the last occurrence of
    // text (length -1: strlen) lying wholly before it. On success the stream
    // is at the occurrence's first byte and that position is returned; -1
    // otherwise, the position unchanged.
    ASInt64 FindBackward(const char* text, ASInt32 length);

private:
    ASInt64 GetCharSlow(char& c);
    // Refills the window at the logical position: bytes now available, 0 at
    // the end of the data, -1 on failure.
    ASInt64 Fill();
    void DropWindow();
    bool HasSource() const;

    char* mWinBuf = nullptr;    // owned window of a file stream
    const char* mWin = nullptr; // the window in use (mWinBuf or a memory block)
    ASInt64 mWinStart = 0;      // logical position of mWin[0]
    ASInt64 mWinLen = 0;
    ASInt64 mWinPos = 0;
    ASInt64 mBasePos = 0;       // the underlying stream's position while the window is active
    bool mWinActive = false;
};
