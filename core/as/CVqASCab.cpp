/*
 * Keeps an ordered list of typed values under text keys, where a value may itself be such a list,
 * and saves and loads it as bracketed text. The services at the end check their handles against
 * one process-wide set of live cabs, then look up, store or take out entries. Strings, binary
 * data, texts and nested cabs are owned by their entry and freed with it, unless a detach service
 * releases them first. A nested cab has one owner, so the cabs form trees. Write and Read are two
 * halves of one format and must change together.
 */
#include "core/as/CVqASCab.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_set>

#include "core/as/CVqASStm.h"
#include "core/as/CVqASText.h"
#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqMemoryManagement.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysPath.h"

namespace {

// Addresses of the cabs made by New and not yet destroyed. The services look a handle up here
// before they use it.
std::unordered_set<const CVqASCab*>& LiveCabs()
{
    static std::unordered_set<const CVqASCab*> cabs;
    return cabs;
}

// The characters a key may hold. Read collects a key with this same test, so a key with any other
// character would be cut short when its file is loaded.
bool IsKeyChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A text's units, or none for a text never set.
std::u16string_view Units(ASText text)
{
    return text && text->Internal() ? std::u16string_view(text->Internal(), text->Length()) : std::u16string_view();
}

// Value bytes between "(" and ")": every parenthesis escaped with "\". A
// backslash as the last byte would escape the closing parenthesis, so it is
// written as "\((": a sequence the escaping above never produces, since no
// unescaped "(" ever follows an escaped one.
void AppendEscaped(std::string& out, const char* bytes, std::size_t n)
{
    out += '(';
    for (std::size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '(' || c == ')') {
            out += '\\';
            out += c;
        } else if (c == '\\' && i + 1 == n) {
            out += "\\((";
        } else {
            out += c;
        }
    }
    out += ')';
}

// Decimal digits through to_chars, which ignores the locale. A 64-bit value needs at most 20
// characters with its sign, so the 32-byte buffer cannot run out.
template <class T>
void AppendNumber(std::string& out, T value)
{
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, r.ptr);
}

void AppendDouble(std::string& out, double value)
{
    // "%f": six decimals and no exponent, whatever the process locale.
    char digits[400];
    // The largest double has 309 digits before the point; with the sign, the point and six
    // decimals that is 317 characters, within the 400 of the buffer.
    const auto r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    out.append(digits, r.ptr);
}

// atol of the collected number characters: a sign and the digits that
// follow; anything else ends it. Saturates rather than overflowing.
ASInt64 ParseInteger(std::string_view s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    ASUns64 v = 0;
    constexpr ASUns64 kLimit = 0x7FFFFFFFFFFFFFFFull;
    // The test comes before the multiplication: at or below (kLimit - 9) / 10, ten times v plus a
    // digit still fits. Once v is kLimit it exceeds that bound, so further digits leave it there.
    // "12,5" gives 12, as the comma ends the loop. Negating kLimit fits in ASInt64 too.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v > (kLimit - 9) / 10 ? kLimit : v * 10 + static_cast<ASUns64>(s[i] - '0');
    return negative ? -static_cast<ASInt64>(v) : static_cast<ASInt64>(v);
}

// atof of the collected number characters: the longest prefix that reads as
// a number; none gives 0.
double ParseDouble(std::string_view s)
{
    double v = 0;
    // The fixed format takes no exponent. A number out of the range of double sets an error code
    // and so gives 0, like text that holds no number.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    return r.ec == std::errc() ? v : 0.0;
}

std::unique_ptr<CVqASCab::Entry> MakeEntry(std::string key, ASCabValueType type)
{
    auto e = std::make_unique<CVqASCab::Entry>();
    e->key = std::move(key);
    e->type = type;
    return e;
}

}  // namespace

// Copies size bytes into a block of the general heap with extra more bytes behind them, which are
// left unset. Callers pass extra as 1 for empty data, so that they ask for a block of at least one
// byte and can read null as a failed allocation.
char* VqCabAllocCopy(const void* data, std::size_t size, std::size_t extra)
{
    auto* p = static_cast<char*>(CVqMemoryManagement::General().Alloc(size + extra));
    if (p && size)
        std::memcpy(p, data, size);
    return p;
}

// Entries.

CVqASCab::PointerValue::~PointerValue()
{
    // Entries copied from one another share one PointerValue, so the destroy procedure runs once,
    // when the last of them goes.
    if (destroy)
        destroy(pointer);
}

// Frees the block in the way its type was made: heap blocks through the general heap, texts with
// delete, nested cabs through Destroy so that they leave the live set. Scalar and pointer entries
// have no block and return at once; a pointer's clean-up is in PointerValue.
CVqASCab::Entry::~Entry()
{
    if (!block)
        return;
    switch (type) {
    case kASCabTypeString:
    case kASCabTypeBinary:
        CVqMemoryManagement::General().Free(block);
        break;
    case kASCabTypeText:
        delete Text();
        break;
    case kASCabTypeCab:
        CVqASCab::Destroy(Cab());
        break;
    default:
        break;
    }
}

// Hands the block to the caller, who must free it from then on. Clearing block keeps the entry's
// destructor from freeing it as well, and a nested cab is disowned so that it can be destroyed or
// put into another cab.
void* CVqASCab::Entry::Release()
{
    void* p = block;
    if (type == kASCabTypeCab && p)
        CVqASCab::Disown(Cab());
    block = nullptr;
    return p;
}

// The cab.

CVqASCab* CVqASCab::New()
{
    // A cab that cannot be entered in the live set is deleted again, since the services would
    // refuse its handle.
    auto* cab = new CVqASCab();
    try {
        LiveCabs().insert(cab);
    } catch (...) {
        delete cab;
        throw;
    }
    return cab;
}

void CVqASCab::Destroy(CVqASCab* cab)
{
    if (!cab)
        return;
    // Leaves the live set before its entries are freed. A pointer's destroy procedure that runs
    // during the delete and calls a service with this handle is refused, instead of working on a
    // half-destroyed cab.
    LiveCabs().erase(cab);
    delete cab;
}

// Compares the address alone and does not read through it, so it can be asked about a handle whose
// cab is already destroyed.
bool CVqASCab::IsLive(const CVqASCab* cab)
{
    return cab && LiveCabs().count(cab) != 0;
}

CVqASCab::~CVqASCab()
{
    MakeEmpty();
}

// An empty key passes, as the loop finds nothing to object to.
bool CVqASCab::IsValidKey(std::string_view key)
{
    for (char c : key)
        if (!IsKeyChar(c))
            return false;
    return true;
}

// Gives the first entry with the key. A key can occur more than once, for instance after
// VqASCabRename, and the later entries stay hidden from lookups until the first is gone.
CVqASCab::Entry* CVqASCab::Find(std::string_view key)
{
    for (auto& e : entries_)
        if (e->key == key)
            return e.get();
    return nullptr;
}

const CVqASCab::Entry* CVqASCab::Find(std::string_view key) const
{
    for (const auto& e : entries_)
        if (e->key == key)
            return e.get();
    return nullptr;
}

