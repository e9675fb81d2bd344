#pragma once
// The atom table: interns names of up to 127 bytes as 16-bit identifiers
// (ASAtom), handed out from 1 in each run; 0xFFFF (ASAtomNull) is no atom.
// Names compare byte for byte, so "type" and "Type" are different atoms.
// Each atom is a block of its own heap, so the atoms go when the table is
// destroyed at shutdown.

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/as/CVqMemoryManagement.h"
#include "core/hft/VqTypes.h"

// The atoms the core interns at start-up; VqAtom(VqPredefinedAtom::Type) is
// the identifier it received ("Type" is 1, "ToUnicode" 185).
enum class VqPredefinedAtom : int {
#define VQ_ATOM(identifier, name) identifier,
#include "core/as/VqPredefinedAtoms.def"
#undef VQ_ATOM
};
inline constexpr int kVqPredefinedAtomCount = 185;

class CVqAtomManagement {
public:
    // Longest name that can be interned, in bytes without the terminating zero.
    static constexpr std::size_t kMaxNameLength = 127;
    // The last identifier that can be handed out; 0xFFFF is never an atom.
    static constexpr ASAtom kLastAtom = 0xFFFE;

    CVqAtomManagement() = default;
    // Destroys the heap if it still exists.
    ~CVqAtomManagement();
    CVqAtomManagement(const CVqAtomManagement&) = delete;
    CVqAtomManagement& operator=(const CVqAtomManagement&) = delete;

    // The process-wide table behind the atom services.
    static CVqAtomManagement& Instance();

    // Creates the heap; identifiers start again at 1. False when it exists.
    ASBool Create();
    // Interns the predefined atoms in their fixed order.
    void InternPredefined();
    // Frees every atom; no atom can be made until the next Create.
    ASBool Destroy();
    ASBool IsCreated() const { return heap_.IsCreated(); }

    // The atom of `name`, interning it when new; ASAtomNull when the name is
    // null or too long, no identifier is left, or there is no table.
    ASAtom FromString(const char* name);
    // True and the atom when `name` is interned; false, `atom` untouched,
    // when not. Never interns.
    ASBool ExistsForString(const char* name, ASAtom* atom);
    // The atom's name, or the empty text when no atom has that identifier.
    // The text lives in the table's buffer and is overwritten by the next call.
    const char* GetString(ASAtom atom);
    // The atom's name where the table keeps it, valid while the table lives;
    // empty when no atom has that identifier.
    std::string_view Name(ASAtom atom) const;

    // The identifier a predefined atom received at start-up; ASAtomNull
    // when the table has not interned it.
    ASAtom Predefined(VqPredefinedAtom which) const;

private:
    // One atom as stored on the heap: its identifier, then its name.
    struct Block {
        ASAtom id;
        char name[kMaxNameLength + 1];
    };
    static_assert(sizeof(Block) == 130);

    // Reports the missing heap; lookups find nothing without one.
    bool RequireHeap();
    const Block* Find(std::string_view name) const;
    void ForgetAll();

    CVqMemoryManagement heap_;
    ASAtom next_ = ASAtomNull;
    // Indexes over the blocks (the names point into them), so a lookup does
    // not walk every atom.
    std::unordered_map<std::string_view, const Block*> byName_;
    std::vector<const Block*> byId_;
    ASAtom predefined_[kVqPredefinedAtomCount] = {};
    bool predefinedInterned_ = false;
    char nameBuffer_[kMaxNameLength + 1] = {};
};

// The identifier of a predefined atom in the process-wide table.
ASAtom VqAtom(VqPredefinedAtom which);
