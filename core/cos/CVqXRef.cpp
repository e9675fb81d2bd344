#include "core/cos/CVqXRef.h"

#include <new>

#include "core/as/CVqLibError.h"
#include "core/cos/CVqCosDoc.h"

namespace {

constexpr ASErrorCode kWrongState = 0x40000001;
constexpr ASErrorCode kOutOfMemory = 0x40000002;
constexpr ASErrorCode kBadParameter = 0x40000003;
constexpr ASErrorCode kNoFreeNumber = 0x40000004;
constexpr ASErrorCode kBadReference = 0x4002001E;

}  // namespace

CVqXRef::CVqXRef(CosDoc doc) : doc_(doc) {}

CVqXRef::~CVqXRef() = default;

XRefEntry CVqXRef::FreshEntry()
{
    return XRefEntry{-1, kNoObject, kNoObject, 0, 0, 0};
}

XRefEntry* CVqXRef::EntryFor(ASUns32 number)
{
    if (number >= entries_.size()) {
        VQ_REPORT("XRef: incorrect ID.", kBadParameter, 0);
        return nullptr;
    }
    return &entries_[number];
}

ASBool CVqXRef::Reset(ASUns32 count)
{
    entries_.clear();
    if (count > kMaxObjectCount) {
        VQ_REPORT("XRef: too many objects.", kBadParameter, 0);
        return false;
    }
    try {
        entries_.assign(count, FreshEntry());
    } catch (const std::bad_alloc&) {
        VQ_REPORT("XRef: cannot allocate the table of objects.", kOutOfMemory, 0);
        return false;
    }
    return true;
}

ASUns32 CVqXRef::NewObjectNumber()
{
    const auto number = static_cast<ASUns32>(entries_.size());
    if (number >= kMaxObjectCount) {
        VQ_REPORT("XRef: no more object numbers.", kNoFreeNumber, 0);
        return 0;
    }
    try {
        entries_.push_back(XRefEntry{0, kNoObject, kNoObject, 1, 0, 0});
    } catch (const std::bad_alloc&) {
        VQ_REPORT("XRef: cannot allocate the table of objects.", kOutOfMemory, 0);
        return 0;
    }
    return number;
}

ASBool CVqXRef::LoadObject(ASUns32 number, ASUns16 generation, CosObj* out)
{
    // Out of range is bad input, not "no error": the code must say so when
    // a table service raises it.
    if (number >= entries_.size()) {
        VQ_REPORT("XRef: incorrect ID", kBadParameter, 0);
        return false;
    }
    XRefEntry& entry = entries_[number];
    if (!entry.used) {
        *out = CosObj{};
        return true;
    }
    if (entry.objectIndex != kNoObject) {
        *out = entry.objectIndex == 0 ? CosObj{} : CosObj{entry.objectIndex, doc_};
        return true;
    }
    return LoadFromFile(number, generation, entry, out);
}

ASBool CVqXRef::LoadFromFile(ASUns32 /*number*/, ASUns16 /*generation*/, XRefEntry& /*entry*/, CosObj* /*out*/)
{
    // A number in use that is bound to nothing can only come from the file.
    if (!doc_ || !doc_->GetStream()) {
        VQ_REPORT("XRef: No stream", kWrongState, 0);
        return false;
    }
    VQ_REPORT("XRef: Load on demand cos object error", kBadReference, 0);
    return false;
}

ASBool CVqXRef::GetObject(ASUns32 number, CosObj* out)
{
    if (number >= entries_.size()) {
        VQ_REPORT("XRef: incorrect ID", kBadParameter, 0);
        return false;
    }
    const XRefEntry& entry = entries_[number];
    if (entry.used && entry.objectIndex != kNoObject && entry.objectIndex != 0)
        *out = CosObj{entry.objectIndex, doc_};
    else
        *out = CosObj{};
    return true;
}

ASBool CVqXRef::SetObject(ASUns32 number, ASUns16 generation, CosObj obj)
{
    XRefEntry* entry = EntryFor(number);
    if (!entry)
        return false;
    if (!entry->used || entry->generation != generation) {
        VQ_REPORT("XRef: Canot write CosObj to this indirect cos object, due it's unused or generation number is not "
                  "equal.",
                  kBadReference, 0);
        return false;
    }
    entry->offset = 0;
    entry->objectIndex = obj.id;
    return true;
}

ASBool CVqXRef::GetObjectIndex(ASUns32 number, ASUns32* index)
{
    const XRefEntry* entry = EntryFor(number);
    if (!entry)
        return false;
    *index = entry->objectIndex;
    return true;
}

ASBool CVqXRef::IsUsed(ASUns32 number)
{
    const XRefEntry* entry = EntryFor(number);
    return entry ? entry->used : 0;
}