// Looks at the type of the first entry with the key only. When that has another type the result is
// null, even if a later entry with the same key would fit.
CVqASCab::Entry* CVqASCab::Find(std::string_view key, ASCabValueType type)
{
    Entry* e = Find(key);
    return e && e->type == type ? e : nullptr;
}

// Counts up from 0 and takes the first free number: with keys "0", "1" and "3" present it gives
// "2". Numbers freed by a removal are used again.
std::string CVqASCab::UnusedNumericKey() const
{
    for (ASUns64 n = 0;; ++n) {
        std::string key;
        AppendNumber(key, n);
        if (!Find(key))
            return key;
    }
}

// Replaces every entry with the key by this one, which goes to the end of the list. A replaced key
// therefore changes its place in the order that Write and VqASCabEnum follow.
void CVqASCab::Put(std::unique_ptr<Entry> entry)
{
    RemoveAll(entry->key);
    entries_.push_back(std::move(entry));
}

void CVqASCab::RemoveAll(std::string_view key)
{
    // Runs from the end, so that erasing an entry does not shift the ones still to be visited.
    for (std::size_t i = entries_.size(); i-- > 0;)
        if (entries_[i]->key == key)
            RemoveAt(i);
}

// Removes one entry, the last with the key, whereas Find sees the first. With a repeated key the
// value that lookups return stays the same after this call.
bool CVqASCab::RemoveLast(std::string_view key)
{
    for (std::size_t i = entries_.size(); i-- > 0;) {
        if (entries_[i]->key == key) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

void CVqASCab::RemoveAt(std::size_t index)
{
    // Out of the list first: freeing the value may call a destroy procedure
    // that looks at this cab.
    std::unique_ptr<Entry> gone = std::move(entries_[index]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Moves the entry out without freeing its value. The returned entry still owns the block, so the
// caller calls Release to keep it or lets the entry go to free it.
std::unique_ptr<CVqASCab::Entry> CVqASCab::Take(std::size_t index)
{
    std::unique_ptr<Entry> e = std::move(entries_[index]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return e;
}

void CVqASCab::MakeEmpty()
{
    // The list is asked again on each round instead of being walked with an iterator, because
    // freeing a value may run a destroy procedure that changes this cab.
    while (!entries_.empty())
        RemoveAt(entries_.size() - 1);
}

// Keeps the cabs a tree. Walking up the owners refuses this cab itself and anything that holds it:
// if A holds B and B holds C, C may not adopt A. A loop would make Destroy, Write and Dup recurse
// without end.
bool CVqASCab::CanAdopt(const CVqASCab* nested) const
{
    if (!nested || nested->owner_)
        return false;
    for (const CVqASCab* c = this; c; c = c->owner_)
        if (c == nested)
            return false;
    return true;
}

// Makes a deep copy that no cab holds yet. Pointers are the exception: the copy shares the
// PointerValue with the original. A nested cab in the copy still has to be adopted by the cab that
// takes the entry, which each caller does before inserting it.
std::unique_ptr<CVqASCab::Entry> CVqASCab::CopyEntry(const Entry& entry)
{
    auto e = MakeEntry(entry.key, entry.type);
    e->word = entry.word;
    e->number = entry.number;
    e->pointer = entry.pointer;
    switch (entry.type) {
    case kASCabTypeString:
        e->block = VqCabAllocCopy(entry.block, std::strlen(entry.String()) + 1);
        break;
    case kASCabTypeBinary:
        // Empty binary data gets one spare byte, so that its block is not null and does not look
        // like a failed allocation below.
        e->block = VqCabAllocCopy(entry.block, entry.word, entry.word ? 0 : 1);
        break;
    case kASCabTypeText: {
        auto* text = new CVqASText();
        if (!text->CopyFrom(*entry.Text())) {
            // The text is not yet in the entry here, so it has to be deleted by hand before the
            // error is raised.
            delete text;
            CVqLibError::RaiseLast();
        }
        e->block = text;
        return e;
    }
    case kASCabTypeCab: {
        CVqASCab* nested = entry.Cab()->Dup();
        Disown(nested);
        e->block = nested;
        return e;
    }
    default:
        return e;
    }
    // Only the string and binary cases come this far; in both, null means that the heap had no
    // memory.
    if (!e->block) {
        VQ_REPORT("Cannot allocate memory for copy of cab entry.", kVqErrOutOfMemory, 0);
        CVqLibError::RaiseLast();
    }
    return e;
}

// Copies entry by entry straight into the list, not through Put, so the order and any repeated
// keys survive. When a copy fails, the half-built cab is destroyed and the exception goes on to
// the caller.
CVqASCab* CVqASCab::Dup() const
{
    CVqASCab* copy = New();
    try {
        for (const auto& e : entries_) {
            auto c = CopyEntry(*e);
            if (c->type == kASCabTypeCab)
                copy->Adopt(c->Cab());
            copy->entries_.push_back(std::move(c));
        }
    } catch (...) {
        Destroy(copy);
        throw;
    }
    return copy;
}

// Values of different types are unequal, even an integer 1 and a double 1.0. Pointer entries are
// equal when they share one PointerValue, that is, when one was copied from the other; two entries
// made separately for the same address differ.
bool CVqASCab::EntryValueEqual(const Entry& a, const Entry& b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case kASCabTypeDouble:
        return a.number == b.number;
    case kASCabTypeString:
        return std::strcmp(a.String(), b.String()) == 0;
    case kASCabTypeText:
        return CVqASText::Compare(*a.Text(), *b.Text(), true) == 0;
    case kASCabTypeBinary:
        return a.word == b.word && std::memcmp(a.block, b.block, a.word) == 0;
    case kASCabTypeCab:
        return Equal(*a.Cab(), *b.Cab());
    case kASCabTypeNull:
        return true;
    case kASCabTypePointer:
        return a.pointer == b.pointer;
    // Bool, integer, atom and unsigned values all live in word.
    default:
        return a.word == b.word;
    }
}

// The order of the entries plays no part. Values are looked up by key on both sides, so for a
// repeated key it is the first entry's value that is compared.
bool CVqASCab::Equal(const CVqASCab& a, const CVqASCab& b)
{
    if (a.Count() != b.Count())
        return false;
    for (const auto& e : a.entries_) {
        const Entry* x = a.Find(e->key);
        const Entry* y = b.Find(e->key);
        if (!y || !EntryValueEqual(*x, *y))
            return false;
    }
    return true;
}

void CVqASCab::PruneEmptyCabs(bool recurse)
{
    for (std::size_t i = entries_.size(); i-- > 0;) {
        if (i >= entries_.size() || entries_[i]->type != kASCabTypeCab)
            continue;
        CVqASCab* nested = entries_[i]->Cab();
        // The inside is pruned first: a cab that held nothing but empty cabs is then empty itself
        // and goes in the same pass.
        if (recurse)
            nested->PruneEmptyCabs(true);
        if (nested->Count() == 0)
            RemoveAt(i);
    }
}

// For each source entry, mode 0 removes matching keys, 2 removes those with an equal value, 3
// those with a different one, 4 replaces matches and adds missing keys, 5 only replaces, 6 only
// adds, and 7 removes keys that are null in the source. Other modes change nothing. With {A:1,
// B:2} and source {B:3, C:4}, mode 4 gives {A:1, C:4, B:3}, as the source is walked from its end;
// mode 5 gives {A:1, B:3}, and mode 6 {A:1, B:2, C:4}.
void CVqASCab::Merge(const CVqASCab& source, ASInt16 mode)
{
    for (std::size_t s = source.entries_.size(); s-- > 0;) {
        if (s >= source.entries_.size())
            continue;
        const Entry& from = *source.entries_[s];
        // The matches are collected before anything changes, so a copy appended below is not taken
        // for one of them.
        std::vector<std::size_t> matches;
        for (std::size_t d = 0; d < entries_.size(); ++d)
            if (entries_[d]->key == from.key)
                matches.push_back(d);
        if (matches.empty()) {
            if (mode == 4 || mode == 6) {
                auto copy = CopyEntry(from);
                if (copy->type == kASCabTypeCab)
                    Adopt(copy->Cab());
                entries_.push_back(std::move(copy));
            }
            continue;
        }
        // Last to first, so removing one match leaves the indexes of the
        // earlier ones valid; copies go to the end and are not visited.
        for (std::size_t m = matches.size(); m-- > 0;) {
            const std::size_t d = matches[m];
            bool remove = false;
            bool replace = false;
            switch (mode) {
            case 0: remove = true; break;
            case 2: remove = EntryValueEqual(*entries_[d], from); break;
            case 3: remove = !EntryValueEqual(*entries_[d], from); break;
            case 4:
            case 5: replace = true; break;
            case 7: remove = from.type == kASCabTypeNull; break;
            default: break;
            }
            if (replace) {
                // The copy is made before the old entry goes, so a copy that raises leaves the old
                // value in place.
                auto copy = CopyEntry(from);
                if (copy->type == kASCabTypeCab)
                    Adopt(copy->Cab());
                RemoveAt(d);
                entries_.push_back(std::move(copy));
            } else if (remove) {
                RemoveAt(d);
            }
        }
    }
}

// The text form.

void CVqASCab::Write(std::string& out, int depth) const
{
    // A cab with the integer 5 under Size becomes "<</Size [/i 5]", a line break and ">>". The
    // letter after the bracket names the type and selects the branch in Read. Entries are indented
    // by one tab for each level of nesting, none at the top; the reader skips the tabs.
    out += "<<";
    for (const auto& e : entries_) {
        // A pointer cannot be written, and the reader could not read an empty
        // value back: such entries stay out of the file.
        if (e->type == kASCabTypePointer)
            continue;
        out.append(static_cast<std::size_t>(depth), '\t');
        out += '/';
        out += e->key;
        out += " [";
        switch (e->type) {
        case kASCabTypeBool:
            out += "/b ";
            out += e->word ? "true" : "false";
            break;
        case kASCabTypeInt:
            out += "/i ";
            AppendNumber(out, e->Int());
            break;
        case kASCabTypeAtom:
            out += "/a /";
            out += CVqAtomManagement::Instance().GetString(static_cast<ASAtom>(e->word));
            break;
        case kASCabTypeDouble:
            out += "/d ";
            AppendDouble(out, e->number);
            break;
        case kASCabTypeString:
            out += "/s ";
            AppendEscaped(out, e->String(), std::strlen(e->String()));
            break;
        case kASCabTypeText: {
            out += "/t ";
            std::string bytes;
            // Each UTF-16 unit is written low byte first, whatever the byte order of the machine,
            // and Read joins the bytes in the same order.
            for (char16_t u : Units(e->Text())) {
                bytes += static_cast<char>(u & 0xFF);
                bytes += static_cast<char>(u >> 8);
            }
            AppendEscaped(out, bytes.data(), bytes.size());
            break;
        }
        case kASCabTypeBinary:
            out += "/r ";
            // The length comes from word and not from a terminator, so zero bytes inside binary
            // data are written too.
            AppendEscaped(out, static_cast<const char*>(e->block), e->word);
            break;
        case kASCabTypeCab:
            out += "/c ";
            e->Cab()->Write(out, depth + 1);
            break;
        case kASCabTypeNull:
            out += "/n null";
            break;
        case kASCabTypeUns32:
            out += "/u ";
            AppendNumber(out, e->word);
            break;
        default:
            break;
        }
        out += "]\r\n";
    }
    out += ">>";
}

// Reads the cab at the start of data and gives the index of its final ">", or length when the end
// was not found or reading stopped early. Entries read up to that point stay in the cab.
std::size_t CVqASCab::Read(const char* data, std::size_t length)
{
    bool stop = false;
    return Read(data, length, 0, stop);
}

// One pass over the bytes, calling itself for nested cabs. A key is remembered until its value is
// complete, then both go through store. stop is shared by all levels: once one sets it, each level
// above returns as well without reading on.
std::size_t CVqASCab::Read(const char* d, std::size_t n, int depth, bool& stop)
{
    std::string key;
    bool keyPending = false;
    // Stores a finished value under the pending key; a value without a key
    // is dropped, and a failed store loses only that entry.
    auto store = [&](std::unique_ptr<Entry> e) {
        // With no key pending, the entry is freed as the lambda returns, and with it the block or
        // nested cab it holds.
        if (keyPending) {
            e->key = key;
            try {
                if (e->type == kASCabTypeCab)
                    Adopt(e->Cab());
                // Put drops earlier entries with the key, so the last of several values in the
                // file wins.
                Put(std::move(e));
            } catch (...) {
            }
        }
        keyPending = false;
        key.clear();
    };

    // These two bytes are passed over without being looked at.
    std::size_t i = 2;  // the "<<" that opens the cab
    while (i < n) {
        const char c = d[i];
        if (c == '>' && i + 1 < n && d[i + 1] == '>')
            return i + 1;
        if (c == '/') {
            key.clear();
            ++i;
            while (i < n && IsKeyChar(d[i]))
                key += d[i++];
            if (i < n)
                ++i;  // the character that ends the key goes with it
            keyPending = true;
            continue;
        }
        // Skips what lies between entries: the "]" that the value branches leave behind, line
        // breaks and tabs.
        if (c != '[') {
            ++i;
            continue;
        }

        ++i;
        // Passes the "/" in front of the type letter, so "[/i 5]" and "[i 5]" read the same.
        while (i < n && (IsWhite(d[i]) || d[i] == '/'))
            ++i;
        if (i >= n)
            break;
        if (d[i] == ']') {
            // An empty value, as older writers left for pointer entries:
            // nothing to store, and the entries after it still count.
            ++i;
            keyPending = false;
            key.clear();
            continue;
        }
        const char type = d[i++];
        while (i < n && IsWhite(d[i]))
            ++i;
        if (i >= n)
            break;

        switch (type) {
        case 'a': {
            std::string name;
            // The name runs up to white space or the closing bracket; slashes are left out, which
            // drops the one that Write puts in front.
            for (; i < n && !IsWhite(d[i]) && d[i] != ']'; ++i)
                if (d[i] != '/')
                    name += d[i];
            auto e = MakeEntry({}, kASCabTypeAtom);
            e->word = CVqAtomManagement::Instance().FromString(name.c_str());
            store(std::move(e));
            break;
        }
        case 'b': {
            auto e = MakeEntry({}, kASCabTypeBool);
            if (n - i >= 4 && std::memcmp(d + i, "true", 4) == 0) {
                e->word = 1;
                i += 4;
            } else {
                // Anything but "true" counts as false and is passed over by the five bytes of
                // "false", or up to the end of the data when fewer are left.
                i = n - i >= 5 ? i + 5 : n;
            }
            store(std::move(e));
            break;
        }
        case 'c': {
            while (i < n && !(d[i] == '<' && i + 1 < n && d[i + 1] == '<'))
                ++i;
            if (i >= n)
                break;
            // The limit bounds the recursion, so deeply nested input cannot exhaust the stack.
            // Reaching it ends the whole read, not just this value.
            if (depth + 1 > kMaxReadDepth) {
                stop = true;
                return n;
            }
            CVqASCab* nested = New();
            const std::size_t end = nested->Read(d + i, n - i, depth + 1, stop);
            auto e = MakeEntry({}, kASCabTypeCab);
            e->block = nested;
            // Stored before stop is looked at, so what the nested cab had read when it stopped is
            // kept.
            store(std::move(e));
            if (stop)
                return n;
            // end is the index of the last ">" counted from the nested "<<", so one more steps
            // past it: for "<<>>" it is 3 and i moves on by 4.
            i += end + 1;
            break;
        }
        case 'd':
        case 'i':
        case 'u': {
            const std::size_t start = i;
            // Commas and points are collected even for integers, where ParseInteger then ends at
            // them: "7.9" under i gives 7.
            while (i < n && ((d[i] >= '0' && d[i] <= '9') || d[i] == ',' || d[i] == '.' || d[i] == '-'))
                ++i;
            const std::string_view number(d + start, i - start);
            std::unique_ptr<Entry> e;
            if (type == 'd') {
                e = MakeEntry({}, kASCabTypeDouble);
                e->number = ParseDouble(number);
            } else {
                e = MakeEntry({}, type == 'i' ? kASCabTypeInt : kASCabTypeUns32);
                // Keeps the low 32 bits, which serve both types: "-1" becomes 0xFFFFFFFF, which
                // Int gives back as -1, and "4294967295" under u is kept whole.
                e->word = static_cast<ASUns32>(static_cast<ASUns64>(ParseInteger(number)));
            }
            store(std::move(e));
            break;
        }
        case 'n':
            while (i < n && d[i] != ']')
                ++i;
            store(MakeEntry({}, kASCabTypeNull));
            break;
        case 's':
        case 'r':
        case 't': {
            std::string bytes;
            // Undoes AppendEscaped. A plain "(" is skipped, a plain ")" ends the value, and a
            // backslash counts as an escape only in front of a parenthesis. The bytes (a\(b) give
            // "a(b", while (a\(() gives "a\", because a backslash with two opening parentheses
            // stands for one backslash.
            while (i < n) {
                const char ch = d[i];
                if (ch == '(') {
                    ++i;
                } else if (ch == ')') {
                    ++i;
                    break;
                } else if (ch == '\\' && i + 1 < n && (d[i + 1] == '(' || d[i + 1] == ')')) {
                    if (d[i + 1] == '(' && i + 2 < n && d[i + 2] == '(') {
                        bytes += '\\';
                        i += 3;
                    } else {
                        bytes += d[i + 1];
                        i += 2;
                    }
                } else {
                    bytes += ch;
                    ++i;
                }
            }
            std::unique_ptr<Entry> e;
            if (type == 's') {
                e = MakeEntry({}, kASCabTypeString);
                // A string ends at its first zero byte, even when the file has more bytes after
                // it.
                e->block = VqCabAllocCopy(bytes.c_str(), std::strlen(bytes.c_str()) + 1);
            } else if (type == 'r') {
                e = MakeEntry({}, kASCabTypeBinary);
                e->word = static_cast<ASUns32>(bytes.size());
                e->block = VqCabAllocCopy(bytes.data(), bytes.size(), bytes.empty() ? 1 : 0);
            } else {
                std::u16string units;
                // Two bytes make one unit, low byte first: 41 and 00 give "A". An odd byte at the
                // end is ignored, and a zero unit ends the text.
                for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
                    const char16_t u = static_cast<char16_t>(static_cast<unsigned char>(bytes[k]) |
                                                             (static_cast<unsigned char>(bytes[k + 1]) << 8));
                    if (!u)
                        break;
                    units += u;
                }
                auto* text = new CVqASText();
                if (text->SetHostUnicode(units)) {
                    e = MakeEntry({}, kASCabTypeText);
                    e->block = text;
                } else {
                    delete text;
                }
            }
            // No block means that memory ran out or the text was refused. The key is then dropped
            // with the value, so it cannot attach itself to the next one.
            if (e && e->block)
                store(std::move(e));
            else
                keyPending = false;
            break;
        }
        default:
            // An unknown type: nothing after it can be trusted.
            stop = true;
            return n;
        }
    }
    return n;
}

// Table services.

namespace {

#define VQ_CAB_REQUIRE(condition, serviceName) \
    do {                                       \
        if (!(condition))                      \
            VQ_BAD_PARAM(serviceName);         \
    } while (0)

// The key a Put stores under: a copy of the given key, or the first unused
// number for a null key. Raises for a key with a character outside the set.
template <std::size_t N>
std::string PutKey(CVqASCab* cab, const char* key, const char (&serviceName)[N])
{
    if (!key)
        return cab->UnusedNumericKey();
    if (!CVqASCab::IsValidKey(key)) {
        CVqLibError::Report((std::string("Bad input param in function ") + serviceName + ".").c_str(),
                            kVqErrBadParameter, 0, __FILE__, __LINE__);
        CVqLibError::RaiseLast();
    }
    return key;
}

// Stores a value that owns no block. A double travels in number with word at 0; the other types
// use word.
void PutValue(CVqASCab* cab, std::string key, ASCabValueType type, ASUns32 word, double number = 0)
{
    auto e = MakeEntry(std::move(key), type);
    e->word = word;
    e->number = number;
    cab->Put(std::move(e));
}

// Puts an owned block (string, binary, text or cab); a null block only
// removes the key.
void PutBlock(CVqASCab* cab, std::string key, ASCabValueType type, void* block, ASUns32 word = 0)
{
    if (!block) {
        cab->RemoveAll(key);
        return;
    }
    auto e = MakeEntry(std::move(key), type);
    e->block = block;
    e->word = word;
    // Frees the old value first, so the block must not be the one already stored under this key.
    cab->RemoveAll(e->key);
    if (type == kASCabTypeCab)
        cab->Adopt(static_cast<CVqASCab*>(block));
    cab->Append(std::move(e));
}

// Takes the first entry with the key and type out of the cab, or null.
std::unique_ptr<CVqASCab::Entry> TakeFirst(CVqASCab* cab, const char* key, ASCabValueType type)
{
    if (!key)
        return nullptr;
    for (std::size_t i = 0; i < cab->Count(); ++i) {
        if (cab->At(i).key == key)
            return cab->At(i).type == type ? cab->Take(i) : nullptr;
    }
    return nullptr;
}

// A null key finds nothing, so the getters answer it like a missing key, with their default or
// null.
CVqASCab::Entry* FindTyped(CVqASCab* cab, const char* key, ASCabValueType type)
{
    return key ? cab->Find(key, type) : nullptr;
}

}  // namespace

// The caller owns the new cab until it destroys it or puts it into another one.
ASCab VqASCabNew()
{
    return VQ_SERVICE("VqASCabNew", [&]() -> ASCab { return CVqASCab::New(); });
}

// Builds a cab from an array that ends with a record whose key is null. On success the keys,
// strings, binary data, texts and nested cabs belong to the new cab, so the caller must not free
// them; keys, strings and binary data must come from the general heap.
ASCab VqASCabFromEntryList(const ASCabEntry* entries)
{
    return VQ_SERVICE("VqASCabFromEntryList", [&]() -> ASCab {
        VQ_CAB_REQUIRE(entries, "VqASCabFromEntryList");
        // Every record is checked before the cab takes anything over, so a
        // refused list leaves all its blocks with the caller.
        for (const ASCabEntry* r = entries; r->key; ++r) {
            bool ok = CVqASCab::IsValidKey(r->key);
            switch (r->type) {
            case kASCabTypeBool: case kASCabTypeInt: case kASCabTypeAtom: case kASCabTypeDouble:
            case kASCabTypeNull: case kASCabTypeUns32:
                break;
            case kASCabTypeString: case kASCabTypeText: case kASCabTypeBinary:
                ok = ok && r->pointer;
                break;
            case kASCabTypePointer:
                ok = ok && r->pointer;
                break;
            case kASCabTypeCab: {
                const auto* nested = static_cast<const CVqASCab*>(r->pointer);
                // A nested cab must be live and without an owner, or two cabs would free it.
                ok = ok && CVqASCab::IsLive(nested) && !nested->Owner();
                break;
            }
            default:
                ok = false;
            }
            VQ_CAB_REQUIRE(ok, "VqASCabFromEntryList");
        }
        CVqASCab* cab = CVqASCab::New();
        for (const ASCabEntry* r = entries; r->key; ++r) {
            auto e = MakeEntry(r->key, r->type);
            // MakeEntry has copied the key into the entry, so the caller's block is no longer
            // needed.
            CVqMemoryManagement::General().Free(r->key);
            e->word = r->word;
            e->number = r->doubleValue;
            if (r->type == kASCabTypePointer) {
                // The record is only read: its fields go into a PointerValue of the entry's own,
                // and nothing here frees it.
                const auto* rec = static_cast<const ASCabPointerRec*>(r->pointer);
                e->pointer = std::make_shared<CVqASCab::PointerValue>();
                e->pointer->typeName = rec->typeName ? rec->typeName : "";
                e->pointer->pointer = rec->pointer;
                e->pointer->destroy = rec->destroy;
            } else if (r->type == kASCabTypeString || r->type == kASCabTypeText || r->type == kASCabTypeBinary ||
                       r->type == kASCabTypeCab) {
                e->block = r->pointer;
                if (r->type == kASCabTypeCab) {
                    CVqASCab* nested = static_cast<CVqASCab*>(r->pointer);
                    // A cab listed twice stays with its first entry.
                    if (nested->Owner() || nested == cab) {
                        // Without this, dropping the entry would destroy the cab that the first
                        // entry holds.
                        e->block = nullptr;
                        continue;
                    }
                    cab->Adopt(nested);
                }
            }
            // Of several records with one key the last stays; Put frees the values of the earlier
            // ones.
            cab->Put(std::move(e));
        }
        return cab;
    });
}

void VqASCabDestroy(ASCab cab)
{
    VQ_SERVICE("VqASCabDestroy", [&]() {
        // A nested cab belongs to its entry: destroying it here would leave
        // the entry pointing at freed memory.
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab) && !cab->Owner(), "VqASCabDestroy");
        CVqASCab::Destroy(cab);
    });
}

// Counts this cab's own entries; a nested cab counts as one, whatever it holds.
ASInt32 VqASCabNumEntries(ASCab cab)
{
    return VQ_SERVICE("VqASCabNumEntries", [&]() -> ASInt32 {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabNumEntries");
        return static_cast<ASInt32>(cab->Count());
    });
}

// True for an entry of any type, one that holds null included.
ASBool VqASCabKnown(ASCab cab, const char* key)
{
    return VQ_SERVICE("VqASCabKnown", [&]() -> ASBool {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabKnown");
        return key && cab->Find(key);
    });
}

ASCabValueType VqASCabGetType(ASCab cab, const char* key)
{
    return VQ_SERVICE("VqASCabGetType", [&]() -> ASCabValueType {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetType");
        const CVqASCab::Entry* e = key ? cab->Find(key) : nullptr;
        return e ? e->type : kASCabTypeNone;
    });
}

// Calls the procedure for each entry in list order until it gives 0. The key passed is the entry's
// own text, so the procedure must copy it if it needs it after removing or renaming that entry.
// When the current entry is removed, the next one slides into its index and is passed over.
void VqASCabEnum(ASCab cab, ASCabEnumProc proc, void* clientData)
{
    VQ_SERVICE("VqASCabEnum", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab) && proc, "VqASCabEnum");
        // By index, checked at each step, so a procedure that removes
        // entries cannot send the walk past the end.
        for (std::size_t i = 0; i < cab->Count(); ++i) {
            const CVqASCab::Entry& e = cab->At(i);
            ASBool more = true;
            try {
                more = proc(cab, e.key.c_str(), e.type, clientData);
            } catch (const CVqException& x) {
                // An exception of the library is raised anew by its code; others leave the handler
                // untouched.
                VqRaise(x.Code());
            }
            if (!more)
                break;
        }
    });
}

