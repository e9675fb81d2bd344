/*
 * Moves the values of three property pages between an annotation and plain field structs. On the
 * ink, line and square pages SetAnnot reads the annotation into a cab and the cab into the fields;
 * each event runs the other way, fields to cab to one Annot writer. The text page writes colour
 * and opacity straight to the annotation and uses its cab for free text borders. The general page
 * edits text entries and renews the modification date after each write. Events write to the bound
 * annotation, so SetAnnot has to come first.
 */
#include "plugins/V5Annots/PropertyTabs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AppearanceBuilders.h"
#include "plugins/V5Annots/CommentOps.h"
#include "platform/sys/VqSysPdfText.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// Mask for one bit of the annotation's flags: 0x84 counts as locked, 0x04 does not.
constexpr ASInt32 kLocked = 0x80;

// One row of the line ending list: label is the text for the user, name is what the cab and the
// annotation writers get as an atom.
struct Ending {
    const char* label;
    const char* name;
};
// The row number is the list index, so reordering changes what a stored index means. Row 0 is the
// fallback of the three lookups below. A missing row would leave null pointers, which
// LineEndingIndex would then compare as strings.
constexpr Ending kEndings[kLineEndingCount] = {
    {"None", "None"},           {"Open", "OpenArrow"}, {"Close", "ClosedArrow"},
    {"Open reverse", "ROpenArrow"}, {"Close reverse", "RClosedArrow"}, {"Butt", "Butt"},
    {"Diamond", "Diamond"},     {"Round", "Circle"},   {"Square", "Square"},
};

