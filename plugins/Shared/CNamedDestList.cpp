/*
 * Gathers a document's destination names into two parallel vectors, one with the names and one
 * telling which of them came from the name tree. The constructor only finds the tree; Load fills
 * the vectors, and the getters and MarkUsed work on what it left. RemoveName changes the
 * document's tree and leaves the vectors alone, so taking the entry out of the list as well needs
 * a call of MarkUsed.
 */
#include "plugins/Shared/CNamedDestList.h"

#include <algorithm>
#include <set>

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
    mInTree.clear();
    if (!mDoc)
        return false;
    bool found = false;
    try {
        if (VqPDNameTreeIsValid(mTree)) {
            found = true;
            VqPDNameTreeEnum(
                mTree,
                [](CosObj key, CosObj, void* data) -> ASBool {
                    auto& names = *static_cast<std::vector<std::string>*>(data);
                    ASInt32 length = 0;
                    const char* bytes = VqCosObjGetType(key) == CosString ? VqCosStringValue(key, &length) : nullptr;
                    // A key that is no string still adds an empty name, so the list keeps one
                    // place per tree entry.
                    names.emplace_back(bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length))
                                                           : std::string());
                    return 1;
                },
                &mNames);
        }
    } catch (const CVqException&) {
        return false;
    }
    // So far the names are all the tree's. The flags must match mNames one for one, as the getters
    // use the same index for both.
    mInTree.assign(mNames.size(), true);
    try {
        const CosObj dests = VqCosDictGet(VqCosDocGetRoot(VqPDDocGetCosDoc(mDoc)), VqASAtomFromString("Dests"));
        if (VqCosObjGetType(dests) != CosDict)
            return found;
        std::vector<std::string> keys;
        VqCosObjEnum(
            dests,
            [](CosObj key, CosObj, void* data) -> ASBool {
                if (VqCosObjGetType(key) == CosName)
                    static_cast<std::vector<std::string>*>(data)->emplace_back(
                        VqASAtomGetString(VqCosNameValue(key)));
                return 1;
            },
            &keys);
        std::sort(keys.begin(), keys.end());
        // A name in both places is the tree's: the tree wins when a name is
        // resolved.
        const std::set<std::string> inTree(mNames.begin(), mNames.end());
        for (std::string& key : keys)
            if (!inTree.count(key)) {
                mNames.push_back(std::move(key));
                mInTree.push_back(false);
            }
        return true;
    } catch (const CVqException&) {
        // A failure here keeps the names the tree gave, and the answer falls back to whether there
        // was a tree.
        return found;
    }
}

std::string CNamedDestList::GetName(int index) const
{
    return index >= 0 && index < GetCount() ? mNames[static_cast<std::size_t>(index)] : std::string();
}

bool CNamedDestList::IsInTree(int index) const
{
    return index >= 0 && index < GetCount() && mInTree[static_cast<std::size_t>(index)];
}

void CNamedDestList::MarkUsed(const std::string& name)
{
    if (name.empty())
        return;
    const auto at = std::find(mNames.begin(), mNames.end(), name);
    if (at == mNames.end())
        return;
    // The flag goes first because its offset is worked out from at, which erasing the name would
    // invalidate. Later entries move down by one index.
    mInTree.erase(mInTree.begin() + (at - mNames.begin()));
    mNames.erase(at);
}

void CNamedDestList::RemoveName(const std::string& name)
{
    if (!mDoc || name.empty())
        return;
    try {
        const auto length = static_cast<ASInt32>(name.size());
        VqPDNameTreeRemove(mTree, name.c_str(), length);
        // This string serves only the notification and is destroyed below even when a listener
        // raises.
        const CosObj key = VqCosNewString(VqPDDocGetCosDoc(mDoc), 1, name.c_str(), length);
        try {
            VqPDNameTreeNotifyNameRemoved(mTree, key);
        } catch (const CVqException&) {
        }
        VqCosObjDestroy(key);
    } catch (const CVqException&) {
    }
}
