#include "host/viewer/CVqAVPageView.h"

void CVqAVPageView::SetLayoutMode(ASInt32 mode)
{
    if (mode >= kAVLayoutSinglePage && mode <= kAVLayoutTwoPageRight)
        mLayoutMode = mode;
}

void CVqAVPageView::SetPageNum(ASInt32 page)
{
    if (page >= 0)
        mPageNum = page;
}
