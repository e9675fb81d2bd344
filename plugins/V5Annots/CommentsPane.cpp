#include "plugins/V5Annots/CommentsPane.h"

#include "core/hft/VqHFTCall.h"

namespace v5annots {

namespace {

CommentsPaneWindowMaker gMake = nullptr;
CommentsPaneWindowDestroyer gDestroy = nullptr;

}  // namespace

void SetCommentsPaneWindowMaker(CommentsPaneWindowMaker make, CommentsPaneWindowDestroyer destroy)
{
    gMake = make;
    gDestroy = destroy;
}

CVqCommentsPane::~CVqCommentsPane()
{
    if (mWindow && gDestroy)
        gDestroy(mWindow);
}

bool CVqCommentsPane::CreatePaneWindow(void* mainFrame, const char* caption, ASInt32 height)
{
    if (!gMake)
        return false;
    mWindow = gMake(mainFrame, caption, AVDevRect{0, 0, 400, height});
    return mWindow != nullptr;
}

ASBool CommentsPaneToggle(void*) { return 1; }

ASBool CommentsPaneStateEnabled(void*)
{
    try {
        return vq::hft::VqAVAppGetActiveDoc() != nullptr;
    } catch (const CVqException&) {
        return 0;
    }
}

ASBool CommentsPaneChecked(void*) { return 0; }

void CommentsPaneToggleItem(void* clientData) { CommentsPaneToggle(clientData); }

}  // namespace v5annots
