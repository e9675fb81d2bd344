#pragma once
// The logic of the properties sheet's Action tab: the chain of actions an
// object carries (a link's or a bookmark's "A" and each action's "Next"),
// listed with their handlers' names and description lines, and edited:
// actions added through their handler's editing procedure, edited, deleted
// and moved, each change written back into the document as a chain, one
// undo step of its document.
// Window-free; the tab shows it (host/dialogs/ui).

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

class CVqObjPropsActionList {
public:
    struct Item {
        std::string title;               // the handler's display name, or the type's name
        std::vector<std::string> lines;  // description lines
        CosObj action;                   // kept even when listing it failed, so the chain stays whole
        bool editable = false;           // a handler with Edit or EditEx
    };

    // The types the tab offers: every registered handler but "Hide",
    // "Named", "ResetForm" and "ImportData", sorted by display name.
    struct Offer {
        std::string name;
        ASAtom type;
    };
    static std::vector<Offer> OfferedTypes();

    void SetAction(CosObj owner, CosObj first, ASAtom ownerKey);
    // Lists the chain again from the first action.
    void Refill();
    const std::vector<Item>& Items() const { return mItems; }
    CosObj FirstAction() const { return mFirst; }

    // A new action of type, made in the active document and edited by its
    // handler; kept after index (at the end for -1) and linked when the
    // handler confirms. False, and no action left behind, otherwise.
    bool Add(ASAtom type, int afterIndex);
    // Runs the handler's editor on the item's action and describes it again.
    void Edit(int index);
    void Delete(int index);
    // False when the item has no neighbour that way.
    bool Move(int index, bool up);

private:
    void Describe(Item& item) const;
    Item ItemOf(CosObj action) const;
    void Relink();

    CosObj mOwner{};
    CosObj mFirst{};
    ASAtom mOwnerKey = 0;
    std::vector<Item> mItems;
};

inline constexpr const char* kUnsupportedActionType = "Unsupported action type";
// The undo step of every change of the chain (added, deleted, moved).
inline constexpr const char* kEditActionsTitle = "Edit Actions";
