#pragma once
// The shared, modeless properties sheet that plug-ins fill for the object
// the user works on (an annotation, a link, a bookmark): their own pages and
// the program's Action tab. This is its window-free part: the sheet's type,
// object and caption, the "Locked" box over the annotation's flags, the tab
// the user last chose, and the viewer-table services plug-ins call. The
// window is CVqObjPropsSheetWindow, made by the window layer on first use
// and kept, hidden when closed, until shutdown.

#include <string>

#include "core/hft/VqAVTypes.h"
#include "core/hft/VqTypes.h"

class CVqObjPropsSheetWindow {
public:
    virtual ~CVqObjPropsSheetWindow() = default;
    // What plug-ins get as the sheet (and use as their pages' parent).
    virtual void* Handle() = 0;
    virtual bool IsShown() = 0;
    // Shows the sheet and dispatches what is queued for it.
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetLockedBox(bool shown, bool checked) = 0;
    // Forgets every page (the pages stay, hidden: they are their makers').
    virtual void RemoveAllPanels() = 0;
    // Adds a page under a tab with title; select shows it at once.
    virtual bool AddPanel(void* panel, const std::string& title, bool select) = 0;
    // Adds the Action tab (made on first use) over the chain.
    virtual void AddActionTab(const std::string& title, CosObj owner, CosObj first, ASAtom ownerKey) = 0;
    // Lists the Action tab's chain again from its first action.
    virtual void RefillActionTab() = 0;
};

class CVqObjPropsSheet {
public:
    static constexpr ASAtom kNoType = 0xFFFF;

    // The one sheet of the program.
    static CVqObjPropsSheet& Instance();

    ASAtom Type() const { return mType; }
    CosObj Object() const { return mObject; }
    const std::string& RememberedTitle() const { return mRememberedTitle; }

    // What the window reports: the tab the user chose, and a click on
    // "Locked" (the object's Locked flag follows the box).
    void TabChosen(const std::string& title) { mRememberedTitle = title; }
    void LockedClicked(bool checked);

    // The services behind the viewer-table slots.
    void* Get(ASAtom type, CosObj object, bool lockedBox);
    void AddPage(void* panel, const std::string& title);
    void AddActionTab(CosObj owner, CosObj first, ASAtom ownerKey);
    void Show();
    void Hide();
    void Reset();
    // Shutdown: the window is gone; the state is forgotten.
    void Forget();

private:
    CVqObjPropsSheetWindow* Window(bool create);
    void SetObject(CosObj object, bool lockedBox);
    void SetType(ASAtom type);

    ASAtom mType = kNoType;
    CosObj mObject{};
    std::string mRememberedTitle;
};

// Bit 0x80 (Locked) of an annotation's flags: read, and set or cleared.
// Errors (an object that is no annotation) answer false and change nothing.
bool AnnotLocked(CosObj annot);
void SetAnnotLocked(CosObj annot, bool locked);
