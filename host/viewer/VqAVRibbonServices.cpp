// The viewer table's ribbon services: the registry and the elements the
// host makes for plug-ins. None of them raises: a bar other than the main
// frame's, a stale or foreign record or element, a missing application
// object or a failure inside gives the slot's null answer.

#include <cstring>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVServices.h"
#include "host/viewer/CVqAVRibbonBar.h"

namespace {

using vq::ui::KitClass;
using vq::ui::KitElement;

// Runs body on the main frame's ribbon bar and returns its answer, or none. The way through the
// application object and its frame lies inside the try, so a failure at either step gives none
// just like a failure in body. The caller therefore sees no exception and has to test the answer.
template <class Result, class Body>
Result RibbonService(Result none, Body&& body)
{
    try {
        CVqAVApp* app = CVqAVApp::Current();
        return app ? body(app->AppFrame().Ribbon()) : none;
    } catch (...) {
        return none;
    }
}

// The form for services without a result: when there is no application object, body does not run
// at all, and an exception ends the call silently.
template <class Body>
void RibbonService(Body&& body)
{
    try {
        if (CVqAVApp* app = CVqAVApp::Current())
            body(app->AppFrame().Ribbon());
    } catch (...) {
    }
}

// The bar a plug-in hands back, when it is the main frame's.
bool IsBar(CVqAVRibbonBar& ribbon, AVRibbonBar bar) { return bar && bar == ribbon.Handle(); }

// Gives the toolkit element behind a plug-in's handle, or null. The handle is the element's
// address in another type, so the cast itself proves nothing; IsLive gets the address and decides,
// and kit is not dereferenced here before that. Services that take an AVRibbonKitElement rely on
// this check, while an AVRibbonElement is a different kind of handle, a record tested by
// IsElement.
KitElement* Kit(AVRibbonKitElement element)
{
    auto* kit = reinterpret_cast<KitElement*>(element);
    return KitElement::IsLive(kit) ? kit : nullptr;
}

// The reverse of Kit. The address is unchanged, so a null from one of the bar's New methods stays
// null for the plug-in.
AVRibbonKitElement Handle(KitElement* kit) { return reinterpret_cast<AVRibbonKitElement>(kit); }

// Runs set on the record when the bar knows the element; otherwise nothing is stored and the
// caller is not told. The setters write a callback and its client data in one call, so the two
// stay together.
template <class Set>
void SetProc(CVqAVRibbonBar& ribbon, AVRibbonElement element, Set&& set)
{
    if (ribbon.IsElement(element))
        set(*element);
}

}  // namespace

AVRibbonBar VqAVAppGetRibbonBar()
{
    // This is the handle IsBar compares with, so a plug-in has to use the bar it got here in the
    // services that take one.
    return RibbonService<AVRibbonBar>(nullptr, [](CVqAVRibbonBar& r) { return r.Handle(); });
}

AVRibbonCategory VqAVRibbonGetCategory(AVRibbonBar bar, ASAtom category)
{
    return RibbonService<AVRibbonCategory>(nullptr, [&](CVqAVRibbonBar& r) {
        return IsBar(r, bar) ? r.FindCategory(category) : nullptr;
    });
}

AVRibbonCategory VqAVRibbonAddCategory(AVRibbonBar bar, ASAtom category, const char* title)
{
    return RibbonService<AVRibbonCategory>(nullptr, [&](CVqAVRibbonBar& r) {
        return IsBar(r, bar) ? r.AddCategory(category, title) : nullptr;
    });
}

AVRibbonPanel VqAVRibbonGetPanel(AVRibbonBar bar, ASAtom category, ASAtom panel)
{
    return RibbonService<AVRibbonPanel>(nullptr, [&](CVqAVRibbonBar& r) {
        return IsBar(r, bar) ? r.GetPanel(category, panel) : nullptr;
    });
}

AVRibbonPanel VqAVRibbonAddPanel(AVRibbonBar bar, ASAtom category, ASAtom panel, const char* title, AVIcon icon)
{
    // Inserts with index -1, that is, without a position of the caller's choosing.
    return VqAVRibbonInsertPanel(-1, bar, category, panel, title, icon);
}

