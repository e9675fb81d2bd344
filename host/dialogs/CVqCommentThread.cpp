/*
 * Collects the annotations that answer a note through their IRT entries into a tree of
 * CommentNode, and turns that tree into pane rectangles and heights. LoadReplies builds the tree
 * with one set of seen ids shared by the whole recursion. LayOutCommentPane places the edit and
 * the direct replies, taking the full height of each, nested ones included, from ReplyTotalHeight;
 * text is measured through the caller's editHeight. WriteBackContents and IsAnnotLocked work on
 * one annotation and turn errors into false.
 */
#include "host/dialogs/CVqCommentThread.h"

#include <set>
#include <utility>

#include "core/hft/VqHFTCall.h"

using namespace vq::hft;

namespace {

// A thread deeper than this is cut: a file's IRT chain could be as long as
// the page's annotations, and every level is a window.
constexpr int kMaxDepth = 64;

using Seen = std::set<std::pair<ASUns32, CosDoc>>;

std::pair<ASUns32, CosDoc> Id(CosObj obj) { return {obj.id, obj.doc}; }

std::vector<CommentNode> Replies(PDPage page, CosObj annot, Seen& seen, int depth)
{
    std::vector<CommentNode> replies;
    if (depth >= kMaxDepth)
        return replies;
    ASInt32 count = 0;
    try {
        count = VqPDPageGetNumAnnots(page);
    } catch (...) {
        return replies;
    }
    const ASAtom irt = VqASAtomFromString("IRT");
    for (ASInt32 i = 0; i < count; ++i) {
        try {
            const CosObj a = VqPDPageGetAnnot(page, i);
            if (!VqPDAnnotIsValid(a) || !VqCosDictKnown(a, irt) || !VqCosObjEqual(VqCosDictGet(a, irt), annot))
                continue;
            // The insert fails for an annotation already in the thread, the root included, so two
            // notes that name each other in IRT end there instead of repeating.
            if (!seen.insert(Id(a)).second)
                continue;
            replies.push_back(CommentNode{a, {}});
        } catch (...) {
        }
    }
    // Descends after the level is complete: its siblings are all in seen by then, and the vector
    // no longer grows while r refers into it.
    for (CommentNode& r : replies)
        r.replies = Replies(page, r.annot, seen, depth + 1);
    return replies;
}

}  // namespace

std::vector<CommentNode> LoadReplies(PDPage page, CosObj annot)
{
    Seen seen{Id(annot)};
    return Replies(page, annot, seen, 0);
}

ASInt32 ReplyTotalHeight(const CommentNode& reply, ASInt32 width, const CommentEditHeight& editHeight)
{
    ASInt32 h = CommentLayout::kTitleBand + editHeight(reply.annot, width) + 1;
    for (const CommentNode& nested : reply.replies)
        h += CommentLayout::kReplyGap + ReplyTotalHeight(nested, width - CommentLayout::kReplyIndent, editHeight) +
             CommentLayout::kReplyGap;
    return h;
}

CommentPaneLayout LayOutCommentPane(const CommentNode& node, ASInt32 clientWidth, bool replyPane,
                                    const CommentEditHeight& editHeight)
{
    CommentPaneLayout l;
    // A thread pane's edit leaves 1 pixel on each side; a reply pane's only
    // on the left, below its title band.
    const ASInt32 top = replyPane ? CommentLayout::kTitleBand : CommentLayout::kEditInset;
    const ASInt32 w = clientWidth - (replyPane ? 1 : 2);
    const ASInt32 h = editHeight(node.annot, w);
    l.edit = {1, top, 1 + w, top + h};
    // In a thread pane with an edit 16 high, y starts at 18. A reply whose edit is also 16 high
    // takes 11 + 16 + 1 = 28, lies from 20 to 48 and leaves y at 50.
    ASInt32 y = (replyPane ? CommentLayout::kTitleBand : CommentLayout::kFirstContent) + h;
    const ASInt32 rw = clientWidth - CommentLayout::kReplyIndent;
    for (const CommentNode& reply : node.replies) {
        const ASInt32 rh = ReplyTotalHeight(reply, rw, editHeight);
        y += CommentLayout::kReplyGap;
        l.replies.push_back({CommentLayout::kReplyIndent, y, CommentLayout::kReplyIndent + rw, y + rh});
        y += rh + CommentLayout::kReplyGap;
    }
    l.contentHeight = y;
    return l;
}

bool WriteBackContents(CosObj annot, const std::string& text)
{
    try {
        const ASInt32 length = VqPDAnnotGetContents(annot, nullptr, 0);
        std::string stored;
        if (length > 0) {
            stored.assign(static_cast<std::size_t>(length) + 2, '\0');
            const ASInt32 got = VqPDAnnotGetContents(annot, stored.data(), length + 2);
            // The count is held between 0 and length, so the two spare bytes never end up in the
            // comparison below.
            stored.resize(static_cast<std::size_t>(got < 0 ? 0 : (got > length ? length : got)));
        }
        if (stored == text)
            return false;
        VqPDAnnotSetContents(annot, text.data(), static_cast<ASInt32>(text.size()));
        return true;
    } catch (...) {
        return false;
    }
}

bool IsAnnotLocked(CosObj annot)
{
    try {
        return (VqPDAnnotGetFlags(annot) & 128) != 0;
    } catch (...) {
        return false;
    }
}
