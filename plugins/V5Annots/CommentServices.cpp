/*
 * Offers comment functions to other code through a table of procedures: adding a note, marking up
 * a selection, the default note colour, toggling the comments pane and replying.
 * CommentServicesTable fills one static table and PublishCommentServices enters it in the shared
 * tables, after which callers reach the functions by selector. The functions work on the view they
 * are given or, for the reply, on the focus annotation, and leave the undo step of a note or reply
 * to the comment operations.
 */
#include "plugins/V5Annots/CommentServices.h"

#include <optional>
#include <string>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotProperties.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsPreferences.h"
#include "plugins/V5Annots/AppearanceBuilders.h"
#include "plugins/V5Annots/CommentMenus.h"
#include "plugins/V5Annots/CommentOps.h"
#include "plugins/V5Annots/CommentTools.h"
#include "plugins/V5Annots/CommentsPane.h"
#include "plugins/V5Annots/MarkupTools.h"
#include "plugins/V5Annots/TextMarkup.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// The print flag, and print with no-rotate, the flags of a finished note.
constexpr ASInt32 kFlagsPrint = 4;
constexpr ASInt32 kFlagsPrintNoRotate = 20;

// Gives a value only strictly between 0 and 1: 0.5 is returned, while 0, 1 and 1.5 give none, and
// the note then gets no CA entry from here.
std::optional<double> PartialOpacity(ASCab section)
{
    const double opacity = VqASCabGetDouble(section, kPropOpacity, 1.0);
    if (opacity > 0 && opacity < 1)
        return opacity;
    return std::nullopt;
}

HFTProc gTable[kCommentServicesSize] = {};

}  // namespace

// (x, y) is a device point that becomes the note's upper left corner. If it maps to (100, 700) in
// page units, the Rect is left 100, top 700, right 120, bottom 682. Errors are not caught here and
// go on to the caller.
CosObj CommentAddNote(AVPageView view, ASInt32 x, ASInt32 y)
{
    const ASCab section = MarkupSubSection(kTextSection);
    ASFixedPoint at{};
    VqAVPageViewDevicePointToPage(view, x, y, &at);
    const double left = FixedToDouble(at.h);
    const double top = FixedToDouble(at.v);
    ASFixedRect rect{FloatToFixed(left), FloatToFixed(top), FloatToFixed(left + kNoteWidth),
                           FloatToFixed(top - kNoteHeight)};
    AVDevRect onView{};
    VqAVPageViewRectToDevice(view, &rect, &onView);

    const PDPage page = VqAVPageViewGetPage(view);
    const CosObj annot = VqPDPageCreateAnnot(page, Atom("Text"), &rect);
    PDColorValue color{};
    color.space = 1;
    color.value[0] = FloatToFixed(VqASCabGetDouble(section, kPropRed, 1.0));
    color.value[1] = FloatToFixed(VqASCabGetDouble(section, kPropGreen, 0.5));
    color.value[2] = FloatToFixed(VqASCabGetDouble(section, kPropBlue, 1.0));
    // Flags first, so the icon refresh the colour raises sees them.
    VqPDAnnotSetFlags(annot, kFlagsPrint);
    VqPDAnnotSetColor(annot, &color);
    WriteNewCommentEntries(annot, "Sticky Note", true);
    VqAVPageViewInvalidateRect(view, &onView);
    VqAVPageViewFlushInvalidRects(view);
    VqCosDictPut(annot, Atom("Name"), VqCosNewName(VqCosObjGetDoc(annot), 0, Atom("Comment")));

    if (const std::optional<double> opacity = PartialOpacity(section)) {
        VqCosDictPut(annot, Atom("CA"), VqCosNewFixed(VqCosObjGetDoc(annot), 0, FloatToFixed(*opacity)));
        AnnotBuildIconAppearance(annot, Atom("N"), opacity);
        AnnotBuildIconAppearance(annot, Atom("D"), opacity);
    }
    VqPDAnnotSetFlags(annot, kFlagsPrintNoRotate);
    // Put on the page last, with colour, icon and final flags set, so the undo step covers a
    // finished note.
    AddCommentAsUndoStep(page, -2, annot);
    return annot;
}

CosObj CommentMarkupSelection(AVPageView view, PDTextSelect selection, ASAtom subtype)
{
    MarkupKind kind;
    // kind is set only when the subtype is a text markup, so another subtype has to leave before
    // it is read.
    if (!MarkupKindOf(subtype, &kind))
        return VqCosNewNull();
    try {
        return CreateMarkupAnnot(kind, view, VqAVPageViewGetPage(view), selection, MarkupSubtypeName(kind));
    } catch (const CVqException&) {
        std::string message(256, '\0');
        VqASGetErrorString(VqASGetLastErrorCode(), message.data(), static_cast<ASInt32>(message.size() - 1));
        // Cuts the zero-filled buffer at its first zero byte, down to the message itself.
        message.resize(std::string(message.c_str()).size());
        VqAVAlertNote(message.c_str());
    }
    return VqCosNewNull();
}

ASBool CommentGetDefaultColor(ASAtom subtype, PDColorValue* color)
{
    if (!color || subtype != Atom("Text"))
        return 0;
    // Reads the general markup section, with yellow (1, 1, 0) for missing values; CommentAddNote
    // takes its colour from the section for text notes, which has its own defaults.
    const ASCab section = PreferenceSection(kMarkupSection);
    color->space = 1;
    color->value[0] = FloatToFixed(VqASCabGetDouble(section, kPropRed, 1.0));
    color->value[1] = FloatToFixed(VqASCabGetDouble(section, kPropGreen, 1.0));
    color->value[2] = FloatToFixed(VqASCabGetDouble(section, kPropBlue, 0.0));
    return 1;
}

namespace {

// Gives the pane's toggle the table's signature without arguments and stops its errors here, as
// the caller gets no result to test.
void CommentTogglePane()
{
    try {
        CommentsPaneToggle(nullptr);
    } catch (const CVqException&) {
    }
}

void CommentReply() { ReplyToFocusAnnot(); }

}  // namespace

// Each static_cast has the compiler check the function against its published type before
// reinterpret_cast drops the signature. A repeated call writes the same pointers into the same
// static table, so a handle given out earlier stays valid.
HFT CommentServicesTable()
{
    gTable[0] = nullptr;
    gTable[kCommentAddNoteSel] = reinterpret_cast<HFTProc>(static_cast<CommentAddNoteProc>(&CommentAddNote));
    gTable[kCommentMarkupSelectionSel] =
        reinterpret_cast<HFTProc>(static_cast<CommentMarkupSelectionProc>(&CommentMarkupSelection));
    gTable[kCommentGetDefaultColorSel] =
        reinterpret_cast<HFTProc>(static_cast<CommentGetDefaultColorProc>(&CommentGetDefaultColor));
    gTable[kCommentTogglePaneSel] = reinterpret_cast<HFTProc>(static_cast<CommentTogglePaneProc>(&CommentTogglePane));
    gTable[kCommentReplySel] = reinterpret_cast<HFTProc>(static_cast<CommentReplyProc>(&CommentReply));
    return gTable;
}

void PublishCommentServices(HFT* base)
{
    const HFT table = CommentServicesTable();
    // Entered in this module's own tables first, so calls made from here find it even when base is
    // null.
    vq::hft::gTables[kCommentServicesEntry] = vq::hft::TablePair{table, vq::hft::kHFTVersion};
    if (base)
        base[kCommentServicesEntry] = table;
}

}  // namespace v5annots
