// The viewer table's menu services and the application's menu list. None of
// them raises: a null, stale or foreign menu or item, a missing application
// object or a failure inside gives the slot's null answer.

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVServices.h"
#include "host/viewer/CVqAVMenu.h"

namespace {

// Runs body on the application's menu list and returns its answer, or none when there is no
// application object or anything in the try block throws. Current() and Menus() are called inside
// the try, so a failure there ends the same way. Callers name Result explicitly because none is
// often nullptr or a plain 0, from which the slot's type could not be deduced.
template <class Result, class Body>
Result MenuService(Result none, Body&& body)
{
    try {
        CVqAVApp* app = CVqAVApp::Current();
        return app ? body(app->Menus()) : none;
    } catch (...) {
        return none;
    }
}

// The form for services without a result; the single argument selects it. With no value to fall
// back on, a missing application object or an exception simply ends the call.
template <class Body>
void MenuService(Body&& body)
{
    try {
        if (CVqAVApp* app = CVqAVApp::Current())
            body(app->Menus());
    } catch (...) {
    }
}

// Takes one reference for the caller and hands the same pointer back. IsMenu has to come first,
// since refCount may be read only from a live record. A count already at kMaxRefCount is refused,
// so a null answer means that no reference was taken and none is owed.
AVMenu Acquire(CVqAVMenuList& menus, AVMenu menu)
{
    if (!menus.IsMenu(menu) || menu->refCount >= CVqAVMenuList::kMaxRefCount)
        return nullptr;
    ++menu->refCount;
    return menu;
}

// The item form keeps the same rules; VqAVMenuItemRelease gives the reference back.
AVMenuItem Acquire(CVqAVMenuList& menus, AVMenuItem item)
{
    if (!menus.IsItem(item) || item->refCount >= CVqAVMenuList::kMaxRefCount)
        return nullptr;
    ++item->refCount;
    return item;
}

// Stores a callback and its client data together in the two fields the caller names by member
// pointer. Proc is deduced from the field and from the argument, so a callback of another type
// does not compile. A null proc is stored like any other value.
template <class Proc>
void SetProc(CVqAVMenuList& menus, AVMenuItem item, Proc AVMenuItemRec::*procField, Proc proc,
             void* AVMenuItemRec::*dataField, void* data)
{
    if (!menus.IsItem(item))
        return;
    item->*procField = proc;
    item->*dataField = data;
}

}  // namespace

AVMenu VqAVMenuNew(const char* title, const char* name, void* owner)
{
    return MenuService<AVMenu>(nullptr, [&](CVqAVMenuList& m) { return m.NewMenu(title, name, owner); });
}

AVMenu VqAVMenuAcquire(AVMenu menu)
{
    return MenuService<AVMenu>(nullptr, [&](CVqAVMenuList& m) { return Acquire(m, menu); });
}

void VqAVMenuRelease(AVMenu menu)
{
    // Gives back one reference and stops at zero, so a surplus release cannot take the count below
    // it. Nothing is deleted here, even at zero; taking a menu out is the separate step
    // VqAVMenuRemove.
    MenuService([&](CVqAVMenuList& m) {
        if (m.IsMenu(menu) && menu->refCount > 0)
            --menu->refCount;
    });
}

void VqAVMenuRemove(AVMenu menu)
{
    // The handle goes to the list untested, so RemoveMenu itself has to deal with a stale one;
    // item removal relies on RemoveItem in the same way.
    MenuService([&](CVqAVMenuList& m) { m.RemoveMenu(menu); });
}

ASAtom VqAVMenuGetName(AVMenu menu)
{
    return MenuService<ASAtom>(0, [&](CVqAVMenuList& m) -> ASAtom { return m.IsMenu(menu) ? menu->nameAtom : 0; });
}

ASInt32 VqAVMenuGetTitle(AVMenu menu, char* buffer, ASInt32 size)
{
    // For a menu that IsMenu refuses, the result is 0 and buffer is not written, so a caller
    // should look at the result before reading the buffer.
    return MenuService<ASInt32>(0, [&](CVqAVMenuList& m) {
        return m.IsMenu(menu) ? AVMenuCopyText(AVMenuAtomText(menu->titleAtom), buffer, size) : 0;
    });
}

ASInt32 VqAVMenuGetNumMenuItems(AVMenu menu)
{
    // 0 stands for an empty menu as well as for an unknown one.
    return MenuService<ASInt32>(0, [&](CVqAVMenuList& m) {
        return m.IsMenu(menu) ? static_cast<ASInt32>(menu->items.size()) : 0;
    });
}