// Removes one entry only, the last with the key, and does nothing for a null or unknown key.
void VqASCabRemove(ASCab cab, const char* key)
{
    VQ_SERVICE("VqASCabRemove", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabRemove");
        if (key)
            cab->RemoveLast(key);
    });
}

ASBool VqASCabGetBool(ASCab cab, const char* key, ASBool defValue)
{
    return VQ_SERVICE("VqASCabGetBool", [&]() -> ASBool {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetBool");
        const CVqASCab::Entry* e = FindTyped(cab, key, kASCabTypeBool);
        // Any stored value but 0 reads as 1. An entry of another type gives the default, not a
        // conversion.
        return e ? (e->word ? 1 : 0) : defValue;
    });
}

void VqASCabPutBool(ASCab cab, const char* key, ASBool value)
{
    VQ_SERVICE("VqASCabPutBool", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPutBool");
        PutValue(cab, PutKey(cab, key, "VqASCabPutBool"), kASCabTypeBool, value);
    });
}

// Reads integer entries only: an unsigned or double value under the key gives the default.
ASInt32 VqASCabGetInt(ASCab cab, const char* key, ASInt32 defValue)
{
    return VQ_SERVICE("VqASCabGetInt", [&]() -> ASInt32 {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetInt");
        const CVqASCab::Entry* e = FindTyped(cab, key, kASCabTypeInt);
        return e ? e->Int() : defValue;
    });
}

