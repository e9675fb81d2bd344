#pragma once
// The main frame's command routing, without windows: every command id the
// frame receives (a menu choice, a ribbon click, a key) is run here, and
// every state a menu or the ribbon shows (enabled, checked) is asked here.
//
// Ids 21000 to 22000, both ends included, belong to the ribbon elements that
// plug-ins make, and 20000 to 20999 to the viewer's menu items; that range
// is matched after the ribbon's, so 21000 is a ribbon element. Every other
// id is one of the frame's fixed commands, listed once in the source. A
// command whose handler is not built is disabled and does not run; so is a
// plug-in id that no element or item carries.
//
// The ids of menu items and ribbon elements are drawn from these two ranges
// and from nowhere else; once a range is used up, nothing more is made in
// it, so an id never strays into the other range. Menu items hand their ids
// back when destroyed, so menus rebuilt again and again never use the range
// up.

#include <functional>
#include <map>
#include <set>

#include "core/hft/VqBaseTypes.h"

// The state of a command as a menu item or a ribbon element shows it.
struct AVCommandUI {
    ASInt32 id = 0;
    bool enabled = false;
    // Set when the handler decided the check state (a command that never
    // checks leaves its control as it is).
    bool setChecked = false;
    bool checked = false;
    // The check is drawn as a radio mark (one of a group).
    bool radio = false;

    void Enable(bool on) { enabled = on; }
    void SetCheck(bool on)
    {
        setChecked = true;
        checked = on;
    }
    void SetRadio(bool on)
    {
        SetCheck(on);
        radio = true;
    }
};

enum class AVCommandRoute { None, Fixed, RibbonElement, MenuItem };

// Ids drawn from one plug-in range: the lowest id handed back first, else
// the next never drawn.
class CVqAVCommandIdRange {
public:
    CVqAVCommandIdRange(ASInt32 first, ASInt32 last) : mFirst(first), mNext(first), mLast(last) {}
    // The next id; 0 once the range is used up (nothing is drawn then).
    ASInt32 Draw()
    {
        if (!mReturned.empty()) {
            const ASInt32 id = *mReturned.begin();
            mReturned.erase(mReturned.begin());
            return id;
        }
        return mNext <= mLast ? mNext++ : 0;
    }
    // The id the next Draw gives, 0 when none is left.
    ASInt32 Next() const { return !mReturned.empty() ? *mReturned.begin() : mNext <= mLast ? mNext : 0; }
    // Takes back an id drawn before, to be drawn again; others are ignored.
    void Return(ASInt32 id)
    {
        if (id >= mFirst && id < mNext)
            mReturned.insert(id);
    }

private:
    ASInt32 mFirst;
    ASInt32 mNext;
    ASInt32 mLast;
    std::set<ASInt32> mReturned;
};

class CVqAVCommandTable {
public:
    static constexpr ASInt32 kMenuItemFirst = 20000;
    static constexpr ASInt32 kMenuItemLast = 20999;
    static constexpr ASInt32 kRibbonFirst = 21000;
    static constexpr ASInt32 kRibbonLast = 22000;

    using ExecuteProc = std::function<void(ASInt32 id)>;
    // Starts from enabled when the command has an execute procedure,
    // disabled otherwise, and may change that.
    using UpdateProc = std::function<void(AVCommandUI& ui)>;

    // The commands of a plug-in range: has answers whether an element or
    // item carries the id; the others are asked only for ids it has.
    struct PlugInCommands {
        std::function<bool(ASInt32 id)> has;
        ExecuteProc execute;
        UpdateProc update;
    };

    // Where an id goes: a plug-in range, a fixed command (listed, or bound
    // later), or nowhere (the toolkit's own ids).
    AVCommandRoute RouteOf(ASInt32 id) const;
    // The fixed commands of the frame's table.
    static bool IsListed(ASInt32 id);

    // Gives the fixed commands first..last their procedures (either may be
    // empty: an update alone, for a command whose state is shown
    // elsewhere). False for ids of the plug-in ranges.
    bool Bind(ASInt32 first, ASInt32 last, ExecuteProc execute, UpdateProc update = {});
    void SetRibbonCommands(PlugInCommands commands) { mRibbon = std::move(commands); }
    void SetMenuCommands(PlugInCommands commands) { mMenu = std::move(commands); }
    // Called before a command runs, unless another command runs it.
    void SetCommandStart(std::function<void()> start) { mStart = std::move(start); }

    // Where the identifiers of new menu items and ribbon elements come from.
    CVqAVCommandIdRange& MenuItemIds() { return mMenuItemIds; }
    CVqAVCommandIdRange& RibbonIds() { return mRibbonIds; }

    // Runs the command when it is enabled; false when nothing ran. An
    // exception of the handler ends the command.
    bool Execute(ASInt32 id);
    // An exception of the update handler disables the command.
    AVCommandUI Update(ASInt32 id);

private:
    struct Procs {
        ExecuteProc execute;
        UpdateProc update;
    };
    // The procedures that run id; null when none are bound.
    const Procs* Find(ASInt32 id, Procs& scratch) const;

    std::map<ASInt32, Procs> mFixed;
    PlugInCommands mRibbon;
    PlugInCommands mMenu;
    CVqAVCommandIdRange mMenuItemIds{kMenuItemFirst, kMenuItemLast};
    CVqAVCommandIdRange mRibbonIds{kRibbonFirst, kRibbonLast};
    std::function<void()> mStart;
    int mRunning = 0;
};