AVMenuItem VqAVMenuAcquireMenuItemByIndex(AVMenu menu, ASInt32 index)
{
    // GetItemAt's answer passes through Acquire, so what comes back is a live item with one
    // reference added, or null.
    return MenuService<AVMenuItem>(nullptr, [&](CVqAVMenuList& m) {
        return m.IsMenu(menu) ? Acquire(m, menu->GetItemAt(index)) : nullptr;
    });
}

ASInt32 VqAVMenuGetMenuItemIndex(AVMenu menu, AVMenuItem item)
{
    // -1 is the null answer because 0 is a position. && binds tighter than ?:, so both handles are
    // checked before the search.
    return MenuService<ASInt32>(-1, [&](CVqAVMenuList& m) {
        return m.IsMenu(menu) && m.IsItem(item) ? menu->GetItemIndex(item) : -1;
    });
}

AVMenuItem VqAVMenuGetParentMenuItem(AVMenu menu)
{
    // Hands out the link without adding a reference, so the caller has none to release.
    return MenuService<AVMenuItem>(nullptr, [&](CVqAVMenuList& m) { return m.IsMenu(menu) ? menu->parentItem : nullptr; });
}

AVMenuItem VqAVMenuAddMenuItem(AVMenu menu, AVMenuItem item, ASInt32 index)
{
    return MenuService<AVMenuItem>(nullptr, [&](CVqAVMenuList& m) { return m.InsertItem(menu, item, index); });
}

AVMenuItem VqAVMenuItemNew(const char* title, const char* name, AVMenu submenu, char shortcut, ASUns16 modifiers,
                           AVIcon icon, void* owner)
{
    // Goes through the longer form with command id -1, so that items are made in one place.
    return VqAVMenuItemNewWithCommand(title, name, submenu, shortcut, modifiers, icon, owner, -1);
}

AVMenuItem VqAVMenuItemNewWithCommand(const char* title, const char* name, AVMenu submenu, char shortcut,
                                      ASUns16 modifiers, AVIcon icon, void* owner, ASInt32 commandId)
{
    return MenuService<AVMenuItem>(nullptr, [&](CVqAVMenuList& m) {
        return m.NewItem(title, name, submenu, shortcut, modifiers, icon, owner, commandId);
    });
}

AVMenuItem VqAVMenuItemAcquire(AVMenuItem item)
{
    return MenuService<AVMenuItem>(nullptr, [&](CVqAVMenuList& m) { return Acquire(m, item); });
}

AVMenuItem VqAVMenuItemRelease(AVMenuItem item)
{
    // The handle comes back for any live item, even when the count was zero already; null means
    // that the handle was not an item. The return type is written out because nullptr and item
    // would deduce different types.
    return MenuService<AVMenuItem>(nullptr, [&](CVqAVMenuList& m) -> AVMenuItem {
        if (!m.IsItem(item))
            return nullptr;
        if (item->refCount > 0)
            --item->refCount;
        return item;
    });
}

void VqAVMenuItemRemove(AVMenuItem item)
{
    MenuService([&](CVqAVMenuList& m) { m.RemoveItem(item); });
}

ASAtom VqAVMenuItemGetName(AVMenuItem item)
{
    return MenuService<ASAtom>(ASAtomNull, [&](CVqAVMenuList& m) { return m.IsItem(item) ? item->nameAtom : ASAtomNull; });
}

ASInt32 VqAVMenuItemGetTitle(AVMenuItem item, char* buffer, ASInt32 size)
{
    return MenuService<ASInt32>(0, [&](CVqAVMenuList& m) {
        return m.IsItem(item) ? AVMenuCopyText(AVMenuAtomText(item->titleAtom), buffer, size) : 0;
    });
}

ASAtom VqAVMenuItemSetTitle(AVMenuItem item, const char* title)
{
    // A null title is stored as the empty string. The atom is made before the field is assigned,
    // so if that throws the old title stays and the answer is 0.
    return MenuService<ASAtom>(0, [&](CVqAVMenuList& m) -> ASAtom {
        if (!m.IsItem(item))
            return 0;
        // The record only: an entry already in a menu keeps its text.
        item->titleAtom = vq::hft::VqASAtomFromString(title ? title : "");
        return item->titleAtom;
    });
}

void VqAVMenuItemSetExecuteProc(AVMenuItem item, AVExecuteProc proc, void* clientData)
{
    MenuService([&](CVqAVMenuList& m) {
        SetProc(m, item, &AVMenuItemRec::execute, proc, &AVMenuItemRec::executeData, clientData);
    });
}

void VqAVMenuItemSetComputeEnabledProc(AVMenuItem item, AVComputeEnabledProc proc, void* clientData)
{
    MenuService([&](CVqAVMenuList& m) {
        SetProc(m, item, &AVMenuItemRec::computeEnabled, proc, &AVMenuItemRec::enabledData, clientData);
    });
}

