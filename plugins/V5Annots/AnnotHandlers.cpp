/*
 * Builds a procedure record for each annotation subtype of a static table, hands the records to
 * the host and supplies several of the procedures they point to. Row, record and type atom share
 * one index, so a handler pointer the host passes back becomes that index by pointer arithmetic.
 * Registration goes subtype by subtype: preference defaults, type atom, notifications, slots, and
 * the host call last. The properties sheet and the storing of defaults later find their settings
 * through the same index.
 */
#include "plugins/V5Annots/AnnotHandlers.h"

#include <cstring>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsHooks.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/FreeTextHandler.h"
#include "plugins/V5Annots/NoteHandlers.h"
#include "plugins/V5Annots/ShapeHandlers.h"
#include "plugins/V5Annots/StampHandler.h"
#include "plugins/V5Annots/TextMarkup.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// A row's position fixes the index of its record and its atom. A kAnnotHandlerCount raised without
// a new row would leave a null subtype for strcmp to read.
const AnnotHandlerSpec kSpecs[kAnnotHandlerCount] = {
    {"Circle", "Oval", PropertyPage::Square, DefaultKind::Shape, kCircleSection},
    {"FileAttachment", "File Attachment", PropertyPage::Text, DefaultKind::Colour, kAttachmentSection},
    {"FreeText", "Free Text", PropertyPage::Text, DefaultKind::FreeText, kFreeTextSection},
    {"Highlight", "Highlight", PropertyPage::Text, DefaultKind::Colour, kHighlightSection},
    {"Ink", "Pencil", PropertyPage::Ink, DefaultKind::Shape, kInkSection},
    {"Line", "Line", PropertyPage::Line, DefaultKind::Shape, kLineSection},
    {"Polygon", "Polygon", PropertyPage::Square, DefaultKind::Shape, kPolygonSection},
    {"PolyLine", "Polygon Line", PropertyPage::Line, DefaultKind::Shape, kPolylineSection},
    {"Square", "Rectangle", PropertyPage::Square, DefaultKind::Shape, kSquareSection},
    {"StrikeOut", "Cross-Out", PropertyPage::Text, DefaultKind::Colour, kStrikeOutSection},
    {"Underline", "Underline", PropertyPage::Text, DefaultKind::Colour, kUnderlineSection},
    {"Text", "Sticky Note", PropertyPage::Text, DefaultKind::Note, kTextSection},
    {"Stamp", "Stamp", PropertyPage::Text, DefaultKind::Colour, kStampSection},
};

// One record per subtype, in the order of kSpecs; the host keeps their
// addresses for the whole run.
AVAnnotHandlerRec gRecords[kAnnotHandlerCount];
ASAtom gTypes[kAnnotHandlerCount];
// Carets are comments the plug-in neither makes nor edits; without a
// handler the page view would not show them at all, so one only draws
// their appearance.
AVAnnotHandlerRec gCaretRecord;
ASAtom gCaretType = ASAtomNull;

// The caret needs its own procedure because its record lies outside gRecords, where IndexOf has no
// index to give.
ASAtom CaretGetType(AVAnnotHandler) { return gCaretType; }

// Subtracting the array's start turns a record's address into its row: &gRecords[3] gives 3.
// Results below 0 or above 12 raise, so callers do not go on to index kSpecs or gTypes with them.
std::size_t IndexOf(AVAnnotHandler handler)
{
    const std::ptrdiff_t i = handler - gRecords;
    if (i < 0 || i >= static_cast<std::ptrdiff_t>(kAnnotHandlerCount))
        VqASRaiseError(kVqErrBadParameter);
    return static_cast<std::size_t>(i);
}

// Brings procedures with different parameters to the one slot type. The cast ends the compiler's
// check of the signature, so a procedure must take exactly the arguments the host passes to the
// slot it is put in.
template <class Proc>
AVRecordProc R(Proc proc)
{
    return reinterpret_cast<AVRecordProc>(proc);
}

bool Named(const char* subtype, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (std::strcmp(subtype, n) == 0)
            return true;
    return false;
}

void PutDoubleIfMissing(ASCab cab, const char* key, double value)
{
    if (!VqASCabKnown(cab, key))
        VqASCabPutDouble(cab, key, value);
}