// The index comes first here and in VqAVRibbonInsertPanelElement, but last in
// VqAVRibbonInsertAppMenuElement.
AVRibbonPanel VqAVRibbonInsertPanel(ASInt32 index, AVRibbonBar bar, ASAtom category, ASAtom panel, const char* title,
                                    AVIcon icon)
{
    return RibbonService<AVRibbonPanel>(nullptr, [&](CVqAVRibbonBar& r) {
        return IsBar(r, bar) ? r.AddPanel(index, category, panel, title, icon) : nullptr;
    });
}

ASInt32 VqAVRibbonPanelGetIndex(AVRibbonPanel panel)
{
    return RibbonService<ASInt32>(-1, [&](CVqAVRibbonBar& r) {
        // PanelGetIndex is called on the class and gets no bar, so the panel has to be checked
        // against this bar first.
        return r.IsPanel(panel) ? CVqAVRibbonBar::PanelGetIndex(panel) : -1;
    });
}

AVRibbonElement VqAVRibbonGetPanelElement(AVRibbonBar bar, ASAtom category, ASAtom panel, ASAtom element)
{
    return RibbonService<AVRibbonElement>(nullptr, [&](CVqAVRibbonBar& r) {
        return IsBar(r, bar) ? r.GetPanelElement(category, panel, element) : nullptr;
    });
}

AVRibbonElement VqAVRibbonFindPanelElementByID(AVRibbonBar bar, ASUns32 commandId, ASBool)
{
    // The unnamed flag is ignored, here and in VqAVRibbonFindAppMenuElementByID.
    return RibbonService<AVRibbonElement>(nullptr, [&](CVqAVRibbonBar& r) {
        return IsBar(r, bar) ? r.FindPanelElementByID(commandId) : nullptr;
    });
}

AVRibbonElement VqAVRibbonAddPanelElement(AVRibbonBar bar, ASAtom category, ASAtom panel, ASAtom element,
                                          AVRibbonKitElement kit)
{
    // Same route as the insert service, with index -1 for no given position.
    return VqAVRibbonInsertPanelElement(-1, bar, category, panel, element, kit);
}

AVRibbonElement VqAVRibbonSetPanelElement(AVRibbonBar bar, ASAtom category, ASAtom panel, ASAtom element,
                                          AVRibbonKitElement kit)
{
    return RibbonService<AVRibbonElement>(nullptr, [&](CVqAVRibbonBar& r) {
        // Both handles must hold: the bar has to be the main frame's and the element has to be
        // live. If either fails, SetPanelElement is not called and the element is left as it was.
        KitElement* e = Kit(kit);
        return IsBar(r, bar) && e ? r.SetPanelElement(category, panel, element, e) : nullptr;
    });
}

AVRibbonElement VqAVRibbonInsertPanelElement(ASInt32 index, AVRibbonBar bar, ASAtom category, ASAtom panel,
                                             ASAtom element, AVRibbonKitElement kit)
{
    return RibbonService<AVRibbonElement>(nullptr, [&](CVqAVRibbonBar& r) {
        KitElement* e = Kit(kit);
        // The add service ends here too, so a change to the checks or to the order of arguments
        // affects both.
        return IsBar(r, bar) && e ? r.AddPanelElement(index, category, panel, element, e) : nullptr;
    });
}

AVRibbonElement VqAVRibbonFindAppMenuElementByName(AVRibbonBar bar, ASAtom element)
{
    return RibbonService<AVRibbonElement>(nullptr, [&](CVqAVRibbonBar& r) {
        return IsBar(r, bar) ? r.FindAppMenuElementByName(element) : nullptr;
    });
}

AVRibbonElement VqAVRibbonFindAppMenuElementByID(AVRibbonBar bar, ASUns32 commandId, ASBool)
{
    return RibbonService<AVRibbonElement>(nullptr, [&](CVqAVRibbonBar& r) {
        return IsBar(r, bar) ? r.FindAppMenuElementByID(commandId) : nullptr;
    });
}