void VqAVMenuItemSetComputeMarkedProc(AVMenuItem item, AVComputeMarkedProc proc, void* clientData)
{
    MenuService([&](CVqAVMenuList& m) {
        SetProc(m, item, &AVMenuItemRec::computeMarked, proc, &AVMenuItemRec::markedData, clientData);
    });
}

void VqAVMenuItemSetComputeFlagProc(AVMenuItem item, AVComputeEnabledProc proc, void* clientData)
{
    // The callback has the same type as the one for computeEnabled, so the compiler would not
    // notice if the fields of the two services were mixed up.
    MenuService([&](CVqAVMenuList& m) {
        SetProc(m, item, &AVMenuItemRec::computeFlag, proc, &AVMenuItemRec::flagData, clientData);
    });
}

AVMenu VqAVMenuItemAcquireSubmenu(AVMenuItem item)
{
    // The submenu link goes through Acquire, which checks it as a menu in its own right and adds
    // the reference the caller must release.
    return MenuService<AVMenu>(nullptr, [&](CVqAVMenuList& m) {
        return m.IsItem(item) ? Acquire(m, item->submenu) : nullptr;
    });
}

ASBool VqAVMenuItemIsEnabled(AVMenuItem item)
{
    // The one yes/no service here whose fallback is 1: without an application object, or after an
    // exception, an item counts as enabled.
    return MenuService<ASBool>(1, [&](CVqAVMenuList& m) -> ASBool { return m.IsEnabled(item); });
}

ASBool VqAVMenuItemIsMarked(AVMenuItem item)
{
    return MenuService<ASBool>(0, [&](CVqAVMenuList& m) -> ASBool { return m.IsMarked(item); });
}

void VqAVMenuItemExecute(AVMenuItem item)
{
    // An exception that leaves Execute stops here and does not reach the caller.
    MenuService([&](CVqAVMenuList& m) { m.Execute(item); });
}

AVMenu VqAVMenuItemGetParentMenu(AVMenuItem item)
{
    return MenuService<AVMenu>(nullptr, [&](CVqAVMenuList& m) { return m.IsItem(item) ? item->parentMenu : nullptr; });
}

AVMenu VqAVMenuCopy(AVMenu menu)
{
    return MenuService<AVMenu>(nullptr, [&](CVqAVMenuList& m) { return m.CopyMenu(menu); });
}

ASInt32 VqAVMenuDoPopUp(AVMenu menu, ASInt32 x, ASInt32 y)
{
    // Uses the form without a result, so the 0 below says nothing about whether a menu was shown.
    MenuService([&](CVqAVMenuList& m) { m.DoPopUp(menu, x, y); });
    return 0;
}

AVMenuItem VqAVMenuItemCopy(AVMenuItem item)
{
    return MenuService<AVMenuItem>(nullptr, [&](CVqAVMenuList& m) { return m.CopyItem(item); });
}

ASBool VqAVMenuItemComputeFlag(AVMenuItem item)
{
    return MenuService<ASBool>(0, [&](CVqAVMenuList& m) -> ASBool { return m.ComputeFlag(item); });
}

void VqAVAppNoOp() {}

AVMenu VqAVAppGetMenuByName(const char* name)
{
    // The null test comes before the atom is made. A menu found by name carries a reference for
    // the caller, to be given back with VqAVMenuRelease.
    return MenuService<AVMenu>(nullptr, [&](CVqAVMenuList& m) {
        return name ? Acquire(m, m.FindMenu(vq::hft::VqASAtomFromString(name))) : nullptr;
    });
}

AVMenuItem VqAVAppGetMenuItemByName(const char* name)
{
    // As for menus, the item found is acquired; VqAVMenuItemRelease is the counterpart.
    return MenuService<AVMenuItem>(nullptr, [&](CVqAVMenuList& m) {
        return name ? Acquire(m, m.FindItemByName(vq::hft::VqASAtomFromString(name))) : nullptr;
    });
}

ASInt32 VqAVAppAddMenu(AVMenu menu, ASInt32 index)
{
    return MenuService<ASInt32>(0, [&](CVqAVMenuList& m) { return m.Add(menu, index); });
}

ASInt32 VqAVAppGetMenuIndex(AVMenu menu)
{
    return MenuService<ASInt32>(-1, [&](CVqAVMenuList& m) { return m.IndexOf(menu); });
}

ASInt32 VqAVAppGetNumMenus()
{
    return MenuService<ASInt32>(0, [&](CVqAVMenuList& m) { return m.Count(); });
}

AVMenu VqAVAppGetMenuByIndex(ASInt32 index)
{
    // This service does not call Acquire, unlike the lookup by name.
    return MenuService<AVMenu>(nullptr, [&](CVqAVMenuList& m) { return m.At(index); });
}