void VqASCabPutInt(ASCab cab, const char* key, ASInt32 value)
{
    VQ_SERVICE("VqASCabPutInt", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPutInt");
        // The sign survives the unsigned storage: -1 is kept as 0xFFFFFFFF, and Int gives -1
        // again.
        PutValue(cab, PutKey(cab, key, "VqASCabPutInt"), kASCabTypeInt, static_cast<ASUns32>(value));
    });
}

ASUns32 VqASCabGetUns32(ASCab cab, const char* key, ASUns32 defValue)
{
    return VQ_SERVICE("VqASCabGetUns32", [&]() -> ASUns32 {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetUns32");
        const CVqASCab::Entry* e = FindTyped(cab, key, kASCabTypeUns32);
        return e ? e->word : defValue;
    });
}

void VqASCabPutUns32(ASCab cab, const char* key, ASUns32 value)
{
    VQ_SERVICE("VqASCabPutUns32", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPutUns32");
        PutValue(cab, PutKey(cab, key, "VqASCabPutUns32"), kASCabTypeUns32, value);
    });
}

ASAtom VqASCabGetAtom(ASCab cab, const char* key)
{
    return VQ_SERVICE("VqASCabGetAtom", [&]() -> ASAtom {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetAtom");
        const CVqASCab::Entry* e = FindTyped(cab, key, kASCabTypeAtom);
        return e ? static_cast<ASAtom>(e->word) : 0;
    });
}

