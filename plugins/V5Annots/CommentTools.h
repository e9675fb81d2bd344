#pragma once
// The fifteen comment tools: their records, registered with the host at
// start-up in a fixed order (each record replaces a registered tool of its
// type), the preference sub-sections the markup, note, attachment and text
// box tools keep their defaults in, and what the tools share: the cross
// cursor, the right click, the Delete key, handing back to the default tool
// after a creation, and the entries every new comment receives.

#include <cstddef>

#include "core/hft/VqTypes.h"

namespace v5annots {

// A tool's type and, for the tools that keep their defaults in "MarkupAnnots",
// the sub-section.
struct CommentToolSpec {
    const char* type;
    const char* section;  // null: the tool reads its type's own section
};

// The fifteen tools in the order they are registered.
inline constexpr std::size_t kCommentToolCount = 15;
const CommentToolSpec& CommentToolSpecAt(std::size_t index);

// Writes each sub-section's missing defaults and registers the fifteen
// records (the registration of start-up); raises what the host raises.
void RegisterCommentTools();

// The plug-in's record of a tool type; null for a type it has none of.
AVTool CommentToolRecord(const char* type);
// The atom of a tool type once registered; ASAtomNull before.
ASAtom CommentToolAtom(const char* type);
// Whether the tool (the host's active tool, say) is the plug-in's tool of
// that type, by the tool's type atom.
bool IsCommentTool(AVTool tool, const char* type);

// Procedures several records share.
ASAtom CommentToolGetType(AVTool tool);
void CommentToolNothing(AVTool tool, ASBool persistent);
void CommentToolNoDeactivate(AVTool tool);
// Sets the cross cursor; handled.
ASBool CommentToolCrossCursor(AVTool tool, AVPageView view, ASInt32 x, ASInt32 y);
// Only Delete (127) is taken: the focused annotation of the active
// document's view is removed from its page when it may be edited (also
// checking that annotating is allowed, not only the Locked flag). Delete is
// handled when nothing is focused or the annotation is protected, too; any
// other key is not handled, so it reaches the focused annotation's handler.
ASBool CommentToolDeleteKey(AVTool tool, ASUns16 key, ASInt16 modifiers);

// Makes the host's default tool the active document's tool, as every click
// of a creating tool ends.
void ReturnToDefaultTool();

// The entries of a new comment, in this order: the flags 4 (Print) when
// print is set; "Subj" as a string; "IT" as a name when intent is given;
// "CreationDate", the current local time as a PDF date; "T", the current
// user's name. Raises what the core raises.
void WriteNewCommentEntries(CosObj annot, const char* subject, bool print = true, const char* intent = nullptr);

}  // namespace v5annots
