#pragma once
// One core document held for a plug-in: made new with a blank A4 page,
// opened from a file, saved, closed, its pages counted and deleted, the core
// told that pages changed, and a page's resources found. Every failure of the
// core is caught and answered with false, "" or the null object. A document
// this object made or opened is closed by its destructor.

#include <string>

#include "core/hft/VqCosTypes.h"
#include "core/hft/VqPDTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

class CBPFileSpec;

class CBPDoc {
public:
    // Save flags at construction: a full save that collects garbage.
    static constexpr ASUns16 kDefaultSaveFlags = 37;

    CBPDoc();
    // Wraps the document without owning it.
    explicit CBPDoc(PDDoc doc);
    CBPDoc(const CBPDoc&) = delete;
    CBPDoc& operator=(const CBPDoc&) = delete;
    ~CBPDoc();

    PDDoc GetPDDoc() const { return mDoc; }
    bool IsOwned() const { return mOwned; }
    ASUns16 GetSaveFlags() const { return mSaveFlags; }
    // The flags word of the next save with a file name (kPDSave* bits).
    void SetSaveFlags(ASUns16 flags) { mSaveFlags = flags; }

    // The open and create operations refuse (false) while a document is held.
    bool Attach(PDDoc doc, bool owned);
    // A new owned document with one page of 595 x 841 points.
    bool CreateNew();
    // Opens the file with its key (BPSourceDoc.h): an encrypted file that
    // needs a password the person does not give is not opened.
    bool OpenPath(VqASPathName path);
    // A UTF-8 path in the core's default file system.
    bool OpenFile(const char* fileName);
    bool OpenFileSpec(CBPFileSpec& spec);
    // Without a name: a document whose flags have the bit of value 2 is
    // saved in full to its own path; otherwise the save flags become 0 (an
    // incremental save into its own file) and stay so. False when empty or
    // when the core's save failed.
    bool Save(const char* fileName);
    // Closes the held document (owned or not); true when empty. A failure
    // keeps the handle and gives false.
    bool Close();
    // Gives up the held document without closing it (its new owner closes
    // it); the wrapper is empty afterwards.
    PDDoc Detach();

    ASInt32 GetPageCount();
    // A page of 595 x 841 points (MediaBox and CropBox), rotation 0, after
    // the given page (-1 before the first).
    bool InsertBlankPage(ASInt32 afterPage);
    bool DeleteAllPages();
    bool NotifyPageChanged(ASInt32 index);
    bool NotifyAllPagesChanged();
    // The display text of the document file's path; "" when there is none.
    std::string GetDisplayPath();
    // The file name part of that path; "".
    std::string GetFileName();
    // The page's Resources, or the nearest inherited from its ancestors; a
    // page without any gets a new direct dictionary. out is the null object
    // on failure.
    bool GetPageResources(ASInt32 index, CosObj& out);

private:
    ASUns16 mSaveFlags = kDefaultSaveFlags;
    PDDoc mDoc = nullptr;
    bool mOwned = false;
};

}  // namespace ZURID_NS

using ZURID_NS::CBPDoc;
