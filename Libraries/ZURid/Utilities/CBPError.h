#pragma once
// The library's error store: a failing operation appends an entry (error or
// warning) with its formatted message to a store and returns false or null;
// nothing here throws. Each module that compiles the library has its own
// store, gBPErrors, filled by the file, path and conversion operations.

#include <cstdarg>
#include <memory>
#include <string>

#include "Libraries/ZURid/Utilities/CBPArray.h"

namespace ZURID_NS {

class CBPError;

enum BPErrorKind : ASUns32 {
    kBPErrorKindNone = 0,
    kBPErrorKindError = 1,
    kBPErrorKindWarning = 2,
};

// One entry. It owns its nested store (the errors that caused it), which is
// copied deeply with the entry and deleted with it.
class CBPErrorData {
public:
    CBPErrorData();
    CBPErrorData(const CBPErrorData& other);
    CBPErrorData& operator=(const CBPErrorData&) = delete;
    virtual ~CBPErrorData();

    ASUns32 mSystemError = 0;  // the operating system's error with the failure, 0 when none
    ASUns32 mMessageId = 0;    // string id of the message
    std::string mText;         // the message after formatting
    ASUns32 mKind = kBPErrorKindNone;
    std::unique_ptr<CBPError> mNested;  // null when there is none
};

// An ordered store of entries, oldest first. The store owns its entries.
// Every placeholder of the library's messages is "%s" and takes a narrow
// (UTF-8) string.
class CBPError {
public:
    CBPError();
    // A deep copy of each of the other's entries, in order.
    CBPError(const CBPError& other);
    CBPError& operator=(const CBPError&) = delete;
    virtual ~CBPError();

    // Deletes every entry, the last first, each with its nested store.
    void Clear();
    // Appends a copy of entry.
    void AddErrorData(const CBPErrorData& entry);
    // Inserts a copy of entry in front of index (0 to count, or kBPLastIndex
    // for the end); false when the index is out of range or memory runs out.
    bool InsertErrorData(ASInt32 index, const CBPErrorData& entry);
    // Appends entry itself (a derived record keeps its own fields); false when
    // memory runs out, and the entry is then deleted.
    bool AdoptErrorData(std::unique_ptr<CBPErrorData> entry);

    // Loads the message of id (an id without a string gives an empty text),
    // formats it with args and appends an entry of kind. A failure on the way
    // loses the entry silently.
    void StoreErrorV(ASUns32 kind, ASUns32 id, va_list args);
    void StoreError(ASUns32 id, ...);
    // StoreError, then the last error entry (when there is one) gets code; that entry.
    CBPErrorData* StoreErrorCode(ASUns32 code, ASUns32 id, ...);
    // StoreErrorCode, and the stored error gets a nested store holding copies
    // of other's entries (none when other is empty); other is not changed.
    // A store cannot be the cause of its own entry: false and nothing stored.
    bool StoreErrorEx(ASUns32 code, const CBPError& other, ASUns32 id, ...);
    void StoreWarning(ASUns32 id, ...);

    ASInt32 GetCount() const;
    // The entry at index (kBPLastIndex: the last), null when out of range.
    // The store keeps ownership.
    CBPErrorData* GetAt(ASInt32 index) const;
    CBPErrorData* GetLast() const;
    CBPErrorData* GetFirst() const;
    CBPErrorData* FindLastError() const;
    CBPErrorData* FindLastWarning() const;
    CBPErrorData* FindFirstError() const;
    CBPErrorData* FindFirstWarning() const;
    // Deletes the entry at index (kBPLastIndex: the last); false when there is none.
    bool RemoveAt(ASInt32 index);

protected:
    CBPErrorData* FindLastOfKind(ASUns32 kind) const;
    CBPErrorData* FindFirstOfKind(ASUns32 kind) const;
    bool AppendCopies(const CBPError& source);

    CBPArray mEntries;  // of CBPErrorData*, owned
};

// The module's store; entries accumulate for the life of the module.
extern CBPError gBPErrors;

}  // namespace ZURID_NS

using ZURID_NS::CBPError;
using ZURID_NS::CBPErrorData;
using ZURID_NS::gBPErrors;
