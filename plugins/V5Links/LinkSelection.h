#pragma once
// The links selected with the link editing tool: one list for one page of
// one viewer document, in the order of selection. Each node keeps the
// link's dictionary with its object number and its page rectangle, which the moves and the layout commands change and write back,
// each change recorded as a move step in the group the operation opens.

#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/Shared/DragRects.h"

namespace v5links {

struct LinkNode {
    CosObj link{};      // the link's dictionary
    ASUns32 id = 0;     // its object number
    ASFixedRect rect{};  // left, top, right, bottom (y up)
    bool placed = false;  // inside a distribute only
};

class LinkSelection {
public:
    LinkSelection(AVDoc doc, ASInt32 page);

    // Adds the link (true), or with remove takes a selected one out
    // (false); a selected link without remove stays (false).
    bool AddOrRemove(CosObj link, bool remove);
    // The n-th link, from 1; false outside the list.
    bool GetAnnot(int n, CosObj* link) const;
    LinkNode* FindNode(CosObj link);
    bool Contains(CosObj link) const;
    // Selects the link on the view's current page (a list of another page
    // is emptied first); with toggle a selected link leaves the list. The
    // marks follow.
    void Select(CosObj link, bool toggle);
    // Asks the view to show (or to drop) the marks of every node.
    void ShowMarks(bool show);
    // Takes every node's rectangle from its link again, and drops the
    // links no longer on the list's page: Undo and Redo move and remove
    // links behind the list's back.
    void Refresh();
    void Clear();
    ASInt32 GetPageNum() const { return mPage; }
    int Count() const { return static_cast<int>(mNodes.size()); }
    const std::vector<LinkNode>& Nodes() const { return mNodes; }
    AVDoc Doc() const { return mDoc; }
    AVPageView View() const { return mView; }
    // Smallest left and bottom, largest top and right over the nodes.
    ASFixedRect GetBounds() const;

    // Each opens the "move link" group and records one step per link.
    void MoveBy(ASFixed dx, ASFixed dy);
    // Width or height of the reference (0 keeps that side); the top stays.
    void SetSize(ASFixed width, ASFixed height);
    // After a handle drag wrote the link's Rect: the "resize link" group
    // with a step from the Rect read before the drag (selected or not);
    // the link's node takes the new Rect.
    void RecordResize(CosObj link, const ASFixedRect& before);

    void AlignLeft(CosObj reference);
    void AlignRight(CosObj reference);
    void AlignTop(CosObj reference);
    void AlignBottom(CosObj reference);
    void AlignVertically(CosObj reference);
    void AlignHorizontally(CosObj reference);
    void CenterHorizontally();
    void CenterVertically();
    void CenterBoth();
    void DistributeHorizontally();
    void DistributeVertically();

private:
    CosObj LinkOf(const LinkNode& node) const;
    void ApplyNodeRect(const LinkNode& node);
    void Center(bool horizontally, bool vertically);
    template <class Change>
    void Align(CosObj reference, Change change);
    void Distribute(bool horizontally);
    void ShowMarks(const LinkNode& node, bool show);

    AVDoc mDoc;
    PDDoc mPD = nullptr;
    CosDoc mCos = nullptr;
    AVPageView mView = nullptr;
    ASInt32 mPage;
    std::vector<LinkNode> mNodes;
};

// The four 6-pixel squares inside the corners of a device rectangle:
// top-left, top-right, bottom-left, bottom-right.
void CornerHandleRects(const AVDevRect& r, AVDevRect out[4]);
// Draws the marks of a selected link: a red frame 2 pixels wide and four
// blue corner squares.
void DrawLinkSelectionMarks(AVPageView view, const AVDevRect& r);
// Which handle of a device rectangle holds the point (the tools' shared
// table).
using plugshell::HitTestRectHandles;

}  // namespace v5links