void VqASCabPutAtom(ASCab cab, const char* key, ASAtom value)
{
    VQ_SERVICE("VqASCabPutAtom", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPutAtom");
        PutValue(cab, PutKey(cab, key, "VqASCabPutAtom"), kASCabTypeAtom, value);
    });
}

// The one getter here that converts: an integer entry is accepted as well and widened, which a
// double represents exactly.
double VqASCabGetDouble(ASCab cab, const char* key, double defValue)
{
    return VQ_SERVICE("VqASCabGetDouble", [&]() -> double {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetDouble");
        const CVqASCab::Entry* e = key ? cab->Find(key) : nullptr;
        if (e && e->type == kASCabTypeDouble)
            return e->number;
        if (e && e->type == kASCabTypeInt)
            return e->Int();
        return defValue;
    });
}

void VqASCabPutDouble(ASCab cab, const char* key, double value)
{
    VQ_SERVICE("VqASCabPutDouble", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPutDouble");
        PutValue(cab, PutKey(cab, key, "VqASCabPutDouble"), kASCabTypeDouble, 0, value);
    });
}

// A null key is refused here, where the value getters treat it as missing.
ASCabPointerDestroyProc VqASCabGetPointerDestroyProc(ASCab cab, const char* key)
{
    return VQ_SERVICE("VqASCabGetPointerDestroyProc", [&]() -> ASCabPointerDestroyProc {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab) && key, "VqASCabGetPointerDestroyProc");
        const CVqASCab::Entry* e = cab->Find(key, kASCabTypePointer);
        return e && e->pointer ? e->pointer->destroy : nullptr;
    });
}