// Step 1 of a registration: the sections, and the defaults that are missing.
void PrepareSections(const char* subtype)
{
    if (std::strcmp(subtype, "Circle") == 0) {
        PreferenceSection(kCircleSection);
    } else if (std::strcmp(subtype, "Ink") == 0) {
        const ASCab ink = PreferenceSection(kInkSection);
        PutDoubleIfMissing(ink, kPropRed, kDefaultStrokeRed);
        PutDoubleIfMissing(ink, kPropGreen, kDefaultStrokeGreen);
        PutDoubleIfMissing(ink, kPropBlue, kDefaultStrokeBlue);
    } else if (std::strcmp(subtype, "Line") == 0) {
        PreferenceSection(kLineSection);
        // Arrows are kept apart from plain lines: AnnotMakeDefault writes here for a line whose IT
        // is LineArrow. Only this section is given default endings.
        const ASCab arrow = PreferenceSection(kArrowSection);
        if (!VqASCabKnown(arrow, kPropStart))
            VqASCabPutAtom(arrow, kPropStart, Atom("None"));
        if (!VqASCabKnown(arrow, kPropEnd))
            VqASCabPutAtom(arrow, kPropEnd, Atom("OpenArrow"));
    } else if (std::strcmp(subtype, "Polygon") == 0) {
        PreferenceSection(kPolygonSection);
        const ASCab cloud = PreferenceSection(kCloudSection);
        if (!VqASCabKnown(cloud, kPropStyle))
            VqASCabPutInt(cloud, kPropStyle, kBorderCloudy2);
    } else if (std::strcmp(subtype, "PolyLine") == 0) {
        PreferenceSection(kPolylineSection);
    } else if (std::strcmp(subtype, "Square") == 0) {
        PreferenceSection(kSquareSection);
    } else if (std::strcmp(subtype, "Stamp") == 0) {
        // The same lookup AnnotMakeDefault uses for stamps. The missing defaults add up to opaque
        // yellow: red 1, green 1, blue 0.
        const ASCab stamp = MarkupSubSection(kStampSection);
        PutDoubleIfMissing(stamp, kPropOpacity, 1.0);
        PutDoubleIfMissing(stamp, kPropRed, 1.0);
        PutDoubleIfMissing(stamp, kPropGreen, 1.0);
        PutDoubleIfMissing(stamp, kPropBlue, 0.0);
    }
}

// Step 4: the slots. Where a subtype's own procedure is still to come, the
// slot holds the shared one that does its part, or stays null so the host
// applies its own default (hit tests and view rectangles by Rect).
void FillHandlerSlots(AVAnnotHandlerRec& rec, const char* s)
{
    // The reset empties slots that only some subtypes fill; then the shared procedures go in and
    // later blocks replace them, so the order of the blocks matters. Stamp, for example, first
    // gets AnnotCommonDraw and ends with StampDraw.
    rec = AVAnnotHandlerRec{};
    rec.size = sizeof(AVAnnotHandlerRec);
    rec.GetType = &AnnotHandlerGetType;
    rec.LoseFocus = R(&AnnotCommonLoseFocus);
    rec.GetFocus = R(&AnnotCommonGetFocus);
    if (!Named(s, {"FreeText"})) {
        rec.MouseEnter = R(&AnnotCommonMouseEnter);
        rec.MouseLeave = R(&AnnotCommonMouseLeave);
    }
    rec.KeyDown = R(&AnnotCommonKeyDown);
    rec.AdjustCursor = Named(s, {"Highlight", "StrikeOut", "Underline", "Text"}) ? R(&MarkupAdjustCursor)
                                                                                 : R(&AnnotCommonAdjustCursor);
    rec.Draw = R(&AnnotCommonDraw);
    rec.ShowProperties = R(&AnnotShowProperties);
    if (Named(s, {"Highlight", "StrikeOut", "Underline"}))
        rec.Click = R(&MarkupClick);
    else if (!Named(s, {"FreeText", "FileAttachment"}))
        rec.Click = R(&AnnotClickTogglePopup);
    if (Named(s, {"Highlight", "StrikeOut", "Underline", "Text"}))
        rec.RightClick = R(&MarkupRightClick);
    else if (Named(s, {"FreeText"}))
        rec.RightClick = R(&FreeTextRightClick);
    else
        rec.RightClick = R(&AnnotCommonRightClick);
    if (!Named(s, {"FreeText"}))
        rec.MakeDefault = R(&AnnotMakeDefault);

    // The drawn shapes edit their geometry themselves.
    if (Named(s, {"Square", "Circle"}))
        rec.Click = R(&ShapeClick);
    // Circle shares Square's click but not its hit test; its slot stays null.
    if (Named(s, {"Square"}))
        rec.HitTest = R(&SquareHitTest);
    if (Named(s, {"Ink"})) {
        rec.Click = R(&InkClick);
        rec.HitTest = R(&InkHitTest);
    }
    // Line, Polygon and PolyLine swap the shared GetFocus for their own and share one click; of
    // the three only Line brings a hit test.
    if (Named(s, {"Line"})) {
        rec.GetFocus = R(&LineGetFocus);
        rec.HitTest = R(&LineHitTest);
    }
    if (Named(s, {"Polygon"}))
        rec.GetFocus = R(&PolygonGetFocus);
    if (Named(s, {"PolyLine"}))
        rec.GetFocus = R(&PolyLineGetFocus);
    if (Named(s, {"Line", "Polygon", "PolyLine"}))
        rec.Click = R(&VertexClick);

    // Notes and attachments are icons in a small box; stamps are moved and
    // sized by their handles.
    if (Named(s, {"Text", "FileAttachment"})) {
        rec.GetViewRect = R(&NoteGetViewRect);
        rec.Draw = R(&NoteDraw);
    }
    if (Named(s, {"Text"})) {
        rec.AdjustCursor = R(&NoteAdjustCursor);
        rec.Click = R(&NoteClick);
    } else if (Named(s, {"FileAttachment"})) {
        rec.Click = R(&AttachmentClick);
    } else if (Named(s, {"Stamp"})) {
        rec.Draw = R(&StampDraw);
        rec.AdjustCursor = R(&StampAdjustCursor);
        rec.Click = R(&StampClick);
        rec.KeyDown = R(&StampKeyDown);
        rec.RightClick = R(&MarkupRightClick);
    }

    // Free text is typed into in place, and moved and resized otherwise.
    if (Named(s, {"FreeText"})) {
        // GetFocus and AdjustCursor remain the shared ones, and the two hover slots stay null.
        rec.LoseFocus = R(&FreeTextLoseFocus);
        rec.Draw = R(&FreeTextDraw);
        rec.Click = R(&FreeTextClick);
        rec.KeyDown = R(&FreeTextKeyDown);
        rec.GetViewRect = R(&FreeTextGetViewRect);
        rec.MakeDefault = R(&FreeTextMakeDefault);
    }
}

