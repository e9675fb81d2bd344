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
    // Whether the name at index is a key of the "Dests" tree (not only of
    // the catalog's Dests dictionary).
    bool IsInTree(int index) const;
    // Takes the first entry of that name out of the list; nothing for an
    // empty name or one the list lacks.
    void MarkUsed(const std::string& name);
    // Removes the key from the "Dests" tree and tells the core's listeners;
    // failures leave the name in the tree.
    void RemoveName(const std::string& name);

private:
    PDDoc mDoc;
    CosObj mTree{};
    std::vector<std::string> mNames;
    std::vector<bool> mInTree;  // per name: a key of the tree
};