// The cab takes over value, which must not be destroyed by the caller afterwards. A null value
// just removes the key. All checks come before the first change, so a refused call leaves both
// cabs as they were.
void VqASCabPutCab(ASCab cab, const char* key, ASCab value)
{
    VQ_SERVICE("VqASCabPutCab", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPutCab");
        std::string k = PutKey(cab, key, "VqASCabPutCab");
        // A cab has one owner and never holds itself, directly or deeper.
        VQ_CAB_REQUIRE(!value || (CVqASCab::IsLive(value) && cab->CanAdopt(value)), "VqASCabPutCab");
        PutBlock(cab, std::move(k), kASCabTypeCab, value);
    });
}

void VqASCabPutEmptyCab(ASCab cab, const char* key, ASInt32 unused, ASBool create)
{
    VQ_SERVICE("VqASCabPutEmptyCab", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPutEmptyCab");
        (void)unused;
        std::string k = PutKey(cab, key, "VqASCabPutEmptyCab");
        // The old value goes in either case; with create at 0, removing it is all that happens.
        cab->RemoveAll(k);
        if (create)
            PutBlock(cab, std::move(k), kASCabTypeCab, CVqASCab::New());
    });
}

// The result still belongs to this cab and lives as long as its entry. VqASCabDetachCab is the way
// to keep it longer.
ASCab VqASCabGetCab(ASCab cab, const char* key)
{
    return VQ_SERVICE("VqASCabGetCab", [&]() -> ASCab {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetCab");
        const CVqASCab::Entry* e = FindTyped(cab, key, kASCabTypeCab);
        return e ? e->Cab() : nullptr;
    });
}

// Takes the nested cab out with its entry; the caller owns it and may destroy it or put it
// elsewhere.
ASCab VqASCabDetachCab(ASCab cab, const char* key)
{
    return VQ_SERVICE("VqASCabDetachCab", [&]() -> ASCab {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabDetachCab");
        auto e = TakeFirst(cab, key, kASCabTypeCab);
        return e ? static_cast<ASCab>(e->Release()) : nullptr;
    });
}

// Gives the stored bytes themselves, which are freed when the entry is replaced or removed. Use
// VqASCabGetStringCopy or VqASCabDetachString for a string that outlives it.
const char* VqASCabGetString(ASCab cab, const char* key)
{
    return VQ_SERVICE("VqASCabGetString", [&]() -> const char* {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetString");
        const CVqASCab::Entry* e = FindTyped(cab, key, kASCabTypeString);
        return e ? e->String() : nullptr;
    });
}

// The copy comes from the general heap and is the caller's to free. Null means that there is no
// such string; a failed allocation raises instead.
char* VqASCabGetStringCopy(ASCab cab, const char* key)
{
    return VQ_SERVICE("VqASCabGetStringCopy", [&]() -> char* {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetStringCopy");
        const CVqASCab::Entry* e = FindTyped(cab, key, kASCabTypeString);
        if (!e)
            return nullptr;
        char* copy = VqCabAllocCopy(e->block, std::strlen(e->String()) + 1);
        if (!copy) {
            VQ_REPORT("Cannot allocate memory for copy of string from ASCab.", kVqErrOutOfMemory, 0);
            CVqLibError::RaiseLast();
        }
        return copy;
    });
}

char* VqASCabDetachString(ASCab cab, const char* key)
{
    return VQ_SERVICE("VqASCabDetachString", [&]() -> char* {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabDetachString");
        auto e = TakeFirst(cab, key, kASCabTypeString);
        return e ? static_cast<char*>(e->Release()) : nullptr;
    });
}

