#pragma once
// The form fields that leave a document with its pages: before pages are
// deleted, the widgets on them are taken out of the form's field tree, and
// a field left with no widget goes as well, so the form lists only what
// its pages show. What was taken out is kept in order, so that the undo of
// the deletion puts every node back where it stood.

#include <vector>

#include "core/hft/VqCosTypes.h"
#include "core/hft/VqPDTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

// The nodes taken out of the field tree, in the order they went: each was
// at index of its array (AcroForm's Fields or a field's Kids).
class BPRemovedFormFields {
public:
    bool Empty() const { return mRemoved.empty(); }
    std::size_t Count() const { return mRemoved.size(); }
    // Puts every node back at its place, the last taken out first. Nodes
    // already back are not put in twice. The core's raises pass.
    void Restore();

private:
    friend BPRemovedFormFields BPRemovePageFormFields(PDDoc, const std::vector<ASInt32>&);
    struct Removed {
        CosObj array;
        ASInt32 index;
        CosObj node;
    };
    std::vector<Removed> mRemoved;
};

// Takes the widgets of these pages (zero-based; ones out of range are
// passed over) out of the document's field tree, with every field that then
// has no widget left; call it before the pages are deleted. A tree that
// loops, or is deeper than the form fields' bound, is walked once to that
// bound. The core's raises pass.
BPRemovedFormFields BPRemovePageFormFields(PDDoc doc, const std::vector<ASInt32>& pages);

}  // namespace ZURID_NS
