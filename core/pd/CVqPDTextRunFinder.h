#pragma once
// The text-run finder: walks a page's content like the word finder but
// keeps every shown string whole, as a run with its bytes, style, box and
// place in the content.

#include <vector>

#include "core/hft/VqTypes.h"
#include "core/pd/CVqPDStyle.h"
#include "core/pd/CVqPDTextWalker.h"

class CVqPDTextRun {
public:
    ASInt32 Length() const { return static_cast<ASInt32>(text.size()); }
    // The box of the character whose code holds byte `index`, in user
    // space; false when it cannot be measured.
    ASBool GetCharBBox(ASInt32 index, ASFixedRect* box) const;
    ASBool ContainsPoint(ASFixed h, ASFixed v) const;
    // Copies min(length, size) bytes, then a 0 byte when there is room.
    void GetText(char* buffer, ASInt32 size) const;

    std::vector<ASUns8> text;
    CVqPDStyle style;
    ASFixedQuad quad{};
    ASFixedRect bbox{};
    ASInt32 contentIndex = 0;
    ASInt64 streamPos = 0;
    ASInt16 isArrayElement = 0;
};

class CVqPDTextRunFinder : public CVqPDTextWalker {
public:
    explicit CVqPDTextRunFinder(PDDoc doc);
    ~CVqPDTextRunFinder() override;

    ASBool Open(const CosObj* content, const CosObj* resources) override;
    ASBool Close() override;
    ASBool OpDoXObject() override;

    // The runs of a page in content order: their number, with the array in
    // *runs; 0 on failure (nothing written).
    ASInt32 AcquireTextRunList(ASInt32 pageNum, PDTextRun** runs);
    void ReleaseTextRunList();
    // The first run of the last walk whose box holds the point, edges
    // included.
    PDTextRun GetRunAtPoint(ASFixed h, ASFixed v) const;

protected:
    Shown ShowString(const ASUns8* bytes, ASInt32 length, ASFixed adjustment, ASInt64 position,
                     bool inArray) override;

private:
    CVqPDTextRunFinder(CVqPDTextRunFinder& parent, CosObj form);
    // Names the element of the page's Contents that each run of the page
    // (not of a form) stands in, from the decoded lengths of the elements:
    // the tokenizer reads ahead across them, so its index runs ahead too.
    void PlaceRunsInStreams(CosObj contents);

    // Runs of a form stand in the form's one stream.
    bool inForm_ = false;
    CVqPDTextRun* currentRun_ = nullptr;
    std::vector<CVqPDTextRun*> ownRuns_;
    std::vector<CVqPDTextRun*>* runs_;
    std::vector<PDTextRun> acquired_;
};