AVRibbonElement VqAVRibbonAddAppMenuElement(AVRibbonBar bar, ASAtom element, AVRibbonKitElement kit)
{
    // The index goes last in this family, so -1 stands at the end of the call.
    return VqAVRibbonInsertAppMenuElement(bar, element, kit, -1);
}

AVRibbonElement VqAVRibbonInsertAppMenuElement(AVRibbonBar bar, ASAtom element, AVRibbonKitElement kit,
                                               ASInt32 index)
{
    return RibbonService<AVRibbonElement>(nullptr, [&](CVqAVRibbonBar& r) {
        KitElement* e = Kit(kit);
        // A stale kit handle has become null by now and stops the call before the bar is changed.
        return IsBar(r, bar) && e ? r.AddAppMenuElement(element, e, index) : nullptr;
    });
}

void VqAVRibbonElementSetExecuteProc(AVRibbonElement element, AVRibbonProc proc, void* clientData)
{
    RibbonService([&](CVqAVRibbonBar& r) {
        // The five callback setters take the same AVRibbonProc type, so the compiler cannot tell
        // when a callback is stored in the wrong field; the field names in the lambda are what
        // sets the services apart.
        SetProc(r, element, [&](AVRibbonElementRec& e) {
            e.execute = proc;
            e.executeData = clientData;
        });
    });
}

void VqAVRibbonElementSetDropDownProc(AVRibbonElement element, AVRibbonProc proc, void* clientData)
{
    RibbonService([&](CVqAVRibbonBar& r) {
        SetProc(r, element, [&](AVRibbonElementRec& e) {
            e.dropDown = proc;
            e.dropDownData = clientData;
        });
    });
}

void VqAVRibbonElementSetComputeEnabledProc(AVRibbonElement element, AVRibbonProc proc, void* clientData)
{
    RibbonService([&](CVqAVRibbonBar& r) {
        SetProc(r, element, [&](AVRibbonElementRec& e) {
            e.computeEnabled = proc;
            e.enabledData = clientData;
        });
    });
}

void VqAVRibbonElementSetComputeMarkedProc(AVRibbonElement element, AVRibbonProc proc, void* clientData)
{
    RibbonService([&](CVqAVRibbonBar& r) {
        SetProc(r, element, [&](AVRibbonElementRec& e) {
            e.computeMarked = proc;
            e.markedData = clientData;
        });
    });
}

void VqAVRibbonElementSetExtraProc(AVRibbonElement element, AVRibbonProc proc, void* clientData)
{
    RibbonService([&](CVqAVRibbonBar& r) {
        SetProc(r, element, [&](AVRibbonElementRec& e) {
            e.extra = proc;
            e.extraData = clientData;
        });
    });
}

// The parent element goes to AddSubItem as it came; this level checks the kit element alone. There
// is no bar handle to compare, since the call works on the main frame's bar in any case.
AVRibbonElement VqAVRibbonElementAddSubItem(AVRibbonElement element, ASAtom subElement, AVRibbonKitElement kit)
{
    return RibbonService<AVRibbonElement>(nullptr, [&](CVqAVRibbonBar& r) {
        KitElement* e = Kit(kit);
        return e ? r.AddSubItem(element, subElement, e) : nullptr;
    });
}

AVRibbonElement VqAVRibbonReplaceElement(AVRibbonElement element, ASAtom subElement, AVRibbonKitElement kit)
{
    return RibbonService<AVRibbonElement>(nullptr, [&](CVqAVRibbonBar& r) {
        KitElement* e = Kit(kit);
        // As with sub-items, the check of element is left to the bar, and a kit handle that is not
        // live ends the call with null.
        return e ? r.ReplaceElement(element, subElement, e) : nullptr;
    });
}

ASBool VqAVRibbonElementAddAccelerator(AVRibbonElement element, char key, ASUns16 modifiers)
{
    return RibbonService<ASBool>(0, [&](CVqAVRibbonBar& r) -> ASBool {
        // The bar's answer becomes exactly 1 or 0, and 0 also covers a missing application object
        // and an exception.
        return r.AddAccelerator(element, key, modifiers) ? 1 : 0;
    });
}

