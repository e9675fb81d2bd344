#pragma once
// Operations on Cos objects of any type, used by the typed operations of the
// object layer. The forms named Cos* record their failure and return false;
// the Vq* forms raise (after a report) and are for callers in the core that
// want the table services' behaviour.

#include <utility>
#include <vector>

#include "core/cos/CVqCosManagement.h"
#include "core/hft/VqTypes.h"

// Records a service's bad-input message (its own text) with `code` and raises it.
[[noreturn]] void CosRaiseBadInput(const char* message, ASErrorCode code, const char* sourceFile, ASInt32 line);
#define VQ_COS_BAD_INPUT(message, code) CosRaiseBadInput((message), (code), __FILE__, __LINE__)

// The null object {0, none}. A handle {0, document} is not null: it names no
// element and fails every look-up.
inline bool CosObjIsNull(CosObj obj) { return obj.id == 0 && obj.doc == nullptr; }

// The element of a handle: its document must be one the registry holds and
// the element a live one. Null with reports otherwise. The element stays at
// its address until the store is destroyed.
CosElement* CosObjGetElement(CosObj obj);
// The store of a registered document that is open, or null (nothing reported).
CVqCosManagement* CosDocStore(CosDoc doc);

// The element's own type (references are not resolved); {0, none} gives 0.
ASBool CosObjGetOwnType(CosObj obj, CosType* type);
// Equality by own type: scalars by value, references by number and
// generation, strings, containers and streams by element.
ASBool CosObjEqual(CosObj a, CosObj b, ASBool* equal);
ASBool CosObjGetChangeState(CosObj obj, ASUns16* changed);
ASBool CosObjSetChangeState(CosObj obj, ASUns16 changed);
// The container of an object, or the null object (also for an anchor).
ASBool CosObjGetOwner(CosObj obj, CosObj* owner);
// Sets or (with the null object) resets the container. Refuses an object
// that already has one, and a container that is the object itself or lies
// inside it: an owner chain must never close into a cycle.
ASBool CosObjSetOwner(CosObj obj, CosObj owner);
// Marks the object changed, and every container up to its anchor.
ASBool CosObjMarkChanged(CosObj obj);

// 1 for the null object or a live element; never raises.
ASBool CosObjIsValid(CosObj obj);
// The changed flag (0 for the null object); raises on failure.
ASUns16 CosObjIsChanged(CosObj obj);
// Sets the changed flag without change marking; raises on failure.
void CosObjSetChanged(CosObj obj, ASUns16 changed);
// The element a typed operation works on: the object's own, or for a
// reference the element of the object it stands for (which `target` then
// names). A type outside `acceptMask` (bit 1 << type) records typeMessage
// with typeCode; a failed resolution records resolveMessage. Null on failure.
CosElement* CosObjTypedElement(CosObj obj, ASUns32 acceptMask, const char* resolveMessage, const char* typeMessage,
                               ASErrorCode typeCode, CosObj* target);
inline constexpr ASUns32 CosTypeBit(CosType type) { return 1u << type; }

// A new live element of `type` in a registered, open document; raises.
CosObj CosNewDirect(CosDoc doc, CosType type);
// Makes `direct` (just made) indirect when `indirect` is exactly 1: a new
// object number, the anchor reference (owner -1) and the table entry; the
// result is the anchor, or `direct` itself. Raises on failure.
CosObj CosFinishNew(CosDoc doc, ASBool indirect, CosObj direct);

// The element index; raises for a handle without a document.
ASUns32 VqCosObjGetManagerID(CosObj obj);

// Follows a reference (and a reference that a reference names, up to
// kCosMaxReferenceChain steps) to the object it stands for; any other object
// is its own result. An entry not in use gives the null object.
ASBool CosObjResolve(CosObj obj, CosObj* direct);
inline constexpr int kCosMaxReferenceChain = 32;

// The deep copy behind VqCosObjCopy. Only followReferences == 1 copies the
// references inside arrays and dictionaries.
ASBool CosObjCopyInto(CosObj source, CosDoc destination, ASBool followReferences, CosCopyMap& map,
                      CosObj* copy);

// The entries of a dictionary (or of the one a reference names), in order,
// taken first so that a walk over them may change the dictionary. Raises.
std::vector<std::pair<ASAtom, CosObj>> CosDictEntries(CosObj dict);

// A copy of a direct value in its own document that keeps the references
// inside it, naming the same objects: a page's Resources copied from a
// parent node still share its fonts, and a destination [page /Fit] still
// names the page (a plain copy drops references unless it copies what they
// name too). An indirect value is returned as it is. Containers nested
// deeper than kCosMaxKeptReferenceDepth are copied plainly. Raises.
CosObj CosObjCopyKeepingReferences(CosObj value, CosDoc doc);
inline constexpr int kCosMaxKeptReferenceDepth = 256;
