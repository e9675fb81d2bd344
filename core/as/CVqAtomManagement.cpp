/*
 * Maps names to small numbers and back, with one heap block per atom indexed by a hash map and a
 * vector. FromString is where atoms are added, and it keeps both indexes and next_ in step. Create
 * must run before InternPredefined, and Predefined answers ASAtomNull until that has finished. The
 * indexes are emptied when the heap goes, because they point into its blocks.
 */
#include "core/as/CVqAtomManagement.h"

#include <cstring>
#include <iterator>
#include <new>

#include "core/as/CVqLibError.h"
#include "core/hft/VqServices.h"

namespace {

constexpr const char* kPredefinedNames[] = {
#define VQ_ATOM(identifier, name) name,
#include "core/as/VqPredefinedAtoms.def"
#undef VQ_ATOM
};
// The names and the enum come from one list, but the count is written by hand; changing the list
// without it stops the build here.
static_assert(std::size(kPredefinedNames) == kVqPredefinedAtomCount);

// Length of a name, looking no further than one byte past the longest
// acceptable one; kMaxNameLength + 1 means too long.
std::size_t BoundedLength(const char* name)
{
    std::size_t length = 0;
    while (length <= CVqAtomManagement::kMaxNameLength && name[length] != '\0')
        ++length;
    return length;
}

}  // namespace

CVqAtomManagement::~CVqAtomManagement()
{
    if (heap_.IsCreated())
        Destroy();
}

CVqAtomManagement& CVqAtomManagement::Instance()
{
    static CVqAtomManagement table;
    return table;
}

ASBool CVqAtomManagement::Create()
{
    if (!heap_.CreateHeap())
        return false;
    ForgetAll();
    // Has to restart together with the emptied byId_, so that atom 1 lands at index 0.
    next_ = 1;
    return true;
}

void CVqAtomManagement::InternPredefined()
{
    // The numbers follow list order only if nothing was interned earlier. A name that cannot be
    // interned leaves ASAtomNull in its entry, which Predefined passes on.
    for (int i = 0; i < kVqPredefinedAtomCount; ++i)
        predefined_[i] = FromString(kPredefinedNames[i]);
    predefinedInterned_ = true;
}

ASBool CVqAtomManagement::Destroy()
{
    // The heap goes first, so if that fails the indexes still describe the atoms.
    if (!heap_.DestroyHeap())
        return false;
    ForgetAll();
    next_ = ASAtomNull;
    return true;
}

void CVqAtomManagement::ForgetAll()
{
    byName_.clear();
    byId_.clear();
    predefinedInterned_ = false;
}

bool CVqAtomManagement::RequireHeap()
{
    if (heap_.IsCreated())
        return true;
    VQ_REPORT("Heap was not previously created.", kVqErrInternalError, 0);
    return false;
}

const CVqAtomManagement::Block* CVqAtomManagement::Find(std::string_view name) const
{
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

ASAtom CVqAtomManagement::FromString(const char* name)
{
    if (!name || !RequireHeap())
        return ASAtomNull;
    const std::size_t length = BoundedLength(name);
    if (length > kMaxNameLength)
        return ASAtomNull;
    const std::string_view key(name, length);
    if (const Block* found = Find(key))
        return found->id;
    // Tested after the lookup, so a full table still finds its existing names. next_ reaches this
    // value once 0xFFFE has been handed out.
    if (next_ == ASAtomNull)
        return ASAtomNull;

    auto* block = static_cast<Block*>(heap_.Alloc(sizeof(Block)));
    if (!block)
        return ASAtomNull;
    std::memcpy(block->name, name, length);
    // GetString and Name both depend on this zero to find the end of the name.
    block->name[length] = '\0';
    block->id = next_;
    try {
        byId_.push_back(block);
        try {
            // The key must view the block's own copy, because the caller's string may be gone
            // after this call.
            byName_.emplace(std::string_view(block->name, length), block);
        } catch (...) {
            // Takes back the vector entry when the map insertion fails; otherwise later atoms
            // would sit one place beyond their number.
            byId_.pop_back();
            throw;
        }
    } catch (const std::bad_alloc&) {
        heap_.Free(block);
        VQ_REPORT("Cannot allocate memory on heap.", kVqErrOutOfMemory, 0);
        return ASAtomNull;
    }
    // Advanced only when both indexes hold the block, so a failed attempt uses up no identifier.
    ++next_;
    return block->id;
}

ASBool CVqAtomManagement::ExistsForString(const char* name, ASAtom* atom)
{
    if (!name || !RequireHeap())
        return false;
    const std::size_t length = BoundedLength(name);
    if (length > kMaxNameLength)
        return false;
    const Block* found = Find(std::string_view(name, length));
    if (!found)
        return false;
    if (atom)
        *atom = found->id;
    return true;
}

const char* CVqAtomManagement::GetString(ASAtom atom)
{
    // Cleared first, so that each early return hands out the empty text and not the previous name.
    nameBuffer_[0] = '\0';
    if (!RequireHeap())
        return nameBuffer_;
    // Identifiers are handed out in order from 1, so atom n is byId_[n - 1].
    if (atom == 0 || atom > byId_.size())
        return nameBuffer_;
    const Block* block = byId_[atom - 1];
    // Copies the whole 128-byte field whatever the name's length; the terminator travels with it.
    std::memcpy(nameBuffer_, block->name, sizeof(nameBuffer_));
    return nameBuffer_;
}

std::string_view CVqAtomManagement::Name(ASAtom atom) const
{
    // Unlike GetString, this records nothing when the heap is missing and leaves nameBuffer_
    // alone.
    if (!heap_.IsCreated() || atom == 0 || atom > byId_.size())
        return {};
    return byId_[atom - 1]->name;
}

ASAtom CVqAtomManagement::Predefined(VqPredefinedAtom which) const
{
    const int index = static_cast<int>(which);
    // The flag hides numbers left in predefined_ by an earlier run, since ForgetAll resets the
    // flag and not the array.
    if (!predefinedInterned_ || index < 0 || index >= kVqPredefinedAtomCount)
        return ASAtomNull;
    return predefined_[index];
}

ASAtom VqAtom(VqPredefinedAtom which) { return CVqAtomManagement::Instance().Predefined(which); }

// Table services.

ASAtom VqASAtomFromString(const char* name)
{
    if (!name)
        VQ_BAD_PARAM("VqASAtomFromString");
    return CVqAtomManagement::Instance().FromString(name);
}

ASBool VqASAtomExistsForString(const char* name, ASAtom* atom)
{
    // Stricter than the method behind it, which accepts a null atom pointer.
    if (!name || !atom)
        VQ_BAD_PARAM("VqASAtomExistsForString");
    return CVqAtomManagement::Instance().ExistsForString(name, atom);
}

const char* VqASAtomGetString(ASAtom atom) { return CVqAtomManagement::Instance().GetString(atom); }
