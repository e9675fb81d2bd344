/*
 * Builds the plug-in's tool records from one table of type names and hands them to the host.
 * Registration walks that table: it writes missing preference defaults, stores the type's atom,
 * fills the record and registers its address. The specs, the records and the atoms are parallel
 * arrays, so one index means the same tool in all three, and lookups by name or by record rest on
 * that. Until registration has stored the atoms, the lookups that answer with one give ASAtomNull.
 * The other functions are what the tools share at run time, such as the Delete key and the entries
 * of a new comment.
 */
#include "plugins/V5Annots/CommentTools.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPdfText.h"
#include "plugins/V5Annots/AnnotCommon.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/MarkupTools.h"
#include "plugins/V5Annots/NoteTools.h"
#include "plugins/V5Annots/PencilEraser.h"
#include "plugins/V5Annots/PencilTool.h"
#include "plugins/V5Annots/PolygonTools.h"
#include "plugins/V5Annots/ShapeTools.h"

namespace v5annots {

namespace {

using namespace vq::hft;

// A row's position is also its index in gToolRecords and gToolTypes, so moving a row moves the
// tool in the registration order as well. A null section means that registration writes no
// defaults for the tool.
const CommentToolSpec kCommentToolsSpecs[kCommentToolCount] = {
    {"Highlight", kHighlightSection},
    {"Text", kTextSection},
    {"Underline", kUnderlineSection},
    {"StrikeOut", kStrikeOutSection},
    {"FileAttachment", kAttachmentSection},
    {"Square", nullptr},
    {"Circle", nullptr},
    {"Line", nullptr},
    {"Arrow", nullptr},
    {"Polygon", nullptr},
    {"Cloud", nullptr},
    {"PolyLine", nullptr},
    {"Ink", nullptr},
    {"Eraser", nullptr},
    {"FreeText", kFreeTextSection},
};

// One record per tool, in the order of kCommentToolsSpecs; the host keeps their
// addresses for the whole run.
AVToolRec gToolRecords[kCommentToolCount];
ASAtom gToolTypes[kCommentToolCount];

// Exact, case-sensitive search; a null type skips the loop and gives -1, just as an unknown name
// does.
std::ptrdiff_t IndexOfType(const char* type)
{
    for (std::size_t i = 0; type && i < kCommentToolCount; ++i)
        if (std::strcmp(kCommentToolsSpecs[i].type, type) == 0)
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// The cast drops the procedure's signature, so the compiler no longer checks it against the field
// it is stored in. Compare the parameters by hand when a procedure or a field changes.
template <class Proc>
AVRecordProc ToolProc(Proc proc)
{
    return reinterpret_cast<AVRecordProc>(proc);
}

// The defaults of a sub-section, in the order they are written.
struct SectionDefault {
    const char* key;
    double value;
    // Every value is held as a double; this flag makes the writer store it as an integer instead.
    bool integer = false;
};

// Adds only the keys the sub-section lacks, so what the user has already chosen survives every
// start.
void WriteMissingDefaults(const char* section)
{
    // Opacity, red, green, blue; the text box also its border.
    struct Colour {
        const char* section;
        double red, green, blue;
    };
    static const Colour kColours[] = {
        {kHighlightSection, 1.0, 1.0, 0.0},  {kTextSection, 1.0, 0.5, 0.0},
        {kUnderlineSection, 1.0, 0.0, 0.0},  {kStrikeOutSection, 1.0, 0.0, 0.0},
        {kAttachmentSection, 0.388, 0.392, 0.4}, {kFreeTextSection, 1.0, 1.0, 0.0},
    };
    const Colour* colour = nullptr;
    for (const Colour& c : kColours)
        if (std::strcmp(c.section, section) == 0)
            colour = &c;
    // A section without a colour row gets no defaults at all, so a new section needs a row in
    // kColours too.
    if (!colour)
        return;
    std::vector<SectionDefault> defaults = {
        {kPropOpacity, 1.0}, {kPropRed, colour->red}, {kPropGreen, colour->green}, {kPropBlue, colour->blue}};
    if (std::strcmp(section, kFreeTextSection) == 0)
        defaults.insert(defaults.end(), {{kPropStyle, 0, true},
                                         {kPropThickness, 1, true},
                                         {"BorderRedValue", 0.0},
                                         {"BorderGreenValue", 0.0},
                                         {"BorderBlueValue", 0.0}});
    const ASCab cab = MarkupSubSection(section);
    for (const SectionDefault& d : defaults) {
        // Presence alone decides: a known key is kept whatever its value.
        if (VqASCabKnown(cab, d.key))
            continue;
        if (d.integer)
            VqASCabPutInt(cab, d.key, static_cast<ASInt32>(d.value));
        else
            VqASCabPutDouble(cab, d.key, d.value);
    }
}

// The procedures of a record. The note, attachment, polygon, pencil, eraser
// and text box clicks and cursors are not built yet: their fields stay null
// and the host passes the event on.
void FillToolSlots(AVToolRec& rec, const char* type)
{
    // Clearing first leaves every field not set below null. The order of the blocks counts: the
    // shared right click is set here, and the polygon, pencil and eraser blocks further down
    // replace it with their own.
    rec = AVToolRec{};
    rec.size = sizeof(AVToolRec);
    rec.GetType = &CommentToolGetType;
    rec.DoRightClick = ToolProc(&AnnotShowContextMenu);
    const auto is = [type](const char* name) { return std::strcmp(type, name) == 0; };
    if (is("Highlight") || is("Underline") || is("StrikeOut") || is("Text"))
        rec.DoKeyDown = ToolProc(&CommentToolDeleteKey);
    if (is("Highlight") || is("Underline") || is("StrikeOut")) {
        rec.Deactivate = &MarkupToolDeactivate;
        rec.AdjustCursor = ToolProc(&MarkupToolAdjustCursor);
        rec.DoClick = ToolProc(&MarkupToolClick);
    }
    if (is("Text") || is("FileAttachment") || is("Eraser") || is("FreeText")) {
        rec.Activate = &CommentToolNothing;
        rec.Deactivate = &CommentToolNoDeactivate;
    }
    if (is("Text")) {
        rec.AdjustCursor = ToolProc(&NoteToolCursor);
        rec.DoClick = ToolProc(&NoteToolClick);
    }
    if (is("FileAttachment")) {
        rec.AdjustCursor = ToolProc(&AttachmentToolCursor);
        rec.DoClick = ToolProc(&AttachmentToolClick);
    }
    if (is("FreeText")) {
        rec.AdjustCursor = ToolProc(&TextBoxToolCursor);
        rec.DoClick = ToolProc(&TextBoxToolClick);
        rec.DoKeyDown = ToolProc(&TextBoxToolKey);
    }
    if (is("Polygon") || is("Cloud") || is("PolyLine")) {
        rec.Activate = &PolygonToolActivate;
        rec.Deactivate = &PolygonToolDeactivate;
        rec.DoClick = ToolProc(&PolygonToolClick);
        rec.DoRightClick = ToolProc(&PolygonToolRightClick);
        rec.AdjustCursor = ToolProc(&PolygonToolAdjustCursor);
    }
    if (is("Ink")) {
        rec.Activate = &PencilToolActivate;
        rec.Deactivate = &PencilToolDeactivate;
        rec.DoClick = ToolProc(&PencilToolClick);
        rec.DoRightClick = ToolProc(&PencilToolRightClick);
        rec.AdjustCursor = ToolProc(&PencilToolAdjustCursor);
        rec.DoKeyDown = ToolProc(&PencilToolKeyDown);
    }
    if (is("Eraser")) {
        rec.DoClick = ToolProc(&EraserToolClick);
        rec.DoRightClick = ToolProc(&EraserToolRightClick);
        rec.AdjustCursor = ToolProc(&CommentToolCrossCursor);
    }
    if (is("Square") || is("Circle") || is("Line") || is("Arrow")) {
        rec.Activate = &CommentToolNothing;
        rec.Deactivate = &CommentToolNoDeactivate;
        rec.AdjustCursor = ToolProc(&CommentToolCrossCursor);
        // Square and Circle share one click procedure, Line and Arrow the other.
        rec.DoClick = is("Square") || is("Circle") ? ToolProc(&RectangleToolClick) : ToolProc(&LineToolClick);
    }
}

}  // namespace

// The index is not checked; it must be below kCommentToolCount.
const CommentToolSpec& CommentToolSpecAt(std::size_t index) { return kCommentToolsSpecs[index]; }

// An error stops the loop where it is: the tools before it stay registered, the later ones are
// not.
void RegisterCommentTools()
{
    for (std::size_t i = 0; i < kCommentToolCount; ++i) {
        const CommentToolSpec& spec = kCommentToolsSpecs[i];
        if (spec.section)
            WriteMissingDefaults(spec.section);
        // Stored before the record is registered, because the record's GetType answers from this
        // array; a host that asks during the registration already gets the right atom.
        gToolTypes[i] = VqASAtomFromString(spec.type);
        FillToolSlots(gToolRecords[i], spec.type);
        VqAVAppRegisterTool(&gToolRecords[i]);
    }
}

AVTool CommentToolRecord(const char* type)
{
    const std::ptrdiff_t i = IndexOfType(type);
    return i < 0 ? nullptr : &gToolRecords[i];
}

ASAtom CommentToolAtom(const char* type)
{
    const std::ptrdiff_t i = IndexOfType(type);
    return i < 0 ? ASAtomNull : gToolTypes[i];
}

// Compares type atoms and not addresses, so another record of the same type matches too. The test
// for ASAtomNull keeps an unknown or not yet registered type from matching a tool whose own type
// is null.
bool IsCommentTool(AVTool tool, const char* type)
{
    const ASAtom atom = CommentToolAtom(type);
    if (!tool || atom == ASAtomNull)
        return false;
    return VqAVToolGetType(tool) == atom;
}

// One procedure serves all the records: the distance from the start of gToolRecords is the index.
// The third record, for example, gives 2 and so the atom of "Underline".
ASAtom CommentToolGetType(AVTool tool)
{
    const std::ptrdiff_t i = tool - gToolRecords;
    return i >= 0 && i < static_cast<std::ptrdiff_t>(kCommentToolCount) ? gToolTypes[i] : ASAtomNull;
}

void CommentToolNothing(AVTool, ASBool) {}

void CommentToolNoDeactivate(AVTool) {}

ASBool CommentToolCrossCursor(AVTool, AVPageView, ASInt32, ASInt32)
{
    // An error from the host is dropped here and the event still counts as handled.
    try {
        VqAVSysSetCursor(VqAVSysGetStandardCursor(221));
    } catch (const CVqException&) {
    }
    return 1;
}

ASBool CommentToolDeleteKey(AVTool, ASUns16 key, ASInt16)
{
    if (key != kAVKeyDelete)
        return 0;
    try {
        const AVDoc doc = VqAVAppGetActiveDoc();
        if (!doc)
            return 0;
        const AVPageView view = VqAVDocGetPageView(doc);
        CosObj annot{};
        if (!view || !VqAVPageViewGetFocusAnnot(view, &annot) || !AnnotIsEditable(annot))
            return 1;
        // The focus is cleared and the rectangle read while the annotation is still on its page;
        // the rectangle is then used after the removal to repaint the area it covered.
        VqAVPageViewClearFocusAnnot(view);
        AVDevRect rect{};
        VqAVPageViewGetAnnotRect(view, annot, &rect);
        RemoveAnnotAsUndoStep(VqAVPageViewGetPage(view), annot);
        VqAVPageViewInvalidateRect(view, &rect);
        VqAVPageViewFlushInvalidRects(view);
    } catch (const CVqException&) {
    }
    // Also reached after an error, so a Delete that failed half-way is not passed on to another
    // handler.
    return 1;
}

void ReturnToDefaultTool()
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    if (doc)
        VqAVDocSetActiveTool(doc, VqAVAppGetDefaultTool(), 1);
}

void WriteNewCommentEntries(CosObj annot, const char* subject, bool print, const char* intent)
{
    const CosDoc cos = VqCosObjGetDoc(annot);
    // With print false the flags are not touched at all.
    if (print)
        VqPDAnnotSetFlags(annot, 4);
    // The converted text is stored with its explicit length, so a zero byte inside it would not
    // cut it short.
    const std::string subj = vq::sys::Utf8ToPdfText(subject);
    VqCosDictPut(annot, VqASAtomFromString("Subj"),
                 VqCosNewString(cos, 0, subj.data(), static_cast<ASInt32>(subj.size())));
    if (intent)
        VqCosDictPut(annot, VqASAtomFromString("IT"), VqCosNewName(cos, 0, VqASAtomFromString(intent)));
    AnnotPutCurrentDate(annot, "CreationDate");
    AnnotSetAuthor(annot, nullptr);
}

}  // namespace v5annots
