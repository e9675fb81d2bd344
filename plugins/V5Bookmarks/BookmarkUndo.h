#pragma once
// The undo steps of outline edits: each edit opens a titled group in the
// host's undo history and adds one client step per changed bookmark, after
// the change has succeeded. Undo and redo go through the core's bookmark
// services only; the trees follow through the core's notifications.

#include <initializer_list>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace bookmarks {

// Where a bookmark sits among the others, so that it can be linked there
// again: after its previous sibling, before its next sibling (a first
// child among others), or as the only child of its parent.
struct Placement {
    enum Kind : ASInt32 { After = 0, Child = 1, Before = 2, None = -1 };
    CosObj reference{};
    ASInt32 kind = None;
};
Placement PlacementOf(CosObj bookmark);
// Links an unlinked bookmark at the placement; nothing for None.
void LinkAt(CosObj bookmark, const Placement& place);

// The Count entries of the parents an edit touches and of the outline
// root, as they stand: undo and redo write back those of before and after,
// so that the outline comes back byte for byte (linking a first child
// opens its parent, unlinking the last one leaves a Count of 0).
struct Counts {
    struct Entry {
        CosObj dict;
        bool present;
        ASInt32 value;
    };
    std::vector<Entry> entries;
};
Counts ReadCounts(std::initializer_list<CosObj> parents);
Counts ReadCounts(const std::vector<CosObj>& parents);
void WriteCounts(const Counts& counts);
// The parent a placement links into.
CosObj ParentOf(const Placement& place);

// Group titles.
inline constexpr const char* kAddTitle = "Add bookmark";
inline constexpr const char* kDeleteTitle = "Delete bookmark";
inline constexpr const char* kMoveTitle = "Move bookmark";
inline constexpr const char* kPropertiesTitle = "Bookmark properties";

// Opens an undo group once for a run of steps: the first Add opens it.
class UndoGroup {
public:
    explicit UndoGroup(const char* title) : mTitle(title) {}
    // True when the step was added to the host's history.
    bool AddAdd(CosObj bookmark, const Placement& where, const Counts& before, const Counts& after);
    bool AddDelete(CosObj bookmark, const Placement& where, const Counts& before, const Counts& after);
    bool AddMove(CosObj bookmark, const Placement& to, const Placement& from, const Counts& before,
                 const Counts& after);
    // A key's value before and after: present, and its value (with the
    // components that were integers, written back as such).
    struct Colour {
        bool present = false;
        PDColorValue value{};
        bool integer[3] = {};
    };
    bool AddColour(CosObj bookmark, const Colour& to, const Colour& from);
    struct Style {
        bool present = false;
        ASInt32 value = 0;
    };
    bool AddStyle(CosObj bookmark, const Style& to, const Style& from);
    // Titles as their exact bytes.
    bool AddTitle(CosObj bookmark, const std::string& to, const std::string& from);
    // A step of the caller's own; its data is freed by free when it is not
    // added.
    bool AddClient(AVUndoProc undo, AVUndoProc redo, AVUndoFreeProc free, void* data);

private:
    bool Open();
    const char* mTitle;
    bool mOpen = false;
};

// The key's value as the steps keep it.
UndoGroup::Colour ReadColour(CosObj bookmark);
UndoGroup::Style ReadStyle(CosObj bookmark);
// The exact bytes of the bookmark's Title; empty without one.
std::string TitleBytes(CosObj bookmark);

}  // namespace bookmarks
