#pragma once
// A cab (cabinet): an ordered list of typed key/value entries, where a value
// can itself be a cab. Entries stay in the order they were added; putting a
// key again removes the old entry and appends the new one. Keys compare byte
// for byte. Settings files are cabs in the cab text form (Write/Read below).
//
// Ownership: a string or binary block (VqASMemAlloc), a text or a cab handed
// to a Put belongs to the entry; Get results belong to the cab until the
// entry is replaced or removed; Copy and Detach results belong to the caller.
// Every live cab, nested ones included, is in one list, which the services
// check handles against.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/hft/VqASExtraTypes.h"
#include "core/hft/VqFileTypes.h"
#include "core/hft/VqTypes.h"

class CVqASCab {
public:
    // What a pointer entry holds: shared by the deep copies of the entry, its
    // destroy procedure called once, when the last of them goes.
    struct PointerValue {
        std::string typeName;
        void* pointer = nullptr;
        ASCabPointerDestroyProc destroy = nullptr;
        ~PointerValue();
    };

    struct Entry {
        std::string key;
        ASCabValueType type = kASCabTypeNull;
        ASUns32 word = 0;       // bool, int, atom, unsigned; size of binary data
        double number = 0;      // double
        void* block = nullptr;  // string or binary data (VqASMemAlloc), ASText or nested cab
        std::shared_ptr<PointerValue> pointer;

        Entry() = default;
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        ASInt32 Int() const { return static_cast<ASInt32>(word); }
        const char* String() const { return static_cast<const char*>(block); }
        ASText Text() const { return static_cast<ASText>(block); }
        CVqASCab* Cab() const { return static_cast<CVqASCab*>(block); }
        // Hands the value to the caller: the entry no longer frees it.
        void* Release();
    };

    // A new empty cab in the list of live cabs.
    static CVqASCab* New();
    // Removes a cab (with its nested cabs) from the list and frees it.
    static void Destroy(CVqASCab* cab);
    // True when `cab` is a live cab.
    static bool IsLive(const CVqASCab* cab);

    // Keys a Put accepts: letters, digits and "_" (the empty key included).
    static bool IsValidKey(std::string_view key);

    std::size_t Count() const { return entries_.size(); }
    Entry& At(std::size_t i) { return *entries_[i]; }
    const Entry& At(std::size_t i) const { return *entries_[i]; }

    // The first entry with the key, or null.
    Entry* Find(std::string_view key);
    const Entry* Find(std::string_view key) const;
    // The first entry with the key when it has the type, else null.
    Entry* Find(std::string_view key, ASCabValueType type);

    // The first of "0", "1", ... that is not a key yet.
    std::string UnusedNumericKey() const;
    // Removes every entry with the key, then appends `entry`.
    void Put(std::unique_ptr<Entry> entry);
    // Removes every entry with the key.
    void RemoveAll(std::string_view key);
    // Removes the last entry with the key; false when there is none.
    bool RemoveLast(std::string_view key);
    void RemoveAt(std::size_t index);
    // Takes the entry at `index` out of the cab without freeing its value.
    std::unique_ptr<Entry> Take(std::size_t index);
    void Append(std::unique_ptr<Entry> entry) { entries_.push_back(std::move(entry)); }
    void MakeEmpty();

    // The cab whose entry holds this one, or null for a cab of its own.
    CVqASCab* Owner() const { return owner_; }
    // Whether putting `nested` into this cab would make a cycle or give a
    // cab two owners.
    bool CanAdopt(const CVqASCab* nested) const;
    void Adopt(CVqASCab* nested) { nested->owner_ = this; }
    static void Disown(CVqASCab* nested) { nested->owner_ = nullptr; }

    // A deep copy of an entry (nested cabs duplicated, texts duplicated,
    // blocks copied, pointer records shared). Raises on a failed allocation.
    static std::unique_ptr<Entry> CopyEntry(const Entry& entry);
    // A new cab with deep copies of every entry.
    CVqASCab* Dup() const;
    // Same type and value (texts ignoring case, nested cabs by Equal).
    static bool EntryValueEqual(const Entry& a, const Entry& b);
    static bool Equal(const CVqASCab& a, const CVqASCab& b);
    // Removes entries holding empty cabs, last to first; with recurse each
    // nested cab is pruned first.
    void PruneEmptyCabs(bool recurse);
    // Merges `source` into this cab by mode (0 remove keys of source, 2 remove
    // equal values, 3 remove differing values, 4 replace or add, 5 replace
    // only, 6 add only, 7 remove keys whose source value is null).
    void Merge(const CVqASCab& source, ASInt16 mode);

    // The cab text form of this cab at nesting depth `depth`.
    void Write(std::string& out, int depth) const;
    // Reads the text form into this cab. `data` starts at the "<<" of a cab;
    // returns the position of the second ">" of its closing ">>", or the
    // length when the data ends first.
    std::size_t Read(const char* data, std::size_t length);

    // Cabs nest at most this deep in a file: deeper data is ignored.
    static constexpr int kMaxReadDepth = 256;

private:
    CVqASCab() = default;
    ~CVqASCab();
    std::size_t Read(const char* data, std::size_t length, int depth, bool& stop);

    std::vector<std::unique_ptr<Entry>> entries_;
    CVqASCab* owner_ = nullptr;
};

// Block helpers of the general allocator (VqASMemAlloc), used for values
// that cross the tables. Null when the block cannot be had (recorded).
char* VqCabAllocCopy(const void* data, std::size_t size, std::size_t extra = 0);