// Flags that cannot be read count as not locked, so the page stays editable.
bool Locked(CosObj annot)
{
    try {
        return (VqPDAnnotGetFlags(annot) & kLocked) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

// The annotation's Rect on the active view, drawn again.
void RedrawAnnot(CosObj annot)
{
    try {
        // Without an open document or page view there is nothing to paint, and the edit itself has
        // already been written.
        const AVDoc doc = VqAVAppGetActiveDoc();
        const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr;
        if (!view)
            return;
        ASFixedRect rect{};
        VqPDAnnotGetRect(annot, &rect);
        AVDevRect device{};
        VqAVPageViewRectToDevice(view, &rect, &device);
        VqAVPageViewInvalidateRect(view, &device);
        VqAVPageViewFlushInvalidRects(view);
    } catch (const CVqException&) {
    }
}

// The text of a string entry; empty when there is none.
std::string TextEntry(CosObj dict, const char* key)
{
    // Only dictionaries and streams have entries to look up. Any other object, such as a missing
    // or plain string FS, gives an empty text.
    if (VqCosObjGetType(dict) != CosDict && VqCosObjGetType(dict) != CosStream)
        return {};
    const CosObj value = VqCosDictGet(dict, Atom(key));
    if (VqCosObjGetType(value) != CosString)
        return {};
    // The converted buffer is this function's to free, so it is copied into s first.
    char* text = CosStringToAnsi(value);
    std::string s = text ? text : "";
    VqASMemFree(text);
    return s;
}

// Stores UTF-8 text in the PDF text encoding. The byte count is passed explicitly, so zero bytes
// inside the converted text do not cut it short.
void PutText(CosObj annot, const char* key, const std::string& text)
{
    const std::string bytes = vq::sys::Utf8ToPdfText(text);
    VqCosDictPut(annot, Atom(key),
                 VqCosNewString(VqCosObjGetDoc(annot), 0, bytes.data(), static_cast<ASInt32>(bytes.size())));
}

}  // namespace

ButtonColor ButtonColorOf(double red, double green, double blue)
{
    // The clamp comes before the cast because a double outside the range of uint8_t has no defined
    // conversion: 1.2 becomes 255 and -0.1 becomes 0.
    auto byte = [](double c) { return static_cast<std::uint8_t>(std::clamp(c, 0.0, 1.0) * 255); };
    return {byte(red), byte(green), byte(blue)};
}

double ColorComponent(std::uint8_t byte) { return byte / 255.0; }

// The added half rounds to the nearest percent. 0.29 * 100 falls just below 29 in floating point,
// and truncation alone would show 28.
int OpacityPercent(double opacity) { return static_cast<int>(std::clamp(opacity, 0.0, 1.0) * 100 + 0.5); }

// Index -1, as a list without a selection may report, and index 9 both give the label of row 0.
const char* LineEndingLabel(int index)
{
    return index >= 0 && index < kLineEndingCount ? kEndings[index].label : kEndings[0].label;
}

const char* LineEndingName(int index)
{
    return index >= 0 && index < kLineEndingCount ? kEndings[index].name : kEndings[0].name;
}

// Compares whole names, case included: "Circle" gives 7, "circle" gives 0. A null name skips the
// loop and gives 0 as well.
int LineEndingIndex(const char* name)
{
    for (int i = 0; name && i < kLineEndingCount; ++i)
        if (std::string_view(name) == kEndings[i].name)
            return i;
    return 0;
}

// ---------------------------------------------------------------------------
// Ink, line and square pages

ShapePagePresenter::ShapePagePresenter(ShapePageKind kind) : mKind(kind), mCab(VqASCabNew()) {}

// The presenter owns its cab and cannot be copied, so the cab is destroyed once. An exception
// leaving a destructor would end the program, hence the catch.
ShapePagePresenter::~ShapePagePresenter()
{
    try {
        VqASCabDestroy(mCab);
    } catch (const CVqException&) {
    }
}

void ShapePagePresenter::SetAnnot(CosObj annot)
{
    mAnnot = annot;
    mReadOnly = Locked(annot);
    try {
        AnnotReadAppearanceProps(annot, mCab);
    } catch (const CVqException&) {
        // The fields show what the cab still holds.
    }
    // Has to follow the read above, because the fields are taken from the cab and not from the
    // annotation.
    LoadFields();
}

void ShapePagePresenter::LoadFields()
{
    try {
        // Filled as a local and assigned at the end, so a cab call that throws leaves the old
        // fields whole instead of half replaced.
        ShapeFields f;
        f.thickness = VqASCabGetInt(mCab, kPropThickness, 2);
        // Missing components default to 1, 1, 0, which shows as 255, 255, 0. The fill colour uses
        // the same defaults.
        f.color = ButtonColorOf(VqASCabGetDouble(mCab, kPropRed, 1), VqASCabGetDouble(mCab, kPropGreen, 1),
                                VqASCabGetDouble(mCab, kPropBlue, 0));
        f.opacity = OpacityPercent(VqASCabGetDouble(mCab, kPropOpacity, 1));
        if (mKind != ShapePageKind::Ink) {
            // Only the square page goes up to 8; a stored 8 on the line page shows as 6.
            f.style = std::clamp<int>(VqASCabGetInt(mCab, kPropStyle, 0), 0, mKind == ShapePageKind::Square ? 8 : 6);
            f.fill = VqASCabGetBool(mCab, kPropFillColor, 0) != 0;
            f.fillColor =
                ButtonColorOf(VqASCabGetDouble(mCab, kPropFillRed, 1), VqASCabGetDouble(mCab, kPropFillGreen, 1),
                              VqASCabGetDouble(mCab, kPropFillBlue, 0));
        }
        if (mKind == ShapePageKind::Line) {
            // A missing key becomes the null atom, which selects index 0 and is never looked up as
            // a string.
            const ASAtom start = VqASCabKnown(mCab, kPropStart) ? VqASCabGetAtom(mCab, kPropStart) : ASAtomNull;
            const ASAtom end = VqASCabKnown(mCab, kPropEnd) ? VqASCabGetAtom(mCab, kPropEnd) : ASAtomNull;
            f.start = start == ASAtomNull ? 0 : LineEndingIndex(VqASAtomGetString(start));
            f.end = end == ASAtomNull ? 0 : LineEndingIndex(VqASAtomGetString(end));
        }
        mFields = f;
    } catch (const CVqException&) {
    }
}

// Copies the fields of the page's kind, not just the changed one, so the cab matches the page
// before a writer picks out its group. For ink, the style and fill entries stay as the cab has
// them.
void ShapePagePresenter::ApplyToCab()
{
    try {
        const ShapeFields& f = mFields;
        if (mKind != ShapePageKind::Ink)
            VqASCabPutInt(mCab, kPropStyle, f.style);
        VqASCabPutInt(mCab, kPropThickness, f.thickness);
        VqASCabPutDouble(mCab, kPropRed, ColorComponent(f.color.red));
        VqASCabPutDouble(mCab, kPropGreen, ColorComponent(f.color.green));
        VqASCabPutDouble(mCab, kPropBlue, ColorComponent(f.color.blue));
        if (mKind != ShapePageKind::Ink) {
            VqASCabPutBool(mCab, kPropFillColor, f.fill ? 1 : 0);
            VqASCabPutDouble(mCab, kPropFillRed, ColorComponent(f.fillColor.red));
            VqASCabPutDouble(mCab, kPropFillGreen, ColorComponent(f.fillColor.green));
            VqASCabPutDouble(mCab, kPropFillBlue, ColorComponent(f.fillColor.blue));
        }
        VqASCabPutDouble(mCab, kPropOpacity, f.opacity / 100.0);
        if (mKind == ShapePageKind::Line) {
            // The fields hold list indexes but the cab holds name atoms: index 7, labelled
            // "Round", goes in as "Circle".
            for (const auto& [key, index] : {std::pair{kPropStart, f.start}, std::pair{kPropEnd, f.end}}) {
                if (VqASCabKnown(mCab, key))
                    VqASCabRemove(mCab, key);
                VqASCabPutAtom(mCab, key, Atom(LineEndingName(index)));
            }
        }
    } catch (const CVqException&) {
    }
}

ShapeEnabled ShapePagePresenter::Enabled(bool forceOff) const
{
    const bool editable = !forceOff && !mReadOnly;
    return {editable, editable && mKind != ShapePageKind::Ink && mFields.fill};
}

// The window has already put the new value into EditFields(). ApplyToCab must run before the
// writer, which is given only the annotation and the cab. The other events keep the same order.
void ShapePagePresenter::ThicknessChanged()
{
    ApplyToCab();
    AnnotWriteBorderProps(mAnnot, mCab, true);
}

void ShapePagePresenter::StyleChanged()
{
    // Invalidating has its own try block, so a failure to repaint does not stop the new style from
    // being written.
    if (mKind == ShapePageKind::Square) {
        // The old outline (a cloud reaches past the Rect) goes first.
        try {
            const AVDoc doc = VqAVAppGetActiveDoc();
            if (const AVPageView view = doc ? VqAVDocGetPageView(doc) : nullptr) {
                AVDevRect rect{};
                if (VqAVPageViewGetAnnotRect(view, mAnnot, &rect)) {
                    VqAVPageViewInvalidateRect(view, &rect);
                    VqAVPageViewFlushInvalidRects(view);
                }
            }
        } catch (const CVqException&) {
        }
        ApplyToCab();
        // Styles above kBorderDashed6 are the cloudy ones and are written as a border effect; the
        // others are ordinary border properties.
        if (mFields.style > kBorderDashed6)
            AnnotWriteBorderEffect(mAnnot, mCab, true);
        else
            AnnotWriteBorderProps(mAnnot, mCab, true);
        return;
    }
    ApplyToCab();
    AnnotWriteBorderProps(mAnnot, mCab, true);
}

// ApplyToCab puts the start and end entries only on the line page, so this event belongs to that
// kind.
void ShapePagePresenter::EndingsChanged()
{
    ApplyToCab();
    AnnotWriteLineEndings(mAnnot, mCab, true);
}

void ShapePagePresenter::ColorChanged()
{
    ApplyToCab();
    AnnotWriteColor(mAnnot, mCab);
}

void ShapePagePresenter::FillColorChanged()
{
    ApplyToCab();
    AnnotWriteFillColor(mAnnot, mCab, true);
}

// The cab carries the fill flag beside the fill colour, so clearing the box takes the same writer
// as a new colour.
void ShapePagePresenter::FillBoxClicked()
{
    ApplyToCab();
    AnnotWriteFillColor(mAnnot, mCab, true);
}

bool ShapePagePresenter::OpacityEdited(int percent)
{
    if (percent < 0 || percent > 100)
        return false;
    mFields.opacity = percent;
    ApplyToCab();
    AnnotWriteOpacity(mAnnot, mCab, true);
    return true;
}

// After the clamp OpacityEdited cannot refuse the value, so its result is not needed.
void ShapePagePresenter::SliderReleased(int position) { OpacityEdited(std::clamp(position, 0, 100)); }

// ---------------------------------------------------------------------------
// Text page

TextPagePresenter::TextPagePresenter() : mCab(VqASCabNew()) {}

TextPagePresenter::~TextPagePresenter()
{
    try {
        VqASCabDestroy(mCab);
    } catch (const CVqException&) {
    }
}

void TextPagePresenter::SetAnnot(CosObj annot)
{
    mAnnot = annot;
    TextFields f;
    // Without C the core's colour read leaves black.
    PDColorValue color{};
    // Space 1 has three components; space 0 has one, repeated as grey, so 0.5 gives 127, 127, 127.
    // Other spaces keep the default black.
    color.space = 1;
    if (VqPDAnnotGetColor(annot, &color) && color.space == 1)
        f.color = ButtonColorOf(FixedToDouble(color.value[0]), FixedToDouble(color.value[1]),
                                FixedToDouble(color.value[2]));
    else if (color.space == 0)
        f.color = ButtonColorOf(FixedToDouble(color.value[0]), FixedToDouble(color.value[0]),
                                FixedToDouble(color.value[0]));
    const CosObj ca = VqCosDictGet(annot, Atom("CA"));
    // CA may be a fixed number or an integer: integer 1 gives 100. Without a numeric CA the
    // default of 100 stays.
    if (VqCosObjGetType(ca) == CosFixed || VqCosObjGetType(ca) == CosInteger)
        f.opacity = OpacityPercent(VqCosObjGetType(ca) == CosFixed ? FixedToDouble(VqCosFixedValue(ca))
                                                                   : VqCosIntegerValue(ca));
    f.opacityText = std::to_string(f.opacity);
    mEditable = !Locked(annot);
    if (VqPDAnnotGetSubtype(annot) == Atom("FreeText")) {
        f.borderShown = true;
        ASUns32 rgb = 0;
        // Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255. An empty result
        // keeps the border black.
        if (!AnnotDAColorAsStrokeOp(annot, &rgb).empty())
            f.borderColor = {static_cast<std::uint8_t>(rgb & 0xFF), static_cast<std::uint8_t>((rgb >> 8) & 0xFF),
                             static_cast<std::uint8_t>((rgb >> 16) & 0xFF)};
        try {
            AnnotReadAppearanceProps(annot, mCab);
        } catch (const CVqException&) {
        }
        f.style = VqASCabGetInt(mCab, kPropStyle, 0);
        f.thickness = VqASCabGetInt(mCab, kPropThickness, 2);
    }
    mFields = f;
}

void TextPagePresenter::Redraw() { RedrawAnnot(mAnnot); }

void TextPagePresenter::ColorChanged(ButtonColor c)
{
    mFields.color = c;
    PDColorValue color{};
    color.space = 1;
    color.value[0] = FloatToFixed(ColorComponent(c.red));
    color.value[1] = FloatToFixed(ColorComponent(c.green));
    color.value[2] = FloatToFixed(ColorComponent(c.blue));
    VqPDAnnotSetColor(mAnnot, &color);
    Redraw();
}

void TextPagePresenter::BorderColorChanged(ButtonColor c)
{
    mFields.borderColor = c;
    SetFreeTextDefaultDA(mAnnot, ColorComponent(c.red), ColorComponent(c.green), ColorComponent(c.blue));
    Redraw();
}

// Text that does not start with a number counts as 0. "45x" gives 45 and "-5" gives 0, both
// keeping the typed text; "250" gives 100 and replaces the text with "100".
void TextPagePresenter::OpacityTextChanged(const std::string& text)
{
    int value = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    mFields.opacityText = text;
    if (value > 100) {
        value = 100;
        mFields.opacityText = "100";
    }
    value = std::max(value, 0);
    mFields.opacity = value;
    const double opacity = value / 100.0;
    VqCosDictPut(mAnnot, Atom("CA"), VqCosNewFixed(VqCosObjGetDoc(mAnnot), 0, FloatToFixed(opacity)));
    // The new opacity reaches the drawn appearance by subtype: stamps have it set on their
    // appearance, free text is told of a change, notes and attachments get both D and N rebuilt,
    // and the rest get N alone.
    const ASAtom subtype = VqPDAnnotGetSubtype(mAnnot);
    if (subtype == Atom("Stamp")) {
        AnnotSetAppearanceOpacity(mAnnot, opacity);
    } else if (subtype == Atom("FreeText")) {
        VqPDAnnotNotifyDidChange(mAnnot, Atom("C"), 0);
    } else if (subtype == Atom("Text") || subtype == Atom("FileAttachment")) {
        AnnotBuildIconAppearance(mAnnot, Atom("D"), opacity);
        AnnotBuildIconAppearance(mAnnot, Atom("N"), opacity);
    } else {
        AnnotBuildIconAppearance(mAnnot, Atom("N"), opacity);
    }
    Redraw();
}

// Goes through the text route so that the number and the edit's text agree: position 37 arrives as
// "37".
void TextPagePresenter::SliderReleased(int position)
{
    OpacityTextChanged(std::to_string(std::clamp(position, 0, 100)));
}

// SetAnnot reads the cab only for free text, so this event is meant for annotations with
// borderShown set.
void TextPagePresenter::BorderChanged(int style, int thickness)
{
    mFields.style = style;
    mFields.thickness = thickness;
    VqASCabPutInt(mCab, kPropStyle, style);
    VqASCabPutInt(mCab, kPropThickness, thickness);
    AnnotWriteBorderProps(mAnnot, mCab, true);
    Redraw();
}

// ---------------------------------------------------------------------------
// General page

void GeneralPagePresenter::SetAnnot(CosObj annot)
{
    mAnnot = annot;
    // Nothing of the annotation shown before stays.
    GeneralFields f;
    // "Unknown" stands in only when T is absent; a T that is present but empty shows as empty.
    f.author = VqCosDictKnown(annot, Atom("T")) ? TextEntry(annot, "T") : "Unknown";
    f.subject = TextEntry(annot, "Subj");
    mFields = f;
    // These are what AuthorLeft and SubjectLeft compare with. Leaving the author edit untouched
    // therefore does not write the "Unknown" placeholder into T.
    mAuthor = f.author;
    mSubject = f.subject;
    // Must come after mFields = f, which would otherwise wipe the date again.
    RefreshModified();
    if (VqPDAnnotGetSubtype(annot) == Atom("FileAttachment")) {
        mFields.attachment = true;
        mFields.name = "Name:" + TextEntry(VqCosDictGet(annot, Atom("FS")), "F");
        mFields.description = TextEntry(annot, "Contents");
    }
    mEditable = !Locked(annot);
}

void GeneralPagePresenter::RefreshModified()
{
    // Cleared first, so a missing or unreadable date shows as empty and not as the previous one.
    mFields.modified.clear();
    ASTimeRec time{};
    try {
        if (!VqPDAnnotGetDate(mAnnot, &time))
            return;
    } catch (const CVqException&) {
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d/%02d/%02d %02d:%02d:%02d", time.year, time.month, time.date, time.hour,
                  time.minute, time.second);
    mFields.modified = text;
}

// Writes M and then reads it back, so the page shows the date the annotation really holds.
void GeneralPagePresenter::Stamp()
{
    // Local time with its offset, as every other date of a comment.
    AnnotPutCurrentDate(mAnnot, "M");
    RefreshModified();
}

void GeneralPagePresenter::AuthorLeft(const std::string& text)
{
    if (text == mAuthor)
        return;
    PutText(mAnnot, "T", text);
    // Becomes the new value to compare with, so leaving the edit again with the same text writes
    // nothing.
    mAuthor = text;
    mFields.author = text;
    Stamp();
}

void GeneralPagePresenter::SubjectLeft(const std::string& text)
{
    if (text == mSubject)
        return;
    PutText(mAnnot, "Subj", text);
    mSubject = text;
    mFields.subject = text;
    Stamp();
}

void GeneralPagePresenter::DescriptionLeft(const std::string& text)
{
    PutText(mAnnot, "Contents", text);
    mFields.description = text;
    VqPDAnnotNotifyDidChange(mAnnot, Atom("Contents"), 0);
    Stamp();
}

}  // namespace v5annots
