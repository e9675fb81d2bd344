#pragma once
// The logic of the spin-number control (an up-down control that edits a
// floating-point value in its buddy edit box), without windows: how a value
// is written, where the up-down position stands for it, and where an arrow
// click takes it. The window (host/viewer/ui/CSpinNumberEdit.h) only shows
// it.
//
// Values are written and read in the current locale, as the user types
// them; the decimal point used for trimming is the locale's.

#include <optional>
#include <string>

class CSpinNumberModel {
public:
    // Spin positions are 16-bit: the count is kept below this.
    static constexpr int kMaxPositions = 0x7FFF;

    CSpinNumberModel();

    // "%g" with decimals -1; otherwise that many decimals, in the exponent
    // form when "%g" would use it, trailing zeros (and then the decimal
    // point) removed when trimming.
    std::string FormatValue(double value) const;
    // The buddy's text for value: the custom format when one is set, else
    // FormatValue.
    std::string Text(double value) const;
    // The value of a typed text; 0 for one that is not a number.
    static double ParseValue(const std::string& text);

    // A custom printf-style format taking the value as its one double; null
    // or "" goes back to FormatValue. A format with any other conversion is
    // refused (false) and the old one kept.
    bool SetFormat(const char* format);
    const std::string& Format() const { return mFormat; }
    void SetDecimals(int decimals) { mDecimals = decimals; }
    int Decimals() const { return mDecimals; }
    void SetTrimZeros(bool trim) { mTrim = trim; }
    void SetDecimalPoint(char point) { mPoint = point; }

    // Stores the range; true when the step is not 0 and the position count
    // was set from it (the control then takes 0..PositionCount()).
    bool SetRange(double minimum, double maximum, double step);
    void GetRange(double& minimum, double& maximum, double& step) const;
    int PositionCount() const { return mPositions; }
    // The up-down position that stands for value; none when the range is
    // empty (minimum equals maximum).
    std::optional<int> PositionOf(double value) const;
    // The value an arrow click with delta leads to from value: whole
    // numbers, within the range; past an end it goes to that end, or to
    // the other end with wrap.
    double Stepped(double value, int delta, bool wrap) const;

private:
    std::string mFormat;
    double mMinimum = 0;
    double mMaximum = 100;
    double mStep = 1;
    int mPositions = 100;
    int mDecimals = -1;
    bool mTrim = true;
    char mPoint = '.';
};

// The static styles of a transparent label (the Windows bits its users give)
// and how its text is laid out.
struct AVStaticTextLayout {
    enum class Align { Left, Center, Right };
    Align align = Align::Left;
    bool verticalCenter = false;  // a single line, centred vertically
    bool noPrefix = false;        // "&" is shown, not an underline
    // Text that does not fit ends in "..." (word), cut at its end, or in the
    // middle of a path.
    bool wordEllipsis = false;
    bool endEllipsis = false;
    bool pathEllipsis = false;
    bool wrap = false;            // wraps at words
    bool operator==(const AVStaticTextLayout&) const = default;
};
enum AVStaticStyle : unsigned {
    kAVStaticCenter = 0x1,
    kAVStaticRight = 0x2,
    kAVStaticNoPrefix = 0x80,
    kAVStaticCenterImage = 0x200,
    kAVStaticEndEllipsis = 0x4000,
    kAVStaticPathEllipsis = 0x8000,
    kAVStaticWordEllipsis = 0xC000,
};
AVStaticTextLayout StaticTextLayout(unsigned style);
