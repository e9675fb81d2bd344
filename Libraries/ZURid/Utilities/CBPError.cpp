/*
 * Collects errors and warnings in one list, in the order they are stored, each with an id, a kind,
 * formatted text and perhaps a nested list of causes. The Store methods pass their arguments to
 * StoreErrorV, which takes the format from BPLoadString and appends an entry. The list owns its
 * entries, but the CBPArray beneath holds bare pointers, so each removal here deletes the entry as
 * well. Failed allocations while storing are swallowed, so reporting a problem does not throw
 * another.
 */
#include "Libraries/ZURid/Utilities/CBPError.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "Libraries/ZURid/Utilities/BPStrings.h"

namespace ZURID_NS {

CBPError gBPErrors;

CBPErrorData::CBPErrorData() = default;

// Copies deeply: the nested list is duplicated with its entries, and their nested lists in turn,
// so neither entry depends on the other's lifetime.
CBPErrorData::CBPErrorData(const CBPErrorData& other)
    : mSystemError(other.mSystemError),
      mMessageId(other.mMessageId),
      mText(other.mText),
      mKind(other.mKind),
      mNested(other.mNested ? std::make_unique<CBPError>(*other.mNested) : nullptr)
{
}

CBPErrorData::~CBPErrorData() = default;

CBPError::CBPError() = default;

CBPError::CBPError(const CBPError& other)
{
    AppendCopies(other);
}

CBPError::~CBPError()
{
    Clear();
}

void CBPError::Clear()
{
    // The array would drop the pointer without freeing the entry, so the delete comes first.
    // Working from the end spares moving the remaining pointers.
    while (mEntries.GetCount() > 0) {
        delete static_cast<CBPErrorData*>(mEntries.ElementAt(kBPLastIndex));
        mEntries.RemoveAt(kBPLastIndex);
    }
}

bool CBPError::AppendCopies(const CBPError& source)
{
    const ASInt32 count = source.GetCount();
    for (ASInt32 i = 0; i < count; ++i) {
        if (const CBPErrorData* entry = source.GetAt(i)) {
            // Stops at the first failure and keeps the copies already appended.
            if (!InsertErrorData(kBPLastIndex, *entry))
                return false;
        }
    }
    return true;
}

void CBPError::AddErrorData(const CBPErrorData& entry)
{
    InsertErrorData(kBPLastIndex, entry);
}

bool CBPError::InsertErrorData(ASInt32 index, const CBPErrorData& entry)
{
    const ASInt32 count = mEntries.GetCount();
    if (index != kBPLastIndex && (index < 0 || index > count))
        return false;
    try {
        // The unique_ptr frees the copy if InsertAt fails, and lets go only once the array holds
        // the pointer; releasing earlier would leak it.
        auto copy = std::make_unique<CBPErrorData>(entry);
        void* element = copy.get();
        if (mEntries.InsertAt(index, element) < 0)
            return false;
        copy.release();
        return true;
    } catch (...) {
        return false;
    }
}

// Taken by value, so an entry the array cannot take is destroyed here and the caller does not get
// it back.
bool CBPError::AdoptErrorData(std::unique_ptr<CBPErrorData> entry)
{
    if (!entry)
        return false;
    void* element = entry.get();
    if (mEntries.Add(element) < 0)
        return false;
    entry.release();
    return true;
}

void CBPError::StoreErrorV(ASUns32 kind, ASUns32 id, va_list args)
{
    try {
        const char* format = BPLoadString(id);
        auto entry = std::make_unique<CBPErrorData>();
        entry->mMessageId = id;
        entry->mKind = kind;
        // An id without text still yields an entry, with its id and kind and an empty text.
        if (format && *format) {
            va_list measure;
            // vsnprintf uses up the list it is given, and it runs twice, to measure and to write,
            // so each run gets its own copy. The text for 18050 with a.pdf measures 25 characters
            // and needs a buffer of 26 for the terminator, which mText leaves out.
            va_copy(measure, args);
            const int length = std::vsnprintf(nullptr, 0, format, measure);
            va_end(measure);
            if (length < 0)
                return;
            std::vector<char> text(static_cast<std::size_t>(length) + 1);
            va_list write;
            va_copy(write, args);
            std::vsnprintf(text.data(), text.size(), format, write);
            va_end(write);
            entry->mText.assign(text.data(), static_cast<std::size_t>(length));
        }
        void* element = entry.get();
        if (mEntries.Add(element) >= 0)
            entry.release();
    } catch (...) {
        // Storing never fails visibly: the entry is lost and the caller goes on.
    }
}

// The arguments must match the conversions in the id's text in number and type: 18042 takes two
// strings, 18051 none.
void CBPError::StoreError(ASUns32 id, ...)
{
    va_list args;
    va_start(args, id);
    StoreErrorV(kBPErrorKindError, id, args);
    va_end(args);
}

CBPErrorData* CBPError::StoreErrorCode(ASUns32 code, ASUns32 id, ...)
{
    va_list args;
    va_start(args, id);
    StoreErrorV(kBPErrorKindError, id, args);
    va_end(args);
    CBPErrorData* last = FindLastError();
    if (last)
        last->mSystemError = code;
    // Still owned by the list, so the pointer ends with RemoveAt or Clear.
    return last;
}

bool CBPError::StoreErrorEx(ASUns32 code, const CBPError& other, ASUns32 id, ...)
{
    // A list cannot be its own cause; nothing is stored in that case.
    if (&other == this)
        return false;
    va_list args;
    va_start(args, id);
    StoreErrorV(kBPErrorKindError, id, args);
    va_end(args);
    CBPErrorData* last = FindLastError();
    if (!last)
        return true;
    last->mSystemError = code;
    if (other.GetCount() == 0)
        return true;
    try {
        // The causes are copied, so the caller may clear or destroy other afterwards.
        auto nested = std::make_unique<CBPError>();
        nested->AppendCopies(other);
        last->mNested = std::move(nested);
    } catch (...) {
        // The error stays recorded without its causes.
    }
    return true;
}

void CBPError::StoreWarning(ASUns32 id, ...)
{
    va_list args;
    va_start(args, id);
    StoreErrorV(kBPErrorKindWarning, id, args);
    va_end(args);
}

ASInt32 CBPError::GetCount() const
{
    return mEntries.GetCount();
}

CBPErrorData* CBPError::GetAt(ASInt32 index) const
{
    return static_cast<CBPErrorData*>(mEntries.ElementAt(index));
}

CBPErrorData* CBPError::GetLast() const
{
    return GetAt(kBPLastIndex);
}

CBPErrorData* CBPError::GetFirst() const
{
    return GetAt(0);
}

// Entries of the other kind are skipped: after an error and then a warning, the last error is
// entry 0 while GetLast gives entry 1.
CBPErrorData* CBPError::FindLastOfKind(ASUns32 kind) const
{
    for (ASInt32 i = GetCount() - 1; i >= 0; --i) {
        CBPErrorData* entry = GetAt(i);
        if (entry && entry->mKind == kind)
            return entry;
    }
    return nullptr;
}

CBPErrorData* CBPError::FindFirstOfKind(ASUns32 kind) const
{
    const ASInt32 count = GetCount();
    for (ASInt32 i = 0; i < count; ++i) {
        CBPErrorData* entry = GetAt(i);
        if (entry && entry->mKind == kind)
            return entry;
    }
    return nullptr;
}

CBPErrorData* CBPError::FindLastError() const
{
    return FindLastOfKind(kBPErrorKindError);
}

CBPErrorData* CBPError::FindLastWarning() const
{
    return FindLastOfKind(kBPErrorKindWarning);
}

CBPErrorData* CBPError::FindFirstError() const
{
    return FindFirstOfKind(kBPErrorKindError);
}

CBPErrorData* CBPError::FindFirstWarning() const
{
    return FindFirstOfKind(kBPErrorKindWarning);
}

bool CBPError::RemoveAt(ASInt32 index)
{
    // kBPLastIndex works here too: the count does not change before the array's RemoveAt, so both
    // calls mean the same entry.
    CBPErrorData* entry = GetAt(index);
    if (!entry)
        return false;
    delete entry;
    mEntries.RemoveAt(index);
    return true;
}

}  // namespace ZURID_NS
