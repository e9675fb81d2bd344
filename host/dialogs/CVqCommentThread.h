#pragma once
// The thread of a note: the annotation's text and the replies that answer it
// (IRT), each with its own replies, as panes nest inside the note window.
// The logic the panes share: which annotations reply, how tall a pane is,
// and writing an edited text back to Contents.

#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqAVTypes.h"
#include "core/hft/VqTypes.h"

struct CommentNode {
    CosObj annot{};
    std::vector<CommentNode> replies;
};

// Layout constants of the panes, in pixels.
struct CommentLayout {
    static constexpr ASInt32 kEditInset = 1;        // the edit's left and top in a thread pane
    static constexpr ASInt32 kFirstContent = 2;     // content height starts here
    static constexpr ASInt32 kTitleBand = 11;       // a reply pane's title band (and its edit's top)
    static constexpr ASInt32 kReplyIndent = 6;      // left edge of nested reply panes
    static constexpr ASInt32 kReplyGap = 2;         // before and after each reply pane
    static constexpr ASInt32 kEmptyEditHeight = 16; // an edit without text
};

// The replies to annot on page, in the order of the page's Annots, each with
// its own replies. Only replies on the same page count; an annotation is
// taken once in a thread, so IRT entries that loop end there. An element
// that cannot be read is skipped.
std::vector<CommentNode> LoadReplies(PDPage page, CosObj annot);

// The height of a reply pane of width: its title band, its edit (as
// editHeight measures the annotation's text at that width) and a margin of
// 1, plus each nested reply with its gaps, 6 pixels narrower.
using CommentEditHeight = std::function<ASInt32(CosObj annot, ASInt32 width)>;
ASInt32 ReplyTotalHeight(const CommentNode& reply, ASInt32 width, const CommentEditHeight& editHeight);

// Where a pane's parts go: its edit, and each reply pane in order; the
// content height is the extent the pane scrolls over. A reply pane has its
// title band above the edit.
struct CommentPaneLayout {
    AVDevRect edit{};
    std::vector<AVDevRect> replies;
    ASInt32 contentHeight = 0;
};
CommentPaneLayout LayOutCommentPane(const CommentNode& node, ASInt32 clientWidth, bool replyPane,
                                    const CommentEditHeight& editHeight);

// Writes text to the annotation's Contents when it differs from what is
// stored (which also stamps M); true when it wrote. Errors of the core are
// caught: nothing written.
bool WriteBackContents(CosObj annot, const std::string& text);

// The annotation's Locked flag (128).
bool IsAnnotLocked(CosObj annot);