ASInt32 VqAVRibbonElementGetIndex(AVRibbonElement element)
{
    // ElementGetIndex receives the handle as it came. The fallback is -1 because 0 is a position.
    return RibbonService<ASInt32>(-1, [&](CVqAVRibbonBar& r) { return r.ElementGetIndex(element); });
}

void VqAVRibbonButtonRemoveAllSubItems(AVRibbonElement element)
{
    RibbonService([&](CVqAVRibbonBar& r) { r.RemoveAllSubItems(element); });
}

// A new element is given no panel here. The plug-in holds its kit handle and either places it with
// one of the add, insert or set services or deletes it with the destroy service. The same goes for
// the other kinds made below.
AVRibbonKitElement VqAVRibbonButtonNew(const char* text, ASBool flag, ASInt32 commandId)
{
    return RibbonService<AVRibbonKitElement>(nullptr, [&](CVqAVRibbonBar& r) {
        return Handle(r.NewButton(text, flag != 0, commandId));
    });
}

AVRibbonKitElement VqAVRibbonButtonsGroupNew()
{
    return RibbonService<AVRibbonKitElement>(nullptr, [&](CVqAVRibbonBar& r) { return Handle(r.NewButtonsGroup()); });
}

AVRibbonKitElement VqAVRibbonComboBoxNew(ASBool hasEditBox, ASInt32 width, ASInt32 commandId)
{
    return RibbonService<AVRibbonKitElement>(nullptr, [&](CVqAVRibbonBar& r) {
        return Handle(r.NewComboBox(hasEditBox != 0, width, commandId));
    });
}

// Unlike the plain combo box, this one takes no command id and no edit-box flag.
AVRibbonKitElement VqAVRibbonFontComboBoxNew(ASInt32 fontType, ASUns8 charSet, ASUns8 pitchAndFamily, ASInt32 width)
{
    return RibbonService<AVRibbonKitElement>(nullptr, [&](CVqAVRibbonBar& r) {
        return Handle(r.NewFontComboBox(fontType, charSet, pitchAndFamily, width));
    });
}

AVRibbonKitElement VqAVRibbonCheckBoxNew(const char* text, ASInt32 commandId)
{
    return RibbonService<AVRibbonKitElement>(nullptr, [&](CVqAVRibbonBar& r) {
        return Handle(r.NewCheckBox(text, commandId));
    });
}

AVRibbonKitElement VqAVRibbonPaletteButtonNew(const char* text, ASInt32 commandId)
{
    return RibbonService<AVRibbonKitElement>(nullptr, [&](CVqAVRibbonBar& r) {
        return Handle(r.NewPaletteButton(text, commandId));
    });
}

AVRibbonKitElement VqAVRibbonColorButtonNew(const char* text, ASUns32 color, ASInt32 commandId)
{
    return RibbonService<AVRibbonKitElement>(nullptr, [&](CVqAVRibbonBar& r) {
        return Handle(r.NewColorButton(text, color, commandId));
    });
}

// Each kind's destroy service deletes any element that was never placed.
namespace {

// DestroyElement is called on the class and needs no bar, so this does not go through
// RibbonService and asks for no application object. A handle that is no longer live arrives there
// as null rather than as a dangling address. The try keeps an exception from reaching the plug-in.
void Destroy(AVRibbonKitElement element)
{
    try {
        CVqAVRibbonBar::DestroyElement(Kit(element));
    } catch (...) {
    }
}

}  // namespace

