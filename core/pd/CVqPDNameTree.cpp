// Name trees: byte-string keys mapped to Cos values, kept in the Names arrays
// of leaf dictionaries under Kids. The operations keep no state: every call
// reads and changes the tree's Cos objects directly. Failures inside a walk
// are reported and end the operation with its failure value; nothing here
// raises except what the Cos layer raises outside the guarded steps.

#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqCoreNotifications.h"
#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/cos/CVqCosObj.h"
#include "core/hft/VqServices.h"

namespace {

// Trees read from files may share or loop their Kids: every node is walked
// at most once per operation, and no deeper than this.
constexpr int kMaxNameTreeDepth = 256;

ASAtom NamesKey() { return VqAtom(VqPredefinedAtom::Names); }
ASAtom KidsKey() { return VqAtom(VqPredefinedAtom::Kids); }
ASAtom LimitsKey() { return VqASAtomFromString("Limits"); }

// Byte-wise order; a key that is a prefix of another comes first, so that
// "ab" sorts before "abc" and stays inside a Limits of [ab abc].
int CompareKeys(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    const int bytes = common ? std::memcmp(a.data(), b.data(), common) : 0;
    if (bytes != 0)
        return bytes;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The bytes of a string object; raises for anything else.
std::string_view NameStringBytes(CosObj str)
{
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(str, &length);
    return std::string_view(bytes ? bytes : "", bytes ? static_cast<std::size_t>(length) : 0);
}

// Whether an element of Names is a string holding exactly `key`.
bool MatchesExactly(CosObj element, std::string_view key)
{
    return VqCosObjGetType(element) == CosString && NameStringBytes(element) == key;
}

// The nodes an operation has entered, by element.
class NameTreeWalk {
public:
    // False (reported with the operation's loop message) for a node seen
    // before or one too deep.
    bool Enter(CosObj node, int depth, const char* loopMessage)
    {
        CosObj direct;
        if (depth <= kMaxNameTreeDepth && CosObjResolve(node, &direct) && seen_.insert(direct.id).second)
            return true;
        VQ_REPORT(loopMessage, kVqErrCosOperationNotPossible, 0);
        return false;
    }

private:
    std::set<ASUns32> seen_;
};

// The validity test of every operation: reports and answers false.
bool NodeIsValid(CosObj node)
{
    if (!CosObjIsValid(node)) {
        VQ_REPORT("This name tree is not valid cos object.", kVqErrCosOperationNotPossible, 0);
        return false;
    }
    CosType type = CosNull;
    try {
        type = VqCosObjGetType(node);
    } catch (const CVqException&) {
        type = CosNull;
    }
    if (type != CosDict) {
        VQ_REPORT("This name tree is not valid cos dict.", kVqErrCosOperationNotPossible, 0);
        return false;
    }
    return true;
}

// Whether `key` lies within the node's Limits, ends included; a node
// without Limits holds every key.
bool InLimits(CosObj node, std::string_view key)
{
    const CosObj limits = VqCosDictGet(node, LimitsKey());
    if (CosObjIsNull(limits))
        return true;
    return CompareKeys(key, NameStringBytes(VqCosArrayGet(limits, 0))) >= 0 &&
           CompareKeys(key, NameStringBytes(VqCosArrayGet(limits, 1))) <= 0;
}

// The steps every walk but insertion takes at a node: the validity test and
// the loop guard, then either `leaf(names, length)` for a leaf's pairs or
// `kid(kid)` for each kid in order (answering true stops the walk), the kids
// only when `key` (if given) lies within the node's Limits. Failures of the
// Cos layer are reported with the operation's messages.
template <class Leaf, class Kid>
void WalkNode(CosObj node, NameTreeWalk& walk, int depth, const char* readFailure, const char* loopFailure,
              const std::string_view* key, Leaf&& leaf, Kid&& kid)
{
    if (!NodeIsValid(node) || !walk.Enter(node, depth, loopFailure))
        return;
    if (VqCosDictKnown(node, NamesKey())) {
        CosObj names;
        ASInt32 length = 0;
        try {
            names = VqCosDictGet(node, NamesKey());
            length = VqCosArrayLength(names);
        } catch (const CVqException& e) {
            VQ_REPORT(readFailure, e.Code(), 0);
            return;
        }
        try {
            leaf(names, length);
        } catch (const CVqException& e) {
            VQ_REPORT(loopFailure, e.Code(), 0);
        }
        return;
    }
    if (!VqCosDictKnown(node, KidsKey()))
        return;
    try {
        if (key && !InLimits(node, *key))
            return;
        const CosObj kids = VqCosDictGet(node, KidsKey());
        const ASInt32 count = VqCosArrayLength(kids);
        for (ASInt32 i = 0; i < count; ++i) {
            if (kid(VqCosArrayGet(kids, i)))
                return;
        }
    } catch (const CVqException& e) {
        VQ_REPORT(loopFailure, e.Code(), 0);
    }
}

bool Lookup(CosObj node, std::string_view key, CosObj* value, NameTreeWalk& walk, int depth)
{
    bool found = false;
    WalkNode(
        node, walk, depth, "Error in VqPDNameTreeGet(): cannot get array or length of array.",
        "Error in VqPDNameTree(): something wrong in searching loop.", &key,
        [&](CosObj names, ASInt32 length) {
            for (ASInt32 i = 0; i < length; i += 2) {
                if (!MatchesExactly(VqCosArrayGet(names, i), key))
                    continue;
                try {
                    VqCosObjGetDoc(node);
                } catch (const CVqException& e) {
                    VQ_REPORT("Error in VqPDNameTreeGet(): can not get cos doc for cos obj.", e.Code(), 0);
                    return;
                }
                *value = VqCosArrayGet(names, i + 1);
                found = true;
                return;
            }
        },
        [&](CosObj kid) { return found = Lookup(kid, key, value, walk, depth + 1); });
    return found;
}

// A direct string of the key's bytes, for Limits.
CosObj KeyCopy(CosDoc doc, std::string_view key)
{
    return VqCosNewString(doc, 0, key.data(), static_cast<ASInt32>(key.size()));
}

// Sets entry `index` of Limits to a copy of the key.
void SetLimit(CosObj limits, ASInt32 index, CosDoc doc, std::string_view key)
{
    VqCosArrayRemoveNth(limits, index);
    VqCosArrayInsert(limits, index, KeyCopy(doc, key));
}

// Widens a node's Limits to take in the key; a node without Limits (a root)
// keeps none.
void WidenLimits(CosObj node, CosDoc doc, std::string_view key)
{
    const CosObj limits = VqCosDictGet(node, LimitsKey());
    if (CosObjIsNull(limits))
        return;
    if (CompareKeys(key, NameStringBytes(VqCosArrayGet(limits, 0))) < 0)
        SetLimit(limits, 0, doc, key);
    if (CompareKeys(key, NameStringBytes(VqCosArrayGet(limits, 1))) > 0)
        SetLimit(limits, 1, doc, key);
}

// Puts a new direct Names [key value] into the node, and Limits [key key]
// when asked.
void NewNames(CosObj node, CosDoc doc, CosObj key, std::string_view bytes, CosObj value, bool withLimits)
{
    CosObj names;
    try {
        names = VqCosNewArray(doc, 0, 2);
        VqCosDictPut(node, NamesKey(), names);
    } catch (const CVqException& e) {
        VQ_REPORT("Error in VqPDNameTreePut(): cannot create new names array", e.Code(), 0);
        return;
    }
    VqCosArrayPut(names, 0, key);
    VqCosArrayPut(names, 1, value);
    if (!withLimits)
        return;
    CosObj limits;
    try {
        limits = VqCosNewArray(doc, 0, 2);
        VqCosDictPut(node, LimitsKey(), limits);
    } catch (const CVqException& e) {
        VQ_REPORT("Error in VqPDNameTreePut(): cannot create limits array", e.Code(), 0);
        return;
    }
    VqCosArrayPut(limits, 0, KeyCopy(doc, bytes));
    VqCosArrayPut(limits, 1, KeyCopy(doc, bytes));
}

// Places the pair in a leaf with a non-empty Names array, in key order after
// the pairs that compare equal, and keeps Limits covering the leaf's keys.
// A leaf below the root without Limits is given them.
void PutInLeaf(CosObj node, CosObj names, ASInt32 length, CosDoc doc, CosObj key, std::string_view bytes,
               CosObj value, bool isRoot)
{
    const CosObj limits = VqCosDictGet(node, LimitsKey());
    const bool hasLimits = !CosObjIsNull(limits);
    const std::string_view low = NameStringBytes(hasLimits ? VqCosArrayGet(limits, 0) : VqCosArrayGet(names, 0));
    const std::string_view high =
        NameStringBytes(hasLimits ? VqCosArrayGet(limits, 1) : VqCosArrayGet(names, length - 2));
    // Before the first key above the new one: the leaf stays sorted even
    // where its Limits were narrower than its keys.
    ASInt32 at = length;
    for (ASInt32 i = 0; i < length; i += 2) {
        if (CompareKeys(NameStringBytes(VqCosArrayGet(names, i)), bytes) > 0) {
            at = i;
            break;
        }
    }
    const bool belowLow = CompareKeys(bytes, low) < 0;
    const bool aboveHigh = CompareKeys(bytes, high) > 0;
    VqCosArrayInsert(names, at, key);
    VqCosArrayInsert(names, at + 1, value);
    if (hasLimits) {
        if (belowLow)
            SetLimit(limits, 0, doc, bytes);
        if (aboveHigh)
            SetLimit(limits, 1, doc, bytes);
    } else if (!isRoot) {
        const CosObj made = VqCosNewArray(doc, 0, 2);
        VqCosDictPut(node, LimitsKey(), made);
        VqCosArrayPut(made, 0, KeyCopy(doc, NameStringBytes(VqCosArrayGet(names, 0))));
        VqCosArrayPut(made, 1, KeyCopy(doc, NameStringBytes(VqCosArrayGet(names, length))));
    }
}

// The upper bound of the keys below a kid as far as it says, for choosing
// the kid that takes a new key; false when it says nothing.
bool KidHigh(CosObj kid, std::string_view* high)
{
    if (VqCosObjGetType(kid) != CosDict)
        return false;
    const CosObj limits = VqCosDictGet(kid, LimitsKey());
    if (VqCosObjGetType(limits) == CosArray && VqCosArrayLength(limits) >= 2) {
        *high = NameStringBytes(VqCosArrayGet(limits, 1));
        return true;
    }
    const CosObj names = VqCosDictGet(kid, NamesKey());
    if (VqCosObjGetType(names) == CosArray && VqCosArrayLength(names) >= 2) {
        *high = NameStringBytes(VqCosArrayGet(names, VqCosArrayLength(names) - 2));
        return true;
    }
    return false;
}

bool Put(CosObj node, CosDoc doc, CosObj key, std::string_view bytes, CosObj value, bool isRoot, NameTreeWalk& walk,
         int depth)
{
    constexpr const char* kLoop = "Error in VqPDNameTreePut(): something wrong in searching loop.";
    if (!isRoot && !NodeIsValid(node))
        return false;
    if (!walk.Enter(node, depth, kLoop))
        return false;
    if (VqCosDictKnown(node, NamesKey())) {
        CosObj names;
        ASInt32 length = 0;
        try {
            names = VqCosDictGet(node, NamesKey());
            length = CosObjIsNull(names) ? 0 : VqCosArrayLength(names);
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDNameTreePut(): cannot get array or length of array.", e.Code(), 0);
            return false;
        }
        if (length == 0) {
            NewNames(node, doc, key, bytes, value, true);
            return true;
        }
        try {
            PutInLeaf(node, names, length, doc, key, bytes, value, isRoot);
        } catch (const CVqException& e) {
            VQ_REPORT(kLoop, e.Code(), 0);
            return false;
        }
        return true;
    }
    if (!VqCosDictKnown(node, KidsKey())) {
        NewNames(node, doc, key, bytes, value, !isRoot);
        return true;
    }
    try {
        // The first kid whose keys reach up to the new one takes it, else
        // the last: the leaves stay in order among themselves.
        const CosObj kids = VqCosDictGet(node, KidsKey());
        const ASInt32 count = VqCosArrayLength(kids);
        if (count == 0) {
            NewNames(node, doc, key, bytes, value, !isRoot);
            return true;
        }
        ASInt32 chosen = count - 1;
        for (ASInt32 i = 0; i < count; ++i) {
            std::string_view high;
            if (KidHigh(VqCosArrayGet(kids, i), &high) && CompareKeys(bytes, high) <= 0) {
                chosen = i;
                break;
            }
        }
        if (!Put(VqCosArrayGet(kids, chosen), doc, key, bytes, value, false, walk, depth + 1))
            return false;
        WidenLimits(node, doc, bytes);
    } catch (const CVqException& e) {
        VQ_REPORT(kLoop, e.Code(), 0);
        return false;
    }
    return true;
}

void Remove(CosObj node, std::string_view key, NameTreeWalk& walk, int depth)
{
    WalkNode(
        node, walk, depth, "Error in VqPDNameRemove(): cannot get array or length of array.",
        "Error in VqPDNameTreeRemove(): something wrong in searching loop.", &key,
        [&](CosObj names, ASInt32 length) {
            for (ASInt32 i = 0; i < length; i += 2) {
                if (MatchesExactly(VqCosArrayGet(names, i), key)) {
                    VqCosArrayRemoveNth(names, i);
                    VqCosArrayRemoveNth(names, i);
                    return;
                }
            }
        },
        // Every kid in range, even after one of them held the key.
        [&](CosObj kid) {
            Remove(kid, key, walk, depth + 1);
            return false;
        });
}

void Enumerate(CosObj node, VqPDNameTreeEnumProc proc, void* clientData, NameTreeWalk& walk, int depth)
{
    WalkNode(
        node, walk, depth, "Error in VqPDNameEnum(): cannot get array or length of array.",
        "Error in VqPDNameTreeEnum(): something wrong in searching loop.", nullptr,
        [&](CosObj names, ASInt32 length) {
            for (ASInt32 i = 0; i < length; i += 2)
                proc(VqCosArrayGet(names, i), VqCosArrayGet(names, i + 1), clientData);
        },
        [&](CosObj kid) {
            Enumerate(kid, proc, clientData, walk, depth + 1);
            return false;
        });
}

}  // namespace

// Table services.

ASBool VqPDNameTreeIsValid(CosObj tree)
{
    return VQ_SERVICE("VqPDNameTreeIsValid", [&]() -> ASBool { return NodeIsValid(tree); });
}

void VqPDNameTreePut(CosObj tree, CosObj key, CosObj value)
{
    VQ_SERVICE("VqPDNameTreePut", [&]() {
        // Kept apart from the key object: new strings may move its bytes.
        const std::string bytes(NameStringBytes(key));
        if (!NodeIsValid(tree))
            return;
        CosDoc doc = nullptr;
        try {
            doc = VqCosObjGetDoc(tree);
        } catch (const CVqException& e) {
            VQ_REPORT("Error in VqPDNameTreePut(): can not retrieve cos doc from cos obj", e.Code(), 0);
            return;
        }
        const CosObj stored = VqCosObjIsIndirect(value)   ? value
                              : VqCosObjGetDoc(value) == doc ? CosObjCopyKeepingReferences(value, doc)
                                                             : VqCosObjCopy(value, doc, 0);
        NameTreeWalk walk;
        Put(tree, doc, key, bytes, stored, true, walk, 0);
    });
}

ASBool VqPDNameTreeGet(CosObj tree, const char* key, ASInt32 keyLen, CosObj* value)
{
    return VQ_SERVICE("VqPDNameTreeGet", [&]() -> ASBool {
        if (!NodeIsValid(tree) || !key || keyLen <= 0)
            return 0;
        CosObj found;
        NameTreeWalk walk;
        if (!Lookup(tree, std::string_view(key, static_cast<std::size_t>(keyLen)), &found, walk, 0))
            return 0;
        if (value)
            *value = found;
        return 1;
    });
}

void VqPDNameTreeRemove(CosObj tree, const char* key, ASInt32 keyLen)
{
    VQ_SERVICE("VqPDNameTreeRemove", [&]() {
        if (!key || keyLen <= 0)
            return;
        NameTreeWalk walk;
        Remove(tree, std::string_view(key, static_cast<std::size_t>(keyLen)), walk, 0);
    });
}

void VqPDNameTreeEnum(CosObj tree, VqPDNameTreeEnumProc proc, void* clientData)
{
    VQ_SERVICE("VqPDNameTreeEnum", [&]() {
        if (!proc)
            VQ_BAD_PARAM("VqPDNameTreeEnum");
        NameTreeWalk walk;
        Enumerate(tree, proc, clientData, walk, 0);
    });
}

void VqPDNameTreeNotifyNameRemoved(CosObj tree, CosObj key)
{
    VQ_SERVICE("VqPDNameTreeNotifyNameRemoved", [&]() { CVqCoreNotifications::Instance().Raise(54, tree, key); });
}
