#pragma once
// Operations on Cos objects of any type, used by the typed operations of the
// object layer. The forms named Cos* record their failure and return false;
// the Vq* forms raise (after a report) and are for callers in the core that
// want the table services' behaviour.

#include <unordered_map>

#include "core/cos/CVqCosManagement.h"
#include "core/hft/VqTypes.h"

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
// The element index; raises for a handle without a document.
ASUns32 VqCosObjGetManagerID(CosObj obj);

// Follows a reference (and a reference that a reference names, up to
// kCosMaxReferenceChain steps) to the object it stands for; any other object
// is its own result. An entry not in use gives the null object.
ASBool CosObjResolve(CosObj obj, CosObj* direct);
inline constexpr int kCosMaxReferenceChain = 32;

// Old (number, generation) to new number of the objects a deep copy has
// numbered in its destination.
using CosCopyMap = std::unordered_map<ASUns64, ASUns32>;
// The deep copy behind VqCosObjCopy. Only followReferences == 1 copies the
// references inside arrays and dictionaries.
ASBool CosObjCopyInto(CosObj source, CosDoc destination, ASBool followReferences, CosCopyMap& map,
                      CosObj* copy);
