#include "plugins/V5Annots/CommentServices.h"

#include "core/hft/VqHFTCall.h"

namespace v5annots {

namespace {

CosObj CommentAddNote(CosObj* annot, AVPageView, ASInt32, ASInt32)
{
    const CosObj none{};
    if (annot)
        *annot = none;
    return none;
}

CosObj CommentMarkupSelection(CosObj* annot, AVPageView, PDTextSelect, ASAtom)
{
    const CosObj none{};
    if (annot)
        *annot = none;
    return none;
}

ASBool CommentGetDefaultColor(ASAtom, PDColorValue*) { return 0; }

void CommentTogglePane() {}

void CommentReply() {}

HFTProc gTable[kCommentServicesSize] = {};

}  // namespace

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
    vq::hft::gTables[kCommentServicesEntry] = vq::hft::TablePair{table, vq::hft::kHFTVersion};
    if (base)
        base[kCommentServicesEntry] = table;
}

}  // namespace v5annots
