/*
 * Edits the content of one PDF page in two ways: element by element through its PDE content, and
 * as whole streams and resources in the page's dictionary. The constructors acquire the page
 * together with its content, and the destructor gives both back. Element changes are recorded for
 * undo while that is enabled, and reach the page with Commit. The stream and resource methods
 * change the page directly and need no Commit.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPContent.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/pdf/BPPDEReference.h"
#include "Libraries/ZURid/Utilities/pdf/BPPage.h"
#include "Libraries/ZURid/Utilities/pdf/BPPlugInModule.h"
#include "Libraries/ZURid/Utilities/pdf/CBPASStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"
#include "Libraries/ZURid/Utilities/pdf/CBPUndoManager.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

constexpr ASInt32 kMaxResourceNumber = 9999;
// Streams are read in blocks of this size: their Length is what the file
// claims and says little about their decoded size.
constexpr ASInt32 kReadBlock = 64 * 1024;

ASAtom Key(const char* name)
{
    return hft::VqASAtomFromString(name);
}

// The decoded data of a stream appended to out; the library error value of
// a stream the core does not open passes.
void AppendDecoded(CosDoc doc, CosObj stream, std::string& out)
{
    CBPCosStream data(doc, stream);
    data.Open(kBPStreamDecoded);
    std::vector<char> block(kReadBlock);
    for (;;) {
        const ASInt32 got = data.Read(block.data(), 1, kReadBlock);
        if (got <= 0)
            break;
        out.append(block.data(), static_cast<std::size_t>(got));
    }
}

}  // namespace

bool FindUnusedResourceName(std::string& out, const char* prefix, CosObj dict)
{
    // A null dictionary is a failure here, not a dictionary without names; MakeResourceName deals
    // with missing dictionaries before it calls this.
    if (hft::VqCosObjGetType(dict) == CosNull)
        return false;
    const std::string stem = prefix ? prefix : "";
    // The lowest free number wins: with Im0 and Im1 present, the prefix Im gives Im2. When all
    // 10000 names are taken, out stays as it was.
    for (ASInt32 n = 0; n <= kMaxResourceNumber; ++n) {
        std::string name = stem + std::to_string(n);
        if (!hft::VqCosDictKnown(dict, Key(name.c_str()))) {
            out = std::move(name);
            return true;
        }
    }
    return false;
}

CBPContent::CBPContent(ASInt32 pageIndex)
{
    mDoc = hft::VqAVDocGetPDDoc(hft::VqAVAppGetActiveDoc());
    Acquire(pageIndex);
}

CBPContent::CBPContent(PDDoc doc, ASInt32 pageIndex) : mDoc(doc)
{
    Acquire(pageIndex);
}

CBPContent::~CBPContent()
{
    Release();
}

void CBPContent::Acquire(ASInt32 pageIndex)
{
    // The holder releases the page if acquiring the content throws; mPage takes it over only after
    // both steps have succeeded.
    BPPageHolder page(hft::VqPDDocAcquirePage(mDoc, pageIndex));
    mContent = hft::VqPDPageAcquirePDEContent(page.Get(), BPGetExtensionID());
    mPage = page.Take();
}

void CBPContent::Release()
{
    try {
        // The content is given back before the page it belongs to. An error from the core is
        // swallowed, so the page is still released and nothing escapes the destructor.
        if (mContent)
            hft::VqPDPageReleasePDEContent(mPage, BPGetExtensionID());
    } catch (const CVqException&) {
    }
    mContent = nullptr;
    // The page goes with the wrapper: nothing else releases it.
    const BPPageHolder page(mPage);
    mPage = nullptr;
}

void CBPContent::SetDocument(PDDoc doc)
{
    // The page and content acquired earlier stay as they are; just the document used from now on
    // changes.
    mDoc = doc;
}

CosDoc CBPContent::GetCosDoc() const
{
    return hft::VqPDDocGetCosDoc(mDoc);
}

ASInt32 CBPContent::IndexOfElement(PDEElement element)
{
    const ASInt32 count = hft::VqPDEContentGetNumElems(mContent);
    for (ASInt32 i = 0; i < count; ++i) {
        // Elements are compared by handle, so a copy with the same appearance is not found.
        if (hft::VqPDEContentGetElem(mContent, i) == element)
            return i;
    }
    return -1;
}

void CBPContent::Record(ASInt32 kind, ASInt32 index, PDEElement element, PDEElement newElement)
{
    if (!gBPUndoManager.IsEnabled())
        return;
    auto action = std::make_unique<CBPUndoActionContent>();
    // The action gets the page's number rather than mPage, which is released along with this
    // object.
    const ASInt32 page = hft::VqPDPageGetNumber(mPage);
    switch (kind) {
    case CBPUndoActionContent::kAdded:
        action->SetAdded("Append element", mDoc, page, index, element);
        break;
    case CBPUndoActionContent::kRemoved:
        action->SetRemoved("Remove element", mDoc, page, index, element);
        break;
    default:
        action->SetReplaced("Remove element", mDoc, page, index, element, newElement);
        break;
    }
    // Until this point the unique_ptr owns the action, so an error while filling it in frees it;
    // from here on it is the manager's.
    gBPUndoManager.AddAction(reinterpret_cast<BPUndoKey>(mDoc), action.release());
}

bool CBPContent::AppendElement(PDEElement element, ASInt32 after)
{
    try {
        hft::VqPDEContentAddElem(mContent, after, element);
        if (gBPUndoManager.IsEnabled()) {
            // Recorded where the element now stands: past the end, or at the
            // end marker, means last; before the start means first.
            const ASInt32 count = hft::VqPDEContentGetNumElems(mContent);
            // The count includes the new element, so the upper limit is at least 0. With 5
            // elements now, after = 1 gives position 2. The sum is formed in 64 bits because the
            // largest ASInt32 plus 1 would overflow.
            const ASInt64 position = std::clamp<ASInt64>(static_cast<ASInt64>(after) + 1, 0, count - 1);
            Record(CBPUndoActionContent::kAdded, static_cast<ASInt32>(position), element, nullptr);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CBPContent::RemoveElement(PDEElement element)
{
    // The content removes by index, so the element has to be found first; one that is not in this
    // content gives false and changes nothing.
    const ASInt32 i = IndexOfElement(element);
    if (i < 0)
        return false;
    // The content's reference may be the element's last: the record must
    // get hold of it before the content lets it go.
    const BPPDEReference keep = BPPDEReference::Acquire(gBPUndoManager.IsEnabled() ? element : nullptr);
    hft::VqPDEContentRemoveElem(mContent, i);
    Record(CBPUndoActionContent::kRemoved, i, element, nullptr);
    return true;
}

bool CBPContent::ReplaceElement(PDEElement oldElement, PDEElement newElement)
{
    const ASInt32 i = IndexOfElement(oldElement);
    if (i < 0)
        return false;
    const BPPDEReference keep = BPPDEReference::Acquire(gBPUndoManager.IsEnabled() ? oldElement : nullptr);
    hft::VqPDEContentRemoveElem(mContent, i);
    // Adding behind i - 1 puts the new element into the place just freed; for the first element
    // that is -1, the front.
    hft::VqPDEContentAddElem(mContent, i - 1, newElement);
    Record(CBPUndoActionContent::kReplaced, i, oldElement, newElement);
    return true;
}

ASBool CBPContent::Commit()
{
    return hft::VqPDPageSetPDEContent(mPage, BPGetExtensionID());
}

bool CBPContent::AddContentString(const std::string& text, ASInt32 position)
{
    if (!mDoc)
        return false;
    // With nothing to add the page stays untouched, and that counts as success.
    if (text.empty())
        return true;
    // The core takes lengths as ASInt32, so longer text is refused before the cast below could cut
    // it.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<ASInt32>::max()))
        return false;
    try {
        const CosObj page = hft::VqPDPageGetCosObj(mPage);
        const ASAtom contentsKey = Key("Contents");
        const CosObj contents = hft::VqCosDictGet(page, contentsKey);
        const CosType type = hft::VqCosObjGetType(contents);
        // Contents the page cannot draw: the string has nowhere to go.
        if (type != CosNull && type != CosArray && type != CosStream)
            return false;

        const CosDoc cos = GetCosDoc();
        const ASInt32 length = static_cast<ASInt32>(text.size());
        CBPASStream memory(text.data(), length);
        const CosObj attributes = hft::VqCosNewDict(cos, 0, 1);
        // No Filter entry is given, so the text is stored as plain operators.
        hft::VqCosDictPut(attributes, Key("Length"), hft::VqCosNewInteger(cos, 0, length));
        const CosObj stream =
            hft::VqCosInitializeStream(cos, 1, memory.GetStm(), 0, 1, attributes, CosObj{}, length);

        // The page gets an empty dictionary only when no resources are found; replacing existing
        // ones would lose the names its content uses.
        if (hft::VqCosObjGetType(BPFindPageResources(page)) == CosNull)
            hft::VqCosDictPut(page, Key("Resources"), hft::VqCosNewDict(cos, 1, 0));

        const bool above = position == kBPContentAbove;
        if (type == CosNull) {
            hft::VqCosDictPut(page, contentsKey, stream);
        } else if (type == CosArray) {
            // Streams are drawn in array order, so the last one lies above the rest and the one at
            // index 0 below them.
            hft::VqCosArrayInsert(contents, above ? hft::VqCosArrayLength(contents) : 0, stream);
        } else {
            // A single stream is not rewritten: it and the new one become the two elements of an
            // array, in drawing order.
            const CosObj array = hft::VqCosNewArray(cos, 1, 2);
            hft::VqCosArrayPut(array, 0, above ? contents : stream);
            hft::VqCosArrayPut(array, 1, above ? stream : contents);
            hft::VqCosDictRemove(page, contentsKey);
            hft::VqCosDictPut(page, contentsKey, array);
            hft::VqPDPageNotifyContentsDidChange(mPage);
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool CBPContent::AddResource(const char* category, const char* name, CosObj value)
{
    try {
        // A null value would leave a name with nothing behind it, so it is refused with a message.
        // Errors from the core give false, with no message stored here.
        if (hft::VqCosObjGetType(value) == CosNull) {
            gBPErrors.StoreError(kBPMsgCannotInsertImage);
            return false;
        }
        hft::VqPDPageAddResource(mPage, category, name, value);
        return true;
    } catch (...) {
        return false;
    }
}

bool CBPContent::MakeResourceName(std::string& out, const char* prefix, const char* category)
{
    // Where the page has no resources, or none of this category, no name can clash and number 0 is
    // free. Nothing is reserved: two calls without an AddResource between them give the same name.
    const std::string first = std::string(prefix ? prefix : "") + "0";
    const CosObj resources = BPFindPageResources(hft::VqPDPageGetCosObj(mPage));
    if (hft::VqCosObjGetType(resources) != CosDict) {
        out = first;
        return true;
    }
    const CosObj names = hft::VqCosDictGet(resources, Key(category));
    if (hft::VqCosObjGetType(names) != CosDict) {
        out = first;
        return true;
    }
    // Every name taken: a name in use would replace that resource.
    return FindUnusedResourceName(out, prefix, names);
}

bool CBPContent::WriteContents()
{
    bool written = false;
    try {
        const CosObj page = hft::VqPDPageGetCosObj(mPage);
        const CosObj contents = hft::VqCosDictGet(page, Key("Contents"));
        // Only an array has pieces to join. A single stream or missing Contents is left alone and
        // gives false, though nothing has failed.
        if (hft::VqCosObjGetType(contents) == CosArray) {
            const CosDoc cos = GetCosDoc();
            std::string joined;
            const ASInt32 count = hft::VqCosArrayLength(contents);
            for (ASInt32 i = 0; i < count; ++i) {
                // Streams are separate pieces of one content: without a
                // separator the last token of one and the first of the next
                // ("Q" and "q") would run together.
                if (i > 0)
                    joined += '\n';
                // A piece the core cannot open ends the joining by an exception. The page's
                // Contents are replaced only at the very end, so they stay complete in that case.
                AppendDecoded(cos, hft::VqCosArrayGet(contents, i), joined);
            }
            if (joined.size() > static_cast<std::size_t>(std::numeric_limits<ASInt32>::max()))
                BPThrow(kBPErrCreate);
            const ASInt32 length = static_cast<ASInt32>(joined.size());
            CBPASStream memory(joined.data(), length);
            const CosObj attributes = hft::VqCosNewDict(cos, 0, 1);
            // The joined data are handed over uncoded; this entry names the filter the core is to
            // put them under.
            hft::VqCosDictPut(attributes, Key("Filter"), hft::VqCosNewName(cos, 0, Key("FlateDecode")));
            const CosObj stream =
                hft::VqCosInitializeStream(cos, 1, memory.GetStm(), 0, 1, attributes, CosObj{}, length);
            hft::VqPDPageSetContents(mPage, stream);
            written = true;
        }
    } catch (...) {
        written = false;
    }
    // The notification is sent whether or not the streams were joined, and an error from it does
    // not change the result.
    if (mPage) {
        try {
            hft::VqPDPageNotifyContentsDidChange(mPage);
        } catch (const CVqException&) {
        }
    }
    return written;
}

bool CBPContent::ReadStreamText(CosObj stream, std::string& text)
{
    try {
        // An empty stream gives false, the same as an object that is no stream.
        if (hft::VqCosObjGetType(stream) != CosStream || hft::VqCosStreamLength(stream) <= 0)
            return false;
        // The data are collected separately first, so an error half-way leaves the caller's text
        // unchanged.
        std::string read;
        AppendDecoded(hft::VqCosObjGetDoc(stream), stream, read);
        // The caller's text is added to, not replaced, so repeated calls can gather several
        // streams.
        text += read;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace ZURID_NS
