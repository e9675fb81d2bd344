#pragma once
// One page of a document as the core's parsed content (a list of content
// elements) and as its raw Contents streams: elements added, removed or
// replaced (with an undo record while the module's undo manager records),
// content strings laid above or below what the page draws, resources added
// under unused names, and a Contents array rewritten as one Flate stream.
//
// The wrapper holds the page and its parsed content from construction to
// destruction; element edits reach the page at Commit. The string,
// resource and Contents operations work on the page's objects directly.

#include <string>

#include "core/hft/VqCosTypes.h"
#include "core/hft/VqPDETypes.h"
#include "core/hft/VqPDTypes.h"

namespace ZURID_NS {

// Position of a content string: above the page's content (drawn last);
// every other value puts it below (drawn first).
inline constexpr ASInt32 kBPContentAbove = 0x7FFFFFFE;

class CBPContent {
public:
    // The page of the active viewer document. The core's and the host's
    // raises pass (nothing is then held).
    explicit CBPContent(ASInt32 pageIndex);
    CBPContent(PDDoc doc, ASInt32 pageIndex);
    CBPContent(const CBPContent&) = delete;
    CBPContent& operator=(const CBPContent&) = delete;
    // Releases the parsed content and the page.
    virtual ~CBPContent();
    virtual void SetDocument(PDDoc doc);

    PDDoc GetDocument() const { return mDoc; }
    PDPage GetPage() const { return mPage; }
    PDEContent GetContent() const { return mContent; }

    // Position among the top-level elements, -1 when absent.
    ASInt32 IndexOfElement(PDEElement element);
    // Inserts after the element at after (-1 first, kBPContentAbove last).
    // Any failure: false.
    bool AppendElement(PDEElement element, ASInt32 after);
    // False, nothing changed, when the element is not in the content; the
    // core's raises pass.
    bool RemoveElement(PDEElement element);
    // The new element takes the old one's place; false when the old one is
    // not in the content; the core's raises pass.
    bool ReplaceElement(PDEElement oldElement, PDEElement newElement);
    // Writes the edited content into the page; the core's raises pass.
    ASBool Commit();

    // A new stream of text added to Contents at position (see above);
    // empty text changes nothing. A page without any Resources gets an empty
    // one. False without a document or when the core fails.
    bool AddContentString(const std::string& text, ASInt32 position);
    // Puts value under the page's Resources / category / name; a null value
    // is refused with 18015. False when the core fails.
    bool AddResource(const char* category, const char* name, CosObj value);
    // prefix followed by the first number from 0 whose name the category of
    // the page's (or the nearest inherited) Resources does not hold; false
    // when 10,000 names are taken. The core's raises pass.
    bool MakeResourceName(std::string& out, const char* prefix, const char* category);
    // A Contents array rewritten as one new Flate stream of its streams'
    // decoded data, a line feed between each two. False, nothing changed,
    // when Contents is no array or when any part fails. The page's contents
    // change is announced in every case.
    bool WriteContents();
    // Appends the stream's decoded data to text; false for a non-stream, a
    // stream whose Length is 0, or a failure.
    bool ReadStreamText(CosObj stream, std::string& text);

private:
    void Acquire(ASInt32 pageIndex);
    void Release();
    CosDoc GetCosDoc() const;
    // Records the change for undo when the module's manager records.
    void Record(ASInt32 kind, ASInt32 index, PDEElement element, PDEElement newElement);

    PDPage mPage = nullptr;
    PDEContent mContent = nullptr;
    PDDoc mDoc = nullptr;
};

// prefix followed by the first number from 0 to 9999 whose name dict does
// not hold; false for the null object or when all are taken.
bool FindUnusedResourceName(std::string& out, const char* prefix, CosObj dict);

}  // namespace ZURID_NS

using ZURID_NS::CBPContent;
using ZURID_NS::FindUnusedResourceName;