// The destroy services differ in name alone; the class of the element is not compared with the
// kind in the name.
void VqAVRibbonButtonDestroy(AVRibbonKitElement button) { Destroy(button); }
void VqAVRibbonButtonsGroupDestroy(AVRibbonKitElement group) { Destroy(group); }
void VqAVRibbonComboBoxDestroy(AVRibbonKitElement comboBox) { Destroy(comboBox); }
void VqAVRibbonFontComboBoxDestroy(AVRibbonKitElement comboBox) { Destroy(comboBox); }
void VqAVRibbonCheckBoxDestroy(AVRibbonKitElement checkBox) { Destroy(checkBox); }
void VqAVRibbonPaletteButtonDestroy(AVRibbonKitElement gallery) { Destroy(gallery); }
void VqAVRibbonColorButtonDestroy(AVRibbonKitElement colorButton) { Destroy(colorButton); }

void VqAVRibbonButtonSetMenu(AVRibbonKitElement button, AVMenu menu, ASBool flag)
{
    // The bar is not needed, so its parameter has no name; RibbonService still supplies the try.
    // The menu is checked against the application's menu list before the button gets the pointer,
    // and a menu that fails the check leaves the button's present menu in place.
    RibbonService([&](CVqAVRibbonBar&) {
        KitElement* e = Kit(button);
        CVqAVApp* app = CVqAVApp::Current();
        if (e && e->IsButton() && app && app->Menus().IsMenu(menu))
            e->SetMenu(menu, flag != 0);
    });
}