// Copies CA and C into a colour kind's section. A note without CA or C
// drops those keys instead of storing opaque black.
void StoreColourDefaults(CosObj annot, ASCab section, bool note)
{
    const ASAtom ca = Atom("CA");
    // Fixed numbers carry 16 fraction bits, so a raw 32768 is stored as 0.5. For kinds other than
    // notes a missing CA counts as fully opaque.
    if (VqCosDictKnown(annot, ca))
        VqASCabPutDouble(section, kPropOpacity, VqCosFixedValue(VqCosDictGet(annot, ca)) / 65536.0);
    else if (note)
        VqASCabRemove(section, kPropOpacity);
    else
        VqASCabPutDouble(section, kPropOpacity, 1.0);

    if (note && !VqCosDictKnown(annot, Atom("C"))) {
        VqASCabRemove(section, kPropRed);
        VqASCabRemove(section, kPropGreen);
        VqASCabRemove(section, kPropBlue);
        return;
    }
    // Without a colour, black is stored; the value is cleared again in case the call filled part
    // of it before answering 0.
    PDColorValue color{};
    if (!VqPDAnnotGetColor(annot, &color))
        color = PDColorValue{};
    VqASCabPutDouble(section, kPropRed, color.value[0] / 65536.0);
    VqASCabPutDouble(section, kPropGreen, color.value[1] / 65536.0);
    VqASCabPutDouble(section, kPropBlue, color.value[2] / 65536.0);
}

// A missing entry and one of another type both give ASAtomNull, so the caller can compare the
// result with an atom directly.
ASAtom NameEntry(CosObj annot, const char* key)
{
    const ASAtom k = Atom(key);
    if (!VqCosDictKnown(annot, k))
        return ASAtomNull;
    const CosObj value = VqCosDictGet(annot, k);
    return VqCosObjGetType(value) == CosName ? VqCosNameValue(value) : ASAtomNull;
}

}  // namespace

const AnnotHandlerSpec& AnnotHandlerSpecAt(std::size_t index) { return kSpecs[index]; }

// The thirteen addresses are fixed and are handed out even before registration. The caret's record
// counts as present only once its size is set, which registration does last.
AVAnnotHandler AnnotHandlerRecord(const char* subtype)
{
    for (std::size_t i = 0; i < kAnnotHandlerCount; ++i)
        if (std::strcmp(kSpecs[i].subtype, subtype) == 0)
            return &gRecords[i];
    return std::strcmp(subtype, "Caret") == 0 && gCaretRecord.size ? &gCaretRecord : nullptr;
}

ASAtom AnnotHandlerGetType(AVAnnotHandler handler) { return gTypes[IndexOf(handler)]; }

