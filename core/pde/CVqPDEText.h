#pragma once
// A text element: runs of shown text in content order, held as the element's
// children. Callers address text by run index (flags kPDETextRun) or by a
// byte offset over all runs' strings taken one after the other (any other
// flags), called a character offset.

#include "core/pde/CVqPDETextItem.h"

class CVqPDEText : public CVqPDEElement {
public:
    CVqPDEText() : CVqPDEElement(kText) {}

    ASBool Init() { return true; }
    // The union of the runs' boxes; refused without runs.
    ASBool GetBBox(ASFixedRect* rect) override;

    ASInt32 NumRuns() const { return OwnChildCount(); }
    // Borrowed; null, reported, for an index outside the list.
    CVqPDETextItem* Run(ASInt32 index);
    // Total bytes of all runs; -1, reported, beyond 32 bits.
    ASInt32 NumBytes();
    // Where run `index` starts; index == NumRuns() gives the total; -1,
    // reported, for other indexes.
    ASInt32 RunOffset(ASInt32 index);
    // The run holding byte `offset` and the offset inside it; -1, reported,
    // for an offset outside the text.
    ASInt32 RunForChar(ASInt32 offset, ASInt32* inner);
    // The run an address names and the offset inside it (0 for a run
    // index); null, reported, when there is none.
    CVqPDETextItem* Locate(ASUns32 flags, ASInt32 index, ASInt32* inner);

    // The run's text matrix / text rendering matrix at the address.
    ASBool MatrixOf(ASUns32 flags, ASInt32 index, ASFixedMatrix* matrix);
    ASBool TextMatrixOf(ASUns32 flags, ASInt32 index, ASFixedMatrix* matrix);
    // Width of the run, or of the font's code that begins at the byte, with
    // character and word spacing, in text space units before font size and
    // scaling.
    ASBool AdvanceOf(ASUns32 flags, ASInt32 index, ASFixedPoint* advance);
    // The box of the run or of the code that begins at the byte, turned
    // with the text: its corners through the text rendering matrix.
    ASBool QuadOf(ASUns32 flags, ASInt32 index, ASFixedQuad* quad);
    // The quad's bounding rectangle.
    ASBool BBoxOf(ASUns32 flags, ASInt32 index, ASFixedRect* rect);
    // Whether (x, y) lies in the box, edges included; false on failure.
    ASBool IsAtPoint(ASUns32 flags, ASInt32 index, ASFixed x, ASFixed y);
    // Copies the whole run, or the one byte; the count, or -1.
    ASInt32 TextOf(ASUns32 flags, ASInt32 index, ASUns8* buffer);

    // Inserts `run` at the address; at a character offset inside a run that
    // run is split first so that the new one starts at the offset.
    ASBool Add(ASUns32 flags, ASInt32 index, CVqPDETextItem* run);
    // Splits the run holding `offset` after that byte; the tail becomes a
    // new run after it, placed where the tail stood.
    ASBool SplitRunAt(ASInt32 offset);
    // Removes `count` runs from a run index, or `count` bytes from a
    // character offset (runs left empty go).
    ASBool Remove(ASUns32 flags, ASInt32 index, ASInt32 count);
};
