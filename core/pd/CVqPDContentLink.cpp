#include "core/pd/CVqPDContentLink.h"

#include "core/as/CVqLibError.h"

namespace {

bool Refuse()
{
    VQ_REPORT("The page content layer is not available.", kVqErrInternalError, 0);
    return false;
}

}  // namespace

CVqPDContentLink& CVqPDContentLink::StandIn()
{
    static CVqPDContentLink standIn;
    return standIn;
}

void CVqPDContentLink::Plug(CVqPDContentLink* link) { plugged_ = link; }

// A null object succeeds without a report, so ReplaceRef and other callers may pass null freely.
bool CVqPDContentLink::Acquire(PDEObject object) { return !object || Refuse(); }

void CVqPDContentLink::Release(PDEObject) {}

ASInt32 CVqPDContentLink::RefCount(PDEObject) { return 0; }

PDEContent CVqPDContentLink::CreateContent(const CosObj*, const CosObj*)
{
    Refuse();
    VqRaise(kVqErrInternalError);
}

bool CVqPDContentLink::WriteContent(PDEContent, CosDoc, std::vector<char>*, CosObj*) { return Refuse(); }

PDEFont CVqPDContentLink::CreateFont(const CosObj*)
{
    Refuse();
    VqRaise(kVqErrInternalError);
}

ASBool CVqPDContentLink::GetFontDict(PDEFont, CosObj*) { return Refuse(); }

ASBool CVqPDContentLink::GetFontBBox(PDEFont, ASFixedRect*) { return Refuse(); }

ASBool CVqPDContentLink::GetWidthTable(PDEFont, const ASInt16**) { return Refuse(); }

// Refuse() returns false, so the answer is -1; the conditional only joins report and result in one
// expression.
ASInt32 CVqPDContentLink::GetSpaceWidth(PDEFont) { return Refuse() ? 0 : -1; }

ASInt32 CVqPDContentLink::GetCodeLength(PDEFont, const ASUns8*, ASInt32) { return Refuse() ? 0 : -1; }

ASInt32 CVqPDContentLink::TranslateToUnicode(PDEFont, const ASUns8*, ASInt32, ASUns16*, ASInt32)
{
    return Refuse() ? 0 : -1;
}

ASInt32 CVqPDContentLink::SumWidths(PDEFont, const ASUns8*, ASInt32, ASInt32*) { return Refuse() ? 0 : -1; }