// Stores the pointer itself and takes it over. It must be a zero-terminated block of the general
// heap, because the entry frees it there.
void VqASCabPutString(ASCab cab, const char* key, char* value)
{
    VQ_SERVICE("VqASCabPutString", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPutString");
        PutBlock(cab, PutKey(cab, key, "VqASCabPutString"), kASCabTypeString, value);
    });
}

// The text stays the entry's own; a caller that changes it changes the value in the cab.
ASText VqASCabGetText(ASCab cab, const char* key)
{
    return VQ_SERVICE("VqASCabGetText", [&]() -> ASText {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetText");
        const CVqASCab::Entry* e = FindTyped(cab, key, kASCabTypeText);
        return e ? e->Text() : nullptr;
    });
}

ASText VqASCabDetachText(ASCab cab, const char* key)
{
    return VQ_SERVICE("VqASCabDetachText", [&]() -> ASText {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabDetachText");
        auto e = TakeFirst(cab, key, kASCabTypeText);
        return e ? static_cast<ASText>(e->Release()) : nullptr;
    });
}

// Takes over the text, which the entry later frees with delete.
void VqASCabPutText(ASCab cab, const char* key, ASText value)
{
    VQ_SERVICE("VqASCabPutText", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPutText");
        PutBlock(cab, PutKey(cab, key, "VqASCabPutText"), kASCabTypeText, value);
    });
}

const void* VqASCabGetBinary(ASCab cab, const char* key, ASUns32* size)
{
    return VQ_SERVICE("VqASCabGetBinary", [&]() -> const void* {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetBinary");
        const CVqASCab::Entry* e = FindTyped(cab, key, kASCabTypeBinary);
        // The size is set to 0 for a missing entry, so the caller need not set it beforehand.
        if (size)
            *size = e ? e->word : 0;
        return e ? e->block : nullptr;
    });
}

void* VqASCabGetBinaryCopy(ASCab cab, const char* key, ASUns32* size)
{
    return VQ_SERVICE("VqASCabGetBinaryCopy", [&]() -> void* {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetBinaryCopy");
        // Set to 0 first, so that it also holds when nothing is found or the copy raises; the true
        // size is written only once the copy exists.
        if (size)
            *size = 0;
        const CVqASCab::Entry* e = FindTyped(cab, key, kASCabTypeBinary);
        if (!e)
            return nullptr;
        // Empty data still gives a block of one byte, which tells it apart from the null of a
        // missing entry.
        char* copy = VqCabAllocCopy(e->block, e->word, e->word ? 0 : 1);
        if (!copy) {
            VQ_REPORT("Cannot allocate memory for copy of binary data from ASCab.", kVqErrOutOfMemory, 0);
            CVqLibError::RaiseLast();
        }
        if (size)
            *size = e->word;
        return copy;
    });
}

// The entry leaves the cab, and its block goes to the caller to free through the general heap.
void* VqASCabDetachBinary(ASCab cab, const char* key, ASUns32* size)
{
    return VQ_SERVICE("VqASCabDetachBinary", [&]() -> void* {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabDetachBinary");
        auto e = TakeFirst(cab, key, kASCabTypeBinary);
        if (size)
            *size = e ? e->word : 0;
        return e ? e->Release() : nullptr;
    });
}

// Takes over data, a block of the general heap. A null block removes the key, while a block with
// size 0 is stored as empty data.
void VqASCabPutBinary(ASCab cab, const char* key, void* data, ASUns32 size)
{
    VQ_SERVICE("VqASCabPutBinary", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPutBinary");
        PutBlock(cab, PutKey(cab, key, "VqASCabPutBinary"), kASCabTypeBinary, data, size);
    });
}

void VqASCabPutNull(ASCab cab, const char* key)
{
    VQ_SERVICE("VqASCabPutNull", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPutNull");
        PutValue(cab, PutKey(cab, key, "VqASCabPutNull"), kASCabTypeNull, 0);
    });
}

void VqASCabMakeEmpty(ASCab cab)
{
    VQ_SERVICE("VqASCabMakeEmpty", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabMakeEmpty");
        cab->MakeEmpty();
    });
}

void VqASCabPruneEmptyCabs(ASCab cab, ASBool recurse)
{
    VQ_SERVICE("VqASCabPruneEmptyCabs", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabPruneEmptyCabs");
        cab->PruneEmptyCabs(recurse != 0);
    });
}

// Adds deep copies of the source's entries to the destination. Keys present in both get the
// source's value, and the destination's other entries stay. A failure part of the way leaves the
// entries copied so far.
void VqASCabCopy(ASCab source, ASCab destination)
{
    VQ_SERVICE("VqASCabCopy", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(source) && CVqASCab::IsLive(destination) && source != destination,
                       "VqASCabCopy");
        for (std::size_t i = 0; i < source->Count(); ++i) {
            auto copy = CVqASCab::CopyEntry(source->At(i));
            if (copy->type == kASCabTypeCab)
                destination->Adopt(copy->Cab());
            destination->Put(std::move(copy));
        }
    });
}

// The copy has no tie to the owner of the original: the caller owns it and must destroy it or put
// it into a cab.
ASCab VqASCabDup(ASCab cab)
{
    return VQ_SERVICE("VqASCabDup", [&]() -> ASCab {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabDup");
        return cab->Dup();
    });
}

ASBool VqASCabValueEqual(ASCab a, const char* keyA, ASCab b, const char* keyB)
{
    return VQ_SERVICE("VqASCabValueEqual", [&]() -> ASBool {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(a) && CVqASCab::IsLive(b), "VqASCabValueEqual");
        const CVqASCab::Entry* x = keyA ? a->Find(keyA) : nullptr;
        const CVqASCab::Entry* y = keyB ? b->Find(keyB) : nullptr;
        // Two missing values count as equal; one missing and one present do not.
        if (!x || !y)
            return !x && !y;
        return CVqASCab::EntryValueEqual(*x, *y);
    });
}

ASBool VqASCabEqual(ASCab a, ASCab b)
{
    return VQ_SERVICE("VqASCabEqual", [&]() -> ASBool {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(a) && CVqASCab::IsLive(b), "VqASCabEqual");
        return CVqASCab::Equal(*a, *b);
    });
}

// The modes are those of CVqASCab::Merge. The source is only read, and must be another cab because
// Merge walks its list while it changes the destination's.
void VqASCabMerge(ASCab destination, ASCab source, ASInt16 mode)
{
    VQ_SERVICE("VqASCabMerge", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(source) && CVqASCab::IsLive(destination) && source != destination,
                       "VqASCabMerge");
        destination->Merge(*source, mode);
    });
}

void VqASCabGetPathName(ASCab cab, const char* key, VqASFileSys* fileSys, VqASPathName* path)
{
    VQ_SERVICE("VqASCabGetPathName", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabGetPathName");
        (void)key;
        // A path kept as a cab {DI, FS} is recognised but not rebuilt: no
        // caller stores paths this way.
        if (fileSys)
            *fileSys = nullptr;
        if (path)
            *path = nullptr;
    });
}