// A record reaches the host only after its atom and slots are in place. Nothing is caught here, so
// an error at one subtype leaves the earlier ones registered and the later ones, Caret included,
// unregistered.
void RegisterAnnotHandlers()
{
    for (std::size_t i = 0; i < kAnnotHandlerCount; ++i) {
        const char* subtype = kSpecs[i].subtype;
        PrepareSections(subtype);
        gTypes[i] = Atom(subtype);
        // Text markup keeps its appearance in step with its colour.
        MarkupKind markup;
        if (MarkupKindOf(gTypes[i], &markup))
            RegisterMarkupNotifications(markup);
        if (std::strcmp(subtype, "FreeText") == 0)
            RegisterFreeTextNotifications();
        // The Text registration keeps the icons of notes and attachments in
        // step with their colour and removes the replies of what is removed.
        if (std::strcmp(subtype, "Text") == 0)
            RegisterNoteNotifications();
        FillHandlerSlots(gRecords[i], subtype);
        VqAVAppRegisterAnnotHandler(&gRecords[i]);
    }
    gCaretType = Atom("Caret");
    gCaretRecord = AVAnnotHandlerRec{};
    gCaretRecord.size = sizeof(AVAnnotHandlerRec);
    gCaretRecord.GetType = &CaretGetType;
    gCaretRecord.Draw = R(&AnnotCommonDraw);
    VqAVAppRegisterAnnotHandler(&gCaretRecord);
}

void AnnotShowProperties(AVAnnotHandler handler, CosObj annot, AVPageView)
{
    try {
        const AnnotHandlerSpec& spec = kSpecs[IndexOf(handler)];
        void* sheet = VqAVAppGetObjPropsDialog(Atom(spec.caption), annot, 1);
        if (!sheet)
            return;
        AddPropertyPages(sheet, annot, static_cast<ASInt32>(spec.page));
        VqAVObjPropsDlgShow(sheet);
    } catch (const CVqException&) {
    }
}

void AnnotMakeDefault(AVAnnotHandler handler, CosObj annot)
{
    try {
        const AnnotHandlerSpec& spec = kSpecs[IndexOf(handler)];
        switch (spec.kind) {
        case DefaultKind::Shape: {
            const char* section = spec.section;
            // IT tells the variants of one subtype apart: a Line with LineArrow stores into the
            // arrow section, a Polygon with PolygonCloud into the cloud section. With any other
            // IT, or none, the section of the table row is used.
            if (std::strcmp(spec.subtype, "Line") == 0 && NameEntry(annot, "IT") == Atom("LineArrow"))
                section = kArrowSection;
            else if (std::strcmp(spec.subtype, "Polygon") == 0 && NameEntry(annot, "IT") == Atom("PolygonCloud"))
                section = kCloudSection;
            // An unreadable colour raises before the reader's first write, so the catch below
            // leaves the section as it was.
            AnnotReadAppearanceProps(annot, PreferenceSection(section));
            break;
        }
        case DefaultKind::Colour:
        case DefaultKind::Note:
            StoreColourDefaults(annot, MarkupSubSection(spec.section), spec.kind == DefaultKind::Note);
            break;
        case DefaultKind::FreeText:
            // Nothing to store here: the FreeText record points to FreeTextMakeDefault instead.
            break;
        }
    } catch (const CVqException&) {
    }
}

ASBool AnnotClickTogglePopup(AVAnnotHandler, CosObj annot, AVPageView, AVMouseEvent event)
{
    try {
        if (!VqPDAnnotIsValid(annot))
            return 0;
        // Exactly two: a single click, or the third of a quick series, answers 0 and leaves the
        // pop-up alone.
        if (!event || event->clickCount != 2)
            return 0;
        VqPDAnnotSetOpen(annot, VqPDAnnotIsOpen(annot) ? 0 : 1);
        return 1;
    } catch (const CVqException&) {
        return 0;
    }
}

ASBool MarkupAdjustCursor(AVAnnotHandler, CosObj, AVPageView, ASInt32, ASInt32)
{
    try {
        VqAVSysSetCursor(VqAVSysGetStandardCursor(kCursorPointer));
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool MarkupRightClick(AVAnnotHandler, CosObj annot, AVPageView view, AVMouseEvent event)
{
    try {
        // With true the annotation gets the focus even if it already has it. The answer is 0 only
        // when there is no menu to show; an error ends in 1. The event must not be null, as its
        // point places the menu.
        return AnnotRunMenu(Globals().markupMenu, annot, view, event->x, event->y, true) ? 1 : 0;
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool FreeTextRightClick(AVAnnotHandler, CosObj annot, AVPageView view, AVMouseEvent event)
{
    try {
        return AnnotRunMenu(Globals().freeTextMenu, annot, view, event->x, event->y, true) ? 1 : 0;
    } catch (const CVqException&) {
    }
    return 1;
}

}  // namespace v5annots
