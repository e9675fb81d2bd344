#pragma once
// The interactive form of a PD document: the AcroForm dictionary, the tree of
// field dictionaries below its Fields array, field values, flags and
// options, resets, widget appearance readers, and form data as FDF or as
// URL-encoded text. The module keeps no state: everything is read from and
// written to Cos objects. Fields are found by their own partial name (T).

#include <string>
#include <type_traits>
#include <unordered_set>

#include "core/cos/CVqCosObj.h"
#include "core/hft/VqTypes.h"

// The record behind a PDField handle: one field dictionary. Trivial, so that
// a record allocated with VqASMemAlloc (zero-filled: the null object) is a
// valid one and VqASMemFree releases it.
class CVqPDField {
public:
    CosObj GetCosObj() const { return cosObj_; }
    void SetCosObj(CosObj obj) { cosObj_ = obj; }

private:
    CosObj cosObj_;
};
static_assert(std::is_trivially_copyable_v<CVqPDField>);

// Field trees from files may loop (a kid naming an ancestor) or be deep
// chains; every walk remembers what it visited and stops at this depth.
inline constexpr int kPDFieldMaxTreeDepth = 128;

// The dictionaries a walk has met, by the element they resolve to: a tree
// that names an ancestor again, or one node twice, is walked once.
class VisitedNodes {
public:
    bool Enter(CosObj obj)
    {
        CosObj direct;
        if (!CosObjResolve(obj, &direct))
            return false;
        return seen_.insert(direct.id).second;
    }

private:
    std::unordered_set<ASUns32> seen_;
};

// Field flag bit of password text fields, blanked by the exports on request.
inline constexpr ASInt32 kPDFieldFlagPassword = 0x2000;

// The Fields array of the document's AcroForm, or the null object after a
// report (no form, or not a dictionary and an array).
CosObj VqPDDocGetFieldsArray(PDDoc doc);

// The catalog's AcroForm dictionary, made (direct, empty) when missing; the
// null object for an unregistered document (reported).
CosObj VqPDDocGetOrCreateAcroForm(PDDoc doc);

// Stores `newFields` (an indirect array) as Fields of `acroForm`, with the
// elements of the old Fields inserted ahead of its own. False (reported) for
// arguments of the wrong kind.
ASBool VqPDDocMergeFieldsArray(CosObj acroForm, CosObj newFields);

// Widget readers: a missing MK, BC, BG or BS leaves the records as they are.
void VqPDFieldGetMKColors(CosObj dict, PDColorValue* border, PDColorValue* background);
// False for a border style name outside S, D, B, I and U.
ASBool VqPDFieldGetBorderStyle(CosObj dict, PDBorderStyle* style);

// The URL-encoded form of bytes: every byte but letters, digits and "-._~"
// becomes %XX, so "&", "=", "%" and spaces inside names and values cannot be
// taken for separators.
std::string VqURLEncodeText(const char* bytes, std::size_t length);

