#include "host/app/CVqAVCommandTable.h"

#include "host/app/VqAVRaise.h"

namespace {

struct Row {
    ASInt32 first;
    ASInt32 last;
};

// The frame's fixed commands and the framework's file commands.
constexpr Row kFixedCommands[] = {
    {109, 111},       // comment properties, delete, open or close the pop-up note
    {113, 113},       // reset the pop-up note's location
    {115, 115},       // add a bookmark at the current view
    {137, 137},       // preferences
    {319, 319},       // fill out the form in the form program
    {321, 323},       // hide the information bar; form options
    {325, 325},       // about unsupported forms
    {329, 329},       // reply to a comment
    {331, 332},       // comments list; default comment properties
    {32838, 32842},   // tab groups (32841 cancels a tab drop)
    {32848, 32849},   // status bar's layout and fit buttons
    {32852, 32858},   // page navigation, page box, view history
    {32867, 32869},   // zoom slider and its steps
    {32872, 32872},   // zoom box
    {32876, 32879},   // application look
    {32887, 32891},   // page layouts; add a note
    {33013, 33015},   // zoom in, out, zoom tool
    {33021, 33023},   // actual size, fit page, fit width
    {33026, 33037},   // help
    {33051, 33062},   // zoom presets
    {33065, 33067},   // rotate the view; full screen
    {33074, 33078},   // find previous, next, options, find box
    {33086, 33098},   // find options; find; tools
    {33105, 33105},   // delete the selection
    {57600, 57604},   // new, open, close, save, save as
    {57607, 57607},   // print
    {57616, 57619},   // the recent-file list
    {57632, 57644},   // edit commands, undo, redo
    {57664, 57666},   // about, exit, document properties
    {59393, 59393},   // show or hide the status bar
};

}  // namespace

bool CVqAVCommandTable::IsListed(ASInt32 id)
{
    for (const Row& r : kFixedCommands)
        if (id >= r.first && id <= r.last)
            return true;
    return false;
}

AVCommandRoute CVqAVCommandTable::RouteOf(ASInt32 id) const
{
    // The ribbon's range is matched first: 21000 is a ribbon element.
    if (id >= kRibbonFirst && id <= kRibbonLast)
        return AVCommandRoute::RibbonElement;
    if (id >= kMenuItemFirst && id <= kMenuItemLast)
        return AVCommandRoute::MenuItem;
    if (IsListed(id) || mFixed.count(id))
        return AVCommandRoute::Fixed;
    return AVCommandRoute::None;
}

bool CVqAVCommandTable::Bind(ASInt32 first, ASInt32 last, ExecuteProc execute, UpdateProc update)
{
    if (first > last)
        return false;
    for (ASInt32 id = first; id <= last; ++id) {
        const AVCommandRoute route = RouteOf(id);
        if (route == AVCommandRoute::RibbonElement || route == AVCommandRoute::MenuItem)
            return false;
    }
    for (ASInt32 id = first; id <= last; ++id)
        mFixed[id] = Procs{execute, update};
    return true;
}

const CVqAVCommandTable::Procs* CVqAVCommandTable::Find(ASInt32 id, Procs& scratch) const
{
    const PlugInCommands* range = nullptr;
    switch (RouteOf(id)) {
    case AVCommandRoute::RibbonElement: range = &mRibbon; break;
    case AVCommandRoute::MenuItem: range = &mMenu; break;
    case AVCommandRoute::Fixed: {
        const auto found = mFixed.find(id);
        return found == mFixed.end() ? nullptr : &found->second;
    }
    case AVCommandRoute::None: return nullptr;
    }
    bool has = false;
    VqAVGuardedCall([&] { has = range->has && range->has(id); });
    if (!has)
        return nullptr;
    scratch = Procs{range->execute, range->update};
    return &scratch;
}

AVCommandUI CVqAVCommandTable::Update(ASInt32 id)
{
    AVCommandUI ui;
    ui.id = id;
    Procs scratch;
    const Procs* procs = Find(id, scratch);
    if (!procs)
        return ui;
    ui.enabled = static_cast<bool>(procs->execute);
    if (procs->update) {
        try {
            procs->update(ui);
        } catch (...) {
            ui = AVCommandUI{};
            ui.id = id;
        }
    }
    return ui;
}

bool CVqAVCommandTable::Execute(ASInt32 id)
{
    if (!Update(id).enabled)
        return false;
    Procs scratch;
    const Procs* procs = Find(id, scratch);
    if (!procs || !procs->execute)
        return false;
    // The handler may rebind commands; it runs on its own copy.
    const ExecuteProc execute = procs->execute;
    if (mRunning == 0 && mStart)
        VqAVGuardedCall([&] { mStart(); });
    ++mRunning;
    VqAVGuardedCall([&] { execute(id); });
    --mRunning;
    return true;
}
