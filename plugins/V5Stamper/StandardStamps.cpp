/*
 * Holds the table of ready-made stamps and draws one of them as PDF page content. The width of the
 * word is summed from the font's advance widths first, because the frame and the size of the stamp
 * follow from it. The frame path, the colour and the text are then joined into one content string
 * in points, with the origin at the bottom left.
 */
#include "plugins/V5Stamper/StandardStamps.h"

#include <cstdio>

namespace stamper {

namespace {

constexpr double kFontSize = 24;
constexpr double kHeight = 42;
constexpr double kSidePad = 14;
constexpr double kLineWidth = 3;
constexpr double kRadius = 7;

// Helvetica-Bold's advance widths (per 1000 of the size) of the capitals
// and the space, from the font's public metrics.
double AdvanceOf(char c)
{
    static const int kCapitals[26] = {722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833,
                                      722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611};
    if (c >= 'A' && c <= 'Z')
        return kCapitals[c - 'A'];
    // Anything but a capital counts as a space, so the words to be drawn must consist of capitals
    // and spaces to be measured right.
    return 278;
}

std::string Number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

}  // namespace

const std::vector<StandardStamp>& StandardStamps()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<StandardStamp> stamps = {
        {"Approved", "Approved", "APPROVED", {0.09, 0.50, 0.16}},
        {"Draft", "Draft", "DRAFT", {0.12, 0.30, 0.70}},
        {"Confidential", "Confidential", "CONFIDENTIAL", {0.75, 0.10, 0.10}},
        {"Final", "Final", "FINAL", {0.09, 0.50, 0.16}},
        {"Not Approved", "NotApproved", "NOT APPROVED", {0.75, 0.10, 0.10}},
        {"For Comment", "ForComment", "FOR COMMENT", {0.12, 0.30, 0.70}},
    };
    return stamps;
}

StampDrawing DrawStandardStamp(const StandardStamp& stamp)
{
    // DRAFT adds up to 3388 thousandths, which at size 24 is 81.31 points; with both side pads the
    // stamp is 109.31 wide.
    double advance = 0;
    for (const char* c = stamp.word; *c; ++c)
        advance += AdvanceOf(*c) * kFontSize / 1000;
    StampDrawing d;
    d.width = advance + 2 * kSidePad;
    d.height = kHeight;
    const std::string colour =
        Number(stamp.rgb[0]) + " " + Number(stamp.rgb[1]) + " " + Number(stamp.rgb[2]);
    // A frame of rounded corners half a line inside the box, so that the
    // stroke stays whole; the word centred on it, its capitals' middle on
    // the middle line (the capitals are 0.72 of the size high).
    const double in = kLineWidth / 2, r = kRadius, k = 0.5523 * kRadius;
    // The path starts right of the bottom left corner and runs counter-clockwise, each curve
    // beginning where the last line ended.
    const double l = in, b = in, rt = d.width - in, t = d.height - in;
    std::string path;
    path += Number(l + r) + " " + Number(b) + " m ";
    path += Number(rt - r) + " " + Number(b) + " l ";
    path += Number(rt - r + k) + " " + Number(b) + " " + Number(rt) + " " + Number(b + r - k) + " " + Number(rt) + " " +
            Number(b + r) + " c ";
    path += Number(rt) + " " + Number(t - r) + " l ";
    path += Number(rt) + " " + Number(t - r + k) + " " + Number(rt - r + k) + " " + Number(t) + " " + Number(rt - r) +
            " " + Number(t) + " c ";
    path += Number(l + r) + " " + Number(t) + " l ";
    path += Number(l + r - k) + " " + Number(t) + " " + Number(l) + " " + Number(t - r + k) + " " + Number(l) + " " +
            Number(t - r) + " c ";
    path += Number(l) + " " + Number(b + r) + " l ";
    path += Number(l) + " " + Number(b + r - k) + " " + Number(l + r - k) + " " + Number(b) + " " + Number(l + r) +
            " " + Number(b) + " c h";
    // With size 24 this is (42 - 17.28) / 2 = 12.36.
    const double baseline = (d.height - 0.72 * kFontSize) / 2;
    // The word goes into the PDF string unescaped, so it must hold no parenthesis or backslash.
    // The q and Q pair keeps colour and line width from leaking out.
    d.content = "q " + colour + " RG " + Number(kLineWidth) + " w " + path + " S " + colour + " rg BT /F1 " +
                Number(kFontSize) + " Tf " + Number(kSidePad) + " " + Number(baseline) + " Td (" + stamp.word +
                ") Tj ET Q";
    return d;
}

}  // namespace stamper
