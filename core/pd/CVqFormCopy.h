#pragma once
// The form fields of the pages one VqPDDocInsertPages copies. A copied
// widget keeps its field: the field and its ancestors come along once per
// call, with only the kids that came along too, and the fields reached go
// into the target's AcroForm. A top-level field whose name the target
// already uses is renamed, so that two forms put together never share a
// field by accident; the source form's resources (DR), NeedAppearances,
// SigFlags, default appearance (DA), alignment (Q) and calculation order
// (CO) come with them. Pages of one source inserted by several calls (a
// page at a time) share their fields, as they did in the source.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/hft/VqTypes.h"
#include "core/pd/CVqPDDoc.h"

class CVqFormCopy {
public:
    CVqFormCopy(PDDoc source, PDDoc target);
    CVqFormCopy(const CVqFormCopy&) = delete;
    CVqFormCopy& operator=(const CVqFormCopy&) = delete;

    // Whether an annotation is a widget, whose Parent is its field.
    static bool IsWidget(CosObj annot);
    // The target's copy of a field node (a widget's Parent, or an ancestor
    // of one): made once per call, or the copy an earlier call made of the
    // same source field. Its Kids are left to Finish. The null object, after
    // a report, for a node that is no indirect dictionary or cannot be
    // copied.
    CosObj CopyField(CosObj field, int depth);
    // A widget of the pages and its copy.
    void NoteWidget(CosObj source, CosObj copy);
    // Once every annotation is copied: the copied fields' Kids hold what came
    // along, the new top-level fields are in the target's AcroForm (renamed
    // where needed), and the source form's entries are merged. Never raises:
    // a failure is reported and leaves what was done.
    void Finish();

private:
    using Numbers = std::pair<ASUns32, ASUns16>;
    struct Node {
        CosObj source;
        CosObj copy;
        bool made;  // false: the copy an earlier call made
    };

    void RebuildKids(const Node& node);
    std::vector<CosObj> NewRoots() const;
    void RenameClashingRoots(const std::vector<CosObj>& roots);
    void MergeFormEntries(CosObj acroForm, const std::vector<CosObj>& roots);
    // The copy this call or an earlier one made of a source object; null
    // when there is none.
    CosObj CopyOf(CosObj source, bool earlierToo) const;
    void Remember();

    PDDoc source_;
    PDDoc target_;
    // Copies are remembered across calls only between two documents: a
    // page duplicated within its document gets fields of its own.
    bool remember_;
    std::vector<Node> nodes_;
    std::map<Numbers, std::size_t> nodeAt_;
    std::set<Numbers> failed_;
    std::vector<std::pair<CosObj, CosObj>> widgets_;
    std::map<Numbers, CosObj> widgetCopy_;
};
