#pragma once
// The named destinations of a document: its "Dests" name tree in the tree's
// order, then the names of the catalog's Dests dictionary (where files of
// PDF 1.1 keep them) that the tree lacks, sorted (library vq_action_maker,
// with CActionMaker).

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

class CNamedDestList {
public:
    explicit CNamedDestList(PDDoc doc);
    // False with neither a valid "Dests" name tree nor a Dests dictionary in
    // the catalog; otherwise every name.
    bool Load();
    int GetCount() const { return static_cast<int>(mNames.size()); }
    // "" outside the list.
    std::string GetName(int index) const;

private:
    PDDoc mDoc;
    CosObj mTree{};
    std::vector<std::string> mNames;
};
