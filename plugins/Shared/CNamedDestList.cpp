#include "plugins/Shared/CNamedDestList.h"

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"

using namespace vq::hft;

CNamedDestList::CNamedDestList(PDDoc doc) : mDoc(doc)
{
    try {
        if (doc)
            mTree = VqPDDocGetNameTree(doc, VqASAtomFromString("Dests"));
    } catch (const CVqException&) {
        mTree = CosObj{};
    }
}

bool CNamedDestList::Load()
{
    mNames.clear();
    try {
        if (!mDoc || !VqPDNameTreeIsValid(mTree))
            return false;
        VqPDNameTreeEnum(
            mTree,
            [](CosObj key, CosObj, void* data) -> ASBool {
                auto& names = *static_cast<std::vector<std::string>*>(data);
                ASInt32 length = 0;
                const char* bytes = VqCosObjGetType(key) == CosString ? VqCosStringValue(key, &length) : nullptr;
                names.emplace_back(bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length))
                                                       : std::string());
                return 1;
            },
            &mNames);
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

std::string CNamedDestList::GetName(int index) const
{
    return index >= 0 && index < GetCount() ? mNames[static_cast<std::size_t>(index)] : std::string();
}
