#pragma once
// The named destinations of a document's "Dests" name tree, in the tree's
// order (library vq_action_maker, with CActionMaker).

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

class CNamedDestList {
public:
    explicit CNamedDestList(PDDoc doc);
    // False without a valid "Dests" name tree; otherwise every name.
    bool Load();
    int GetCount() const { return static_cast<int>(mNames.size()); }
    // "" outside the list.
    std::string GetName(int index) const;

private:
    PDDoc mDoc;
    CosObj mTree{};
    std::vector<std::string> mNames;
};
