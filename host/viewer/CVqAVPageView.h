#pragma once
// The view of an open document: for now the state that the application and
// the plug-ins read and set (layout mode, fit mode, current page); the
// window that shows the pages keeps it. The view belongs to its document's
// frame and lives as long as the frame.

#include "core/hft/VqTypes.h"

class CVqAVDoc;

enum AVLayoutMode : ASInt32 {
    kAVLayoutSinglePage = 1,
    kAVLayoutOneColumn = 2,
    kAVLayoutTwoColumnLeft = 3,
    kAVLayoutTwoColumnRight = 4,
    kAVLayoutTwoPageLeft = 5,
    kAVLayoutTwoPageRight = 6,
};

enum AVFitMode : ASInt32 { kAVFitNone = 0, kAVFitPage = 1, kAVFitWidth = 2, kAVFitHeight = 3 };

class CVqAVPageView {
public:
    explicit CVqAVPageView(CVqAVDoc& doc) : mDoc(doc) {}
    CVqAVPageView(const CVqAVPageView&) = delete;
    CVqAVPageView& operator=(const CVqAVPageView&) = delete;

    AVPageView Handle() { return reinterpret_cast<AVPageView>(this); }
    CVqAVDoc& Document() const { return mDoc; }

    // Modes outside 1 to 6 are refused and leave the mode as it was.
    void SetLayoutMode(ASInt32 mode);
    ASInt32 GetLayoutMode() const { return mLayoutMode; }
    ASInt32 GetFitMode() const { return mFitMode; }
    // The zero-based current page; a negative number is refused.
    void SetPageNum(ASInt32 page);
    ASInt32 GetPageNum() const { return mPageNum; }

private:
    CVqAVDoc& mDoc;
    ASInt32 mLayoutMode = kAVLayoutSinglePage;
    ASInt32 mFitMode = kAVFitNone;
    ASInt32 mPageNum = 0;
};