namespace {

// Has its own try because AddImage is called on the class, without a bar. Kit may give null, which
// is passed on, so that method has to cope with it. blank is true for the general element services
// and false for the palette ones.
ASUns8 AddImage(AVRibbonKitElement element, AVRibbonImages images, ASInt32 index, CVqAVRibbonBar::ImageSize size,
                bool blank)
{
    try {
        return CVqAVRibbonBar::AddImage(Kit(element), images, index, size, blank) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// One function for both texts, chosen by description. A null text becomes the empty string, so
// passing null clears the text instead of building a string from a null pointer.
void SetText(KitElement* kit, const char* text, bool description)
{
    if (!kit)
        return;
    if (description)
        kit->SetDescription(text ? text : "");
    else
        kit->SetToolTip(text ? text : "");
}

}  // namespace

ASUns8 VqAVRibbonElementAddSmallImage(AVRibbonKitElement element, AVRibbonImages images, ASInt32 index)
{
    return AddImage(element, images, index, CVqAVRibbonBar::ImageSize::Small, true);
}

ASUns8 VqAVRibbonElementAddLargeImage(AVRibbonKitElement element, AVRibbonImages images, ASInt32 index)
{
    return AddImage(element, images, index, CVqAVRibbonBar::ImageSize::Large, true);
}

ASUns8 VqAVRibbonPaletteButtonAddSmallImage(AVRibbonKitElement element, AVRibbonImages images, ASInt32 index)
{
    // Differs from the general element service in the last argument alone, and does not check here
    // that the element is a palette button.
    return AddImage(element, images, index, CVqAVRibbonBar::ImageSize::Small, false);
}

ASUns8 VqAVRibbonPaletteButtonAddLargeImage(AVRibbonKitElement element, AVRibbonImages images, ASInt32 index)
{
    return AddImage(element, images, index, CVqAVRibbonBar::ImageSize::Large, false);
}

void VqAVRibbonElementSetToolTipText(AVRibbonKitElement element, const char* text)
{
    RibbonService([&](CVqAVRibbonBar&) { SetText(Kit(element), text, false); });
}

void VqAVRibbonElementSetDescription(AVRibbonKitElement element, const char* text)
{
    RibbonService([&](CVqAVRibbonBar&) { SetText(Kit(element), text, true); });
}

void VqAVRibbonCheckBoxSetToolTipText(AVRibbonKitElement checkBox, const char* text)
{
    // Forwards to the service for any element and does not check that this one is a check box.
    VqAVRibbonElementSetToolTipText(checkBox, text);
}

void VqAVRibbonCheckBoxSetDescription(AVRibbonKitElement checkBox, const char* text)
{
    VqAVRibbonElementSetDescription(checkBox, text);
}

AVRibbonImages VqAVRibbonPaletteButtonGetImages(AVRibbonKitElement gallery)
{
    return RibbonService<AVRibbonImages>(nullptr, [&](CVqAVRibbonBar&) -> AVRibbonImages {
        // dynamic_cast of a null pointer gives null, so a stale handle and an element of another
        // class end in the same test. ImagesRecord is reached through the derived class, so
        // comparing Class() would not be enough here.
        auto* palette = dynamic_cast<CVqAVRibbonPaletteButton*>(Kit(gallery));
        return palette ? palette->ImagesRecord() : nullptr;
    });
}

ASInt32 VqAVRibbonPaletteButtonGetSelected(AVRibbonKitElement gallery)
{
    return RibbonService<ASInt32>(-1, [&](CVqAVRibbonBar&) -> ASInt32 {
        KitElement* kit = Kit(gallery);
        // -1 covers a stale handle and another class. VqAVRibbonPaletteButtonSetSelected passes on
        // the same number for no selection, so a caller cannot tell these cases apart.
        return kit && kit->Class() == KitClass::PaletteButton ? kit->Selected() : -1;
    });
}

void VqAVRibbonPaletteButtonSetSelected(AVRibbonKitElement gallery, ASInt32 index)
{
    RibbonService([&](CVqAVRibbonBar&) {
        KitElement* kit = Kit(gallery);
        // Negative indices are brought to the one value -1 before they reach the element: -5 is
        // passed on as -1.
        if (kit && kit->Class() == KitClass::PaletteButton)
            kit->SetSelected(index < 0 ? -1 : index);
    });
}

ASBool VqAVRibbonPaletteButtonSetItems(AVRibbonKitElement gallery, AVRibbonImages images,
                                       const char* const* groupNames, const ASInt32* groupSizes, ASInt32 groupCount)
{
    return RibbonService<ASBool>(0, [&](CVqAVRibbonBar&) -> ASBool {
        // The names and sizes of the groups are two arrays counted by groupCount. Kit's answer
        // goes on untested, so SetPaletteItems has to cope with a null element.
        return CVqAVRibbonBar::SetPaletteItems(Kit(gallery), images, groupNames, groupSizes, groupCount) ? 1 : 0;
    });
}

AVRibbonElement VqAVRibbonButtonsGroupGetButton(AVRibbonKitElement group, ASAtom element)
{
    return RibbonService<AVRibbonElement>(nullptr, [&](CVqAVRibbonBar& r) {
        // There is no bar handle here; the group itself is tested, for being live but not for its
        // class.
        KitElement* g = Kit(group);
        return g ? r.ButtonsGroupGetButton(g, element) : nullptr;
    });
}

AVRibbonElement VqAVRibbonButtonsGroupAddButton(AVRibbonKitElement group, ASAtom element, AVRibbonKitElement kit)
{
    return RibbonService<AVRibbonElement>(nullptr, [&](CVqAVRibbonBar& r) {
        // Group and button are separate kit handles and both must be live, or
        // ButtonsGroupAddButton is not called.
        KitElement* g = Kit(group);
        KitElement* e = Kit(kit);
        return g && e ? r.ButtonsGroupAddButton(g, element, e) : nullptr;
    });
}

AVRibbonKitElement VqAVRibbonLabelNew(const char* text)
{
    return RibbonService<AVRibbonKitElement>(nullptr, [&](CVqAVRibbonBar& r) { return Handle(r.NewLabel(text)); });
}

void VqAVRibbonElementSetText(AVRibbonKitElement element, const char* text)
{
    RibbonService([&](CVqAVRibbonBar&) {
        if (KitElement* kit = Kit(element)) {
            // A null text gives an empty caption.
            kit->SetText(text ? text : "");
            // A new caption may change the element's width.
            kit->Changed(true);
        }
    });
}

void VqAVRibbonElementSetKeyTip(AVRibbonKitElement element, const char* keyTip, const char* menuKeyTip)
{
    RibbonService([&](CVqAVRibbonBar&) {
        // Each key tip is replaced by an empty string on its own, so null for one of them clears
        // that one and does not keep the old text.
        if (KitElement* kit = Kit(element))
            kit->SetKeyTip(keyTip ? keyTip : "", menuKeyTip ? menuKeyTip : "");
    });
}

void VqAVRibbonButtonSetDefaultCommand(AVRibbonKitElement button, ASBool on)
{
    RibbonService([&](CVqAVRibbonBar&) {
        // The class is not checked: any live element gets the setting, unlike in the combo box
        // services.
        if (KitElement* kit = Kit(button))
            kit->SetDefaultCommand(on != 0);
    });
}

ASInt32 VqAVRibbonElementGetImageIndex(AVRibbonKitElement element, ASBool large)
{
    return RibbonService<ASInt32>(-1, [&](CVqAVRibbonBar&) -> ASInt32 {
        const KitElement* kit = Kit(element);
        // Reads from left to right: no element gives -1, then large picks between the two indices.
        // VqAVRibbonElementSetImageIndex takes -1 for no image, so the two cases look alike to a
        // caller.
        return !kit ? -1 : large ? kit->LargeImage() : kit->SmallImage();
    });
}

void VqAVRibbonElementSetImageIndex(AVRibbonKitElement element, ASBool large, ASInt32 index)
{
    RibbonService([&](CVqAVRibbonBar&) {
        KitElement* kit = Kit(element);
        // Image indices refer to the category's lists, so an element without a category has
        // nothing to check an index against and the call does nothing.
        const vq::ui::KitCategory* category = kit ? kit->Category() : nullptr;
        // Only a position in the element's own category list, or none.
        if (!category)
            return;
        // The count is that of the list for the requested size, as the two lists can differ in
        // length. With 4 images, -1 to 3 pass and 4 is refused.
        const int count = large ? category->LargeImages().Count() : category->SmallImages().Count();
        if (index < -1 || index >= count)
            return;
        large ? kit->SetLargeImage(index) : kit->SetSmallImage(index);
    });
}

// Combo box items and colour buttons. Each answers its null value for an
// element of another class.
namespace {

// Kit with a class check on top, so that combo box and colour methods are called just on an
// element of the matching class.
KitElement* KitOf(AVRibbonKitElement element, KitClass kitClass)
{
    KitElement* kit = Kit(element);
    return kit && kit->Class() == kitClass ? kit : nullptr;
}

// The picture of an icon record: a program icon by name, or its SVG text.
vq::ui::KitImage PreviewOf(const AVIconRec* icon)
{
    vq::ui::KitImage image;
    // The image is returned empty when the record is missing or its size field is not exactly
    // sizeof(AVIconRec). The size test has to come before name and svg are read, because a record
    // of another layout may not have them in the same place.
    if (!icon || icon->size != sizeof(AVIconRec))
        return image;
    // A name wins over SVG text when both are set. With svgLength 0 the text must be
    // zero-terminated, as strlen measures it; with svgLength 20 exactly 20 bytes are taken and no
    // terminator is needed.
    if (icon->name)
        image.icon = icon->name;
    else if (icon->svg)
        image.svg.assign(icon->svg, icon->svgLength ? icon->svgLength : std::strlen(icon->svg));
    return image;
}

}  // namespace

ASInt32 VqAVRibbonComboBoxAddItem(AVRibbonKitElement combo, const char* text, void* data)
{
    // data is handed on as a bare pointer, and VqAVRibbonComboBoxGetCurItem gives the item's
    // pointer back. Nothing at this level frees it, so what it points to remains the plug-in's
    // concern.
    return RibbonService<ASInt32>(-1, [&](CVqAVRibbonBar&) -> ASInt32 {
        KitElement* kit = KitOf(combo, KitClass::ComboBox);
        return kit ? kit->AddComboItem(text ? text : "", data) : -1;
    });
}

void VqAVRibbonComboBoxRemoveAllItems(AVRibbonKitElement combo)
{
    RibbonService([&](CVqAVRibbonBar&) {
        if (KitElement* kit = KitOf(combo, KitClass::ComboBox))
            kit->RemoveAllComboItems();
    });
}

void VqAVRibbonComboBoxSelectItem(AVRibbonKitElement combo, ASInt32 index)
{
    RibbonService([&](CVqAVRibbonBar&) {
        if (KitElement* kit = KitOf(combo, KitClass::ComboBox))
            kit->SelectComboItem(index);
    });
}

ASInt32 VqAVRibbonComboBoxGetCurItem(AVRibbonKitElement combo, char** text, void** data)
{
    // Both outputs are cleared before the service runs, so they are null on the paths that give no
    // value, including a missing application object.
    if (text)
        *text = nullptr;
    if (data)
        *data = nullptr;
    return RibbonService<ASInt32>(-1, [&](CVqAVRibbonBar&) -> ASInt32 {
        const KitElement* kit = KitOf(combo, KitClass::ComboBox);
        const ASInt32 index = kit ? kit->CurComboItem() : -1;
        // The text of the current item, else the box's own text, else an empty string for a bad
        // handle. The last branch is a temporary, so the whole expression is a value of its own,
        // which the const reference keeps alive to the end of the lambda.
        const std::string& shown = index >= 0 ? kit->ComboItems()[static_cast<std::size_t>(index)].text
                                   : kit       ? kit->ComboText()
                                               : std::string();
        // Text that belongs to no current item still goes out: with 12 in the box and no current
        // item, text gets a copy of 12 while the result is -1. An item with an empty text gives an
        // allocated empty string; no item and no text leave null.
        if (text && (index >= 0 || !shown.empty())) {
            // One byte more for the terminator. The block comes from VqASMemAlloc and passes to
            // the caller, who has to free it with the matching routine.
            auto* copy = static_cast<char*>(vq::hft::VqASMemAlloc(shown.size() + 1));
            // data has not been written yet, so a failed allocation leaves both outputs null.
            if (!copy)
                return -1;
            std::memcpy(copy, shown.c_str(), shown.size() + 1);
            *text = copy;
        }
        // From here on a list item is needed, since text without one has no data to give.
        if (index < 0)
            return -1;
        if (data)
            *data = kit->ComboItems()[static_cast<std::size_t>(index)].data;
        return index;
    });
}

void VqAVRibbonComboBoxSetText(AVRibbonKitElement combo, const char* text)
{
    RibbonService([&](CVqAVRibbonBar&) {
        if (KitElement* kit = KitOf(combo, KitClass::ComboBox))
            kit->SetComboText(text ? text : "");
    });
}

void VqAVRibbonComboBoxSetItemFace(AVRibbonKitElement combo, ASInt32 index, const char* face, const AVIconRec* image)
{
    // PreviewOf turns a null image into an empty one, and a null face becomes the empty string, so
    // a plug-in may leave out either.
    RibbonService([&](CVqAVRibbonBar&) {
        if (KitElement* kit = KitOf(combo, KitClass::ComboBox))
            kit->SetComboItemFace(index, face ? face : "", PreviewOf(image));
    });
}

void VqAVRibbonColorButtonSetColor(AVRibbonKitElement button, ASUns32 color)
{
    // The mask drops the top byte and leaves three bytes of colour: 0xFF336699 is passed on as
    // 0x00336699.
    RibbonService([&](CVqAVRibbonBar&) {
        if (KitElement* kit = KitOf(button, KitClass::ColorButton))
            kit->SetColor(color & 0x00FFFFFF);
    });
}

ASUns32 VqAVRibbonColorButtonGetColor(AVRibbonKitElement button)
{
    // 0 is the answer for an element of another class and also a possible colour, so it does not
    // prove a failure.
    return RibbonService<ASUns32>(0, [&](CVqAVRibbonBar&) -> ASUns32 {
        const KitElement* kit = KitOf(button, KitClass::ColorButton);
        return kit ? kit->Color() : 0;
    });
}

void VqAVRibbonColorButtonEnableOtherButton(AVRibbonKitElement button, const char* text)
{
    // A null text is passed on as the empty string; the call is not skipped.
    RibbonService([&](CVqAVRibbonBar&) {
        if (KitElement* kit = KitOf(button, KitClass::ColorButton))
            kit->SetOtherColorText(text ? text : "");
    });
}