void VqASCabDetachPathName(ASCab cab, const char* key, VqASFileSys* fileSys, VqASPathName* path)
{
    VQ_SERVICE("VqASCabDetachPathName", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab), "VqASCabDetachPathName");
        if (fileSys)
            *fileSys = nullptr;
        if (path)
            *path = nullptr;
        if (FindTyped(cab, key, kASCabTypeCab))
            cab->RemoveLast(key);
    });
}

// Changes the key of the first entry that has the old one; its value and its place in the list
// stay. An entry already under the new key is not removed, so the key may then occur twice. An
// unknown old key changes nothing.
void VqASCabRename(ASCab cab, const char* oldKey, const char* newKey)
{
    VQ_SERVICE("VqASCabRename", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab) && newKey, "VqASCabRename");
        if (CVqASCab::Entry* e = oldKey ? cab->Find(oldKey) : nullptr)
            e->key = newKey;
    });
}

void VqASCabWriteToStm(ASCab cab, VqASStm stm)
{
    VQ_SERVICE("VqASCabWriteToStm", [&]() {
        VQ_CAB_REQUIRE(CVqASCab::IsLive(cab) && stm, "VqASCabWriteToStm");
        // The whole text is built first, so a failure while building it leaves the stream
        // untouched.
        std::string text;
        cab->Write(text, 0);
        stm->Write(text.data(), static_cast<ASInt64>(text.size()));
    });
}

// Gathers the stream in memory and parses it as one cab, which the caller then owns. Null means
// that the data does not begin like one.
ASCab VqASCabReadFromStm(VqASStm stm)
{
    return VQ_SERVICE("VqASCabReadFromStm", [&]() -> ASCab {
        VQ_CAB_REQUIRE(stm, "VqASCabReadFromStm");
        constexpr ASInt64 kStep = 1024;
        std::string data;
        stm->Seek(0, true);
        // Grows the buffer by 1,024 bytes, reads into the new part and cuts it back to what
        // arrived. With full reads, 2,500 bytes come as 1,024, 1,024 and 452, and the next read
        // gives 0 and ends the loop.
        while (true) {
            const std::size_t old = data.size();
            data.resize(old + kStep);
            ASInt64 count = kStep;
            const ASInt64 r = stm->Read(data.data() + old, &count);
            // A count outside 1 to 1,024 is taken as 0 and ends the loop, so the buffer is not cut
            // to a size that was not filled.
            const ASInt64 got = count > 0 && count <= kStep ? count : 0;
            data.resize(old + static_cast<std::size_t>(got));
            if (r < 0 || got == 0)
                break;
        }
        // The shortest cab is the four bytes "<<>>".
        if (data.size() < 4 || data.compare(0, 2, "<<") != 0)
            return nullptr;
        CVqASCab* cab = CVqASCab::New();
        cab->Read(data.data(), data.size());
        return cab;
    });
}

namespace {

void ReportFileFailure(const char* description)
{
    // Read before anything else, since later calls may change the last system error.
    const ASUns32 err = vq::sys::GetLastError();
    CVqLibError::Report(description, VqErrSystem(err),
                        static_cast<ASInt32>(err), __FILE__, __LINE__);
}

// Writes `text` beside `target` and renames it over the target, so a failure
// leaves the old file as it was; the temporary file goes on every failure.
bool ReplaceFileContents(const std::string& target, const std::string& text)
{
    std::string full;
    if (!vq::sys::FullPath(target, full)) {
        ReportFileFailure("Cannot write ASCab to file, due cannot make full path.");
        return false;
    }
    // The path "/data/app/set.cab" splits into the folder "/data/app/" and the name "set.cab". The
    // temporary file goes into the same folder because a rename cannot move a file across file
    // systems.
    const std::size_t slash = full.rfind('/');
    const std::string folder = full.substr(0, slash + 1);
    const std::string name = full.substr(slash + 1);
    std::string temp;
    if (!vq::sys::CreateUniqueTempFile(folder, "." + name + ".", temp)) {
        ReportFileFailure("Cannot write ASCab to file, due cannot create temporary file.");
        return false;
    }
    vq::sys::File file;
    std::size_t written = 0;
    const char* failure = nullptr;
    // The steps run in order up to the first that fails, which picks the message. The data is
    // flushed and the file closed before the rename, so an error that shows only then still leaves
    // the old file in place.
    if (!file.Open(temp, vq::sys::File::kWrite))
        failure = "Cannot write ASCab to file, due cannot open temporary file.";
    else if (!file.Write(text.data(), text.size(), written) || !file.Flush())
        failure = "Cannot write ASCab to file, due cannot write temporary file.";
    else if (!file.Close())
        failure = "Cannot write ASCab to file, due cannot close temporary file.";
    else if (!vq::sys::ReplaceFile(temp, full))
        failure = "Cannot write ASCab to file, due cannot replace the file.";
    if (!failure)
        return true;
    ReportFileFailure(failure);
    // Kept over the clean-up, whose own calls may set another error, and put back so that the
    // caller finds the one behind the failure.
    const ASUns32 err = vq::sys::GetLastError();
    file.Close();
    vq::sys::DeleteFile(temp);
    vq::sys::SetLastError(err);
    return false;
}

}  // namespace

void VqASCabReadFromFile(ASCab cab, const char* path)
{
    try {
        if (!CVqASCab::IsLive(cab))
            return;
        // The old entries go before the file is opened, so a missing or unreadable file leaves an
        // empty cab and not the former settings.
        cab->MakeEmpty();
        if (!path)
            return;
        vq::sys::File file;
        std::int64_t size = 0;
        // An empty file, or one whose size does not fit in 32 bits, is treated like one that
        // cannot be opened.
        if (!file.Open(path, vq::sys::File::kRead) || !file.Size(size) || size <= 0 || size > 0xFFFFFFFFll)
            return;
        std::string data(static_cast<std::size_t>(size), '\0');
        std::size_t got = 0;
        if (!file.Read(data.data(), data.size(), got) || got == 0)
            return;
        // Only the bytes that arrived are parsed. Of a damaged file, the entries in front of the
        // damage are kept.
        cab->Read(data.data(), got);
    } catch (...) {
        // Reading settings never fails the caller: what could not be read
        // is simply not in the cab.
    }
}

// Returns nothing and raises nothing: bad parameters and failures are put on record as errors. The
// text is complete in memory before the file system is touched.
void VqASCabWriteToFile(ASCab cab, const char* path)
{
    try {
        if (!CVqASCab::IsLive(cab) || !path) {
            VQ_REPORT("Bad input param in function VqASCabWriteToFile.", kVqErrBadParameter, 0);
            return;
        }
        std::string text;
        cab->Write(text, 0);
        ReplaceFileContents(path, text);
    } catch (...) {
        VQ_REPORT("Cannot write ASCab to file, due the preview error.", kVqErrOutOfMemory, 0);
    }
}
