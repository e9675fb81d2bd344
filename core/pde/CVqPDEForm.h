#pragma once
// A form XObject painted with "Do": its stream, and the content parsed from
// it on demand (or set by a caller, which writes a new stream); and a
// transparency group dictionary as an object of its own.

#include "core/pde/CVqPDEXObject.h"

class CVqPDEXGroup;

class CVqPDEForm : public CVqPDEXObject {
public:
    CVqPDEForm() : CVqPDEXObject(kForm) {}
    ~CVqPDEForm() override;

    // Puts `resources` into a form dictionary that has none; a matrix
    // becomes the element matrix.
    ASBool CreateFromCosObj(CosObj stream, const CosObj* resources, const ASFixedMatrix* matrix);
    // The cached content, parsed from the stream at the first call; null,
    // reported, when it cannot be parsed (the next call tries again).
    CVqPDEContent* GetContent();
    // Keeps the content and writes it as a new stream in the form's
    // document, with a copy of the form's dictionary and new Resources.
    ASBool SetContent(CVqPDEContent* content);
    // A new group of the Group entry, owned by the caller, or null.
    ASBool AcquireXGroup(CVqPDEXGroup** group);
    ASBool HasXGroup(ASBool* has);
    // Removes the Group entry, then puts the group's dictionary when given.
    ASBool SetXGroup(CVqPDEXGroup* group);
    // The BBox under the form Matrix and then the element matrix.
    ASBool GetBBox(ASFixedRect* rect) override;
    CVqPDEElement* PrivateContent() const override;

private:
    // The form dictionary; raises for a form without a stream.
    CosObj Dict() const;

    CVqPDEContent* content_ = nullptr;
};

class CVqPDEXGroup : public CVqPDEXObject {
public:
    CVqPDEXGroup() : CVqPDEXObject(kXGroup) {}
    ~CVqPDEXGroup() override { dict_ = CosObj{}; }

    // A new transparency group dictionary in `doc`; subtype 1 only.
    ASBool Create(CosDoc doc, ASInt32 subtype);
    ASBool CreateFromCosObj(CosObj dict)
    {
        dict_ = dict;
        return true;
    }
    ASBool GetCosObj(CosObj* obj) const override
    {
        *obj = dict_;
        return true;
    }
    // A colour space the caller owns, or null without CS.
    ASBool AcquireColorSpace(PDEColorSpace* space);
    ASBool GetIsolated(ASBool* value);
    ASBool GetKnockout(ASBool* value);
    ASBool SetColorSpace(PDEColorSpace space);
    ASBool SetIsolated(ASBool value);
    ASBool SetKnockout(ASBool value);

private:
    ASBool GetFlag(ASAtom key, const char* message, ASBool* value);
    ASBool SetFlag(ASAtom key, ASBool value, const char* message);

    CosObj dict_{};
};
