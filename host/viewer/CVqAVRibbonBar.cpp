// The ribbon registry and the elements the host makes for plug-ins. The
// standard ribbon's contents are in CVqAVRibbonStandard.cpp.

#include "host/viewer/CVqAVRibbonBar.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVRaise.h"
#include "platform/sys/VqSysSettings.h"

namespace {

using vq::ui::KitClass;
using vq::ui::KitElement;
using vq::ui::KitImage;

// Names of the two values under kStateKey in the current user's settings. SaveState writes them
// and LoadState reads them, so renaming one loses what users have stored.
constexpr const char* kActiveCategoryValue = "ActiveCategory";
constexpr const char* kMinimizedValue = "Minimized";

// The image an icon record stands for; a record that is not one is blank.
KitImage ImageOf(const AVIconRec* icon)
{
    // The size field tells whether the caller filled in the record layout this code knows. A name
    // wins over SVG data when both are set. An svgLength of 0 means the SVG text ends at its null
    // character, so strlen measures it.
    KitImage image;
    if (!icon || icon->size != sizeof(AVIconRec))
        return image;
    if (icon->name)
        image.icon = icon->name;
    else if (icon->svg)
        image.svg.assign(icon->svg, icon->svgLength ? icon->svgLength : std::strlen(icon->svg));
    return image;
}

bool IsImageList(AVRibbonImages images)
{
    // An empty list may come without an icon array; with a count above 0 the array is required,
    // because callers index it up to count without looking again.
    return images && images->size == sizeof(AVRibbonImagesRec) && images->count >= 0 &&
           (images->count == 0 || images->icons);
}

// Runs a procedure of a plug-in: whatever it throws ends only that call,
// and a call that raised answers false.
ASBool CallProc(AVRibbonProc proc, void* data)
{
    // Anything thrown is swallowed here so that it doesn't unwind into the frame's command
    // handling. For computeEnabled and computeMarked the false answer means disabled and
    // unchecked.
    try {
        return proc(data);
    } catch (...) {
        return false;
    }
}

template <class Record, class Match>
Record* FindIn(const std::vector<std::unique_ptr<Record>>& list, Match&& match)
{
    // Looks at this one level only and gives the first match; FindTree is the variant that
    // descends. The pointer stays owned by the list.
    for (const auto& r : list)
        if (match(*r))
            return r.get();
    return nullptr;
}

// Pre-order through an element list and the sub-elements of each.
template <class Match>
AVRibbonElementRec* FindTree(const std::vector<std::unique_ptr<AVRibbonElementRec>>& list, Match&& match)
{
    // An element is tested before its sub-elements, and those before its next sibling. With
    // duplicate names or ids the first in that order wins, so a parent hides a descendant with the
    // same key.
    for (const auto& r : list) {
        if (match(*r))
            return r.get();
        if (AVRibbonElementRec* found = FindTree(r->subElements, match))
            return found;
    }
    return nullptr;
}

// The position a new entry takes in a list of count: negative or past the
// end appends.
std::size_t Position(ASInt32 index, std::size_t count)
{
    // In a list of 3, an index of 1 stays 1, while -1, 3 and 5 all give 3. The sign is tested
    // before the cast, which would turn -1 into a huge number.
    return index < 0 || static_cast<std::size_t>(index) > count ? count : static_cast<std::size_t>(index);
}

}  // namespace

CVqAVRibbonButton::CVqAVRibbonButton(int id, const std::string& text, int smallImage, int largeImage, bool flag)
    : KitElement(KitClass::Button, id, text)
{
    // The image arguments are positions in the category's image lists, the numbers AddImage gets
    // back from Add. NewButton passes -1 for both, and AddImage sets them later.
    SetSmallImage(smallImage);
    SetLargeImage(largeImage);
    SetAlwaysShowDescription(flag);
}

CVqAVRibbonPaletteButton::CVqAVRibbonPaletteButton(int id, const std::string& text)
    : KitElement(KitClass::PaletteButton, id, text)
{
    // A plug-in's gallery shows pictures 80 pixels wide (the stamps').
    PaletteImages() = vq::ui::KitImageList(80);
}

void CVqAVRibbonPaletteButton::OnShowPopupMenu()
{
    // The plug-in's dropDown procedure runs each time the menu is about to show, which lets it
    // refill the gallery first. The record is found through the bar, and that search covers the
    // category panels only, so a gallery without a record there runs no procedure.
    try {
        auto* bar = dynamic_cast<CVqAVRibbonBar*>(Bar());
        AVRibbonElement record = bar ? bar->FindElementByKitElement(this) : nullptr;
        if (record && record->dropDown)
            record->dropDown(record->dropDownData);
    } catch (...) {
        // The gallery opens as it is.
    }
}

AVRibbonImages CVqAVRibbonPaletteButton::ImagesRecord()
{
    const std::vector<KitImage>& images = PaletteImages().Images();
    // The result borrows everything: the icons point into the strings of the palette's images, and
    // the record points at mIcons. Changing the palette makes those pointers stale, and the next
    // call refills the same mIcons and mRecord, so a caller who needs the pictures longer has to
    // copy them.
    mIcons.assign(images.size(), AVIconRec{});
    for (std::size_t i = 0; i < images.size(); ++i) {
        AVIconRec& icon = mIcons[i];
        icon.size = sizeof(AVIconRec);
        if (!images[i].icon.empty())
            icon.name = images[i].icon.c_str();
        else if (!images[i].svg.empty()) {
            icon.svg = images[i].svg.c_str();
            icon.svgLength = static_cast<ASSize_t>(images[i].svg.size());
        }
    }
    mRecord.size = sizeof(AVRibbonImagesRec);
    mRecord.icons = mIcons.data();
    mRecord.count = static_cast<ASInt32>(mIcons.size());
    return &mRecord;
}

CVqAVRibbonBar::CVqAVRibbonBar(CVqAVApp& app) : mApp(app) {}

CVqAVRibbonBar::~CVqAVRibbonBar()
{
    // The window lets go before the records and the kit objects go.
    if (View* view = GetView()) {
        // The view is detached before it is told, so the bar no longer refers to it while
        // ModelGone runs.
        SetView(nullptr);
        view->ModelGone();
    }
}

std::unique_ptr<AVRibbonElementRec> CVqAVRibbonBar::NewRecord(ASAtom name, KitElement* kit)
{
    // Makes the record that stands for a kit element and enters its address in mElementSet. The
    // set doesn't own records, so whoever destroys one must call Forget first, or the set keeps
    // the address of freed memory. The command id is copied from the kit element here.
    auto record = std::make_unique<AVRibbonElementRec>();
    record->commandId = static_cast<ASUns32>(kit->Id());
    record->name = name;
    record->kit = kit;
    mElementSet.insert(record.get());
    return record;
}

void CVqAVRibbonBar::Forget(AVRibbonElementRec& record)
{
    // Sub-records go first, since freeing this record frees them too and their addresses must not
    // stay in the set. The record itself isn't freed; its owner does that afterwards.
    for (const auto& sub : record.subElements)
        Forget(*sub);
    mElementSet.erase(&record);
}

void CVqAVRibbonBar::DropSubElements(AVRibbonElementRec& record)
{
    // Unregisters the whole subtree before clear frees it. Only records go; the kit elements they
    // pointed at are the business of the kit call made beforehand by the caller.
    for (const auto& sub : record.subElements)
        Forget(*sub);
    record.subElements.clear();
}

AVRibbonCategory CVqAVRibbonBar::FindCategory(ASAtom category) const
{
    return FindIn(mCategories, [&](const AVRibbonCategoryRec& c) { return c.name == category; });
}

AVRibbonCategory CVqAVRibbonBar::AddCategory(ASAtom category, const char* title)
{
    // Adding a name that exists returns the category already there, and the title given is
    // ignored.
    if (AVRibbonCategory found = FindCategory(category))
        return found;
    const std::string text = title ? title : "";
    // Two names can't share one title: the second is refused with null. A null title counts as the
    // empty one, so a second untitled category is refused as well.
    for (const auto& c : mCategories)
        if (c->kit->Title() == text)
            return nullptr;
    try {
        auto record = std::make_unique<AVRibbonCategoryRec>();
        // Room is made before the kit gets its category, so that the push_back below needs no
        // allocation that could fail and leave a kit category without a record.
        mCategories.reserve(mCategories.size() + 1);
        mCategorySet.reserve(mCategorySet.size() + 1);
        record->name = category;
        record->kit = KitBar::AddCategory(text);
        mCategorySet.insert(record.get());
        mCategories.push_back(std::move(record));
        return mCategories.back().get();
    } catch (...) {
        return nullptr;
    }
}

AVRibbonPanel CVqAVRibbonBar::GetPanel(ASAtom category, ASAtom panel) const
{
    // Panel names need to be unique only within their category, so the lookup takes both names.
    AVRibbonCategory c = FindCategory(category);
    return c ? FindIn(c->panels, [&](const AVRibbonPanelRec& p) { return p.name == panel; }) : nullptr;
}

AVRibbonPanel CVqAVRibbonBar::AddPanel(ASInt32 index, ASAtom category, ASAtom panel, const char* title, AVIcon icon)
{
    // As with categories, an existing panel is returned as it is; index, title and icon are then
    // ignored.
    if (AVRibbonPanel found = GetPanel(category, panel))
        return found;
    AVRibbonCategory c = FindCategory(category);
    if (!c)
        return nullptr;
    try {
        const int count = c->kit->PanelCount();
        // An index past the end puts the panel before the last one, as the
        // kit's insertion did; with no panel at all it goes at the end.
        int at = index < 0 ? -1 : index;
        // With 3 panels, index 7 becomes 2 and the new panel lands before the last, while index 3
        // stays and goes at the end. With none, index 5 becomes -1.
        if (at > count)
            at = count - 1;
        auto record = std::make_unique<AVRibbonPanelRec>();
        c->panels.reserve(c->panels.size() + 1);
        mPanelSet.reserve(mPanelSet.size() + 1);
        record->name = panel;
        record->kit = c->kit->InsertPanel(at, title ? title : "", ImageOf(icon));
        mPanelSet.insert(record.get());
        // Uses the corrected position, not the caller's index, so that the records follow the
        // order of the kit's panels. Position turns -1 into the end.
        const auto it = c->panels.begin() + static_cast<std::ptrdiff_t>(Position(at, c->panels.size()));
        return c->panels.insert(it, std::move(record))->get();
    } catch (...) {
        return nullptr;
    }
}

ASInt32 CVqAVRibbonBar::PanelGetIndex(AVRibbonPanel panel)
{
    if (!panel || !panel->kit || !panel->kit->Category())
        return -1;
    // The kit's own order is asked, not the position of the record in its list.
    return panel->kit->Category()->IndexOf(panel->kit);
}

AVRibbonElement CVqAVRibbonBar::GetPanelElement(ASAtom category, ASAtom panel, ASAtom element) const
{
    AVRibbonPanel p = GetPanel(category, panel);
    return p ? FindIn(p->elements, [&](const AVRibbonElementRec& e) { return e.name == element; }) : nullptr;
}

AVRibbonElement CVqAVRibbonBar::AddPanelElement(ASInt32 index, ASAtom category, ASAtom panel, ASAtom element,
                                                KitElement* kit)
{
    AVRibbonPanel p = GetPanel(category, panel);
    // The element name must be new in this panel, and the kit element must be live and not yet in
    // a container. On any refusal null comes back and the element still belongs to the caller, who
    // can free it with DestroyElement.
    if (!p || GetPanelElement(category, panel, element) || !KitElement::IsLive(kit) || kit->IsPlaced())
        return nullptr;
    std::unique_ptr<AVRibbonElementRec> record;
    try {
        // Both containers grow before the kit takes the element. Once Insert has succeeded, adding
        // the record needs no new room in the list.
        p->elements.reserve(p->elements.size() + 1);
        mElementSet.reserve(mElementSet.size() + 1);
        record = NewRecord(element, kit);
        const int count = p->kit->Count();
        const int at = index < 0 || index > count ? count : index;
        p->kit->Insert(at, kit);
        const auto it = p->elements.begin() + static_cast<std::ptrdiff_t>(Position(at, p->elements.size()));
        return p->elements.insert(it, std::move(record))->get();
    } catch (...) {
        // The record is still held here if the kit's Insert threw. It has to leave mElementSet
        // before the unique_ptr frees it on return.
        if (record)
            Forget(*record);
        return nullptr;
    }
}

AVRibbonElement CVqAVRibbonBar::SetPanelElement(ASAtom category, ASAtom panel, ASAtom element, KitElement* kit)
{
    AVRibbonPanel p = GetPanel(category, panel);
    if (!p)
        return nullptr;
    AVRibbonElement record = GetPanelElement(category, panel, element);
    // An element name not yet in the panel is simply added at the end, so callers can use this to
    // set an element whether or not it exists.
    if (!record)
        return AddPanelElement(-1, category, panel, element, kit);
    if (!KitElement::IsLive(kit) || kit->IsPlaced())
        return nullptr;
    // The record's own element is replaced, whatever other element carries
    // the same id; the sub items below it go with it.
    if (!p->kit->Replace(record->kit, kit))
        return nullptr;
    // The record keeps its address, so handles to it stay usable, and its procedures stay set.
    // Nothing is touched until Replace has succeeded; the sub-records are dropped after it.
    record->kit = kit;
    DropSubElements(*record);
    RecalcLayout();
    return record;
}

AVRibbonElement CVqAVRibbonBar::FindAppMenuElementByName(ASAtom element) const
{
    // Searches the sub-elements too, so a name used deep in the application menu counts as taken
    // when AddAppMenuElement checks for it.
    return FindTree(mAppMenu, [&](const AVRibbonElementRec& e) { return e.name == element; });
}

AVRibbonElement CVqAVRibbonBar::FindAppMenuElementByID(ASUns32 commandId) const
{
    return FindTree(mAppMenu, [&](const AVRibbonElementRec& e) { return e.commandId == commandId; });
}

AVRibbonElement CVqAVRibbonBar::AddAppMenuElement(ASAtom element, KitElement* kit, ASInt32 index)
{
    // For a name already in the menu the existing record is returned and kit isn't used: it stays
    // unplaced and the caller's to free. Compare record->kit with the element passed in to tell
    // the two cases apart.
    if (AVRibbonElement found = FindAppMenuElementByName(element))
        return found;
    if (!mAppMenuPanel || !KitElement::IsLive(kit) || kit->IsPlaced())
        return nullptr;
    std::unique_ptr<AVRibbonElementRec> record;
    try {
        mAppMenu.reserve(mAppMenu.size() + 1);
        mElementSet.reserve(mElementSet.size() + 1);
        record = NewRecord(element, kit);
        const int count = mAppMenuPanel->Count();
        mAppMenuPanel->Insert(index < 0 || index > count ? count : index, kit);
        const auto it = mAppMenu.begin() + static_cast<std::ptrdiff_t>(Position(index, mAppMenu.size()));
        return mAppMenu.insert(it, std::move(record))->get();
    } catch (...) {
        // Reached with a record when the kit refused the element by throwing; the set must let go
        // of the address before the record is freed.
        if (record)
            Forget(*record);
        return nullptr;
    }
}

AVRibbonElement CVqAVRibbonBar::FindPanelElementByID(ASUns32 commandId) const
{
    // Goes through categories and panels in their stored order and into sub-elements, so the first
    // record with the id wins.
    for (const auto& c : mCategories)
        for (const auto& p : c->panels)
            if (AVRibbonElement found =
                    FindTree(p->elements, [&](const AVRibbonElementRec& e) { return e.commandId == commandId; }))
                return found;
    return nullptr;
}

AVRibbonElement CVqAVRibbonBar::FindElementByKitElement(const KitElement* kit) const
{
    // Compares addresses, not ids: groups and labels are all made with id 0, so an id couldn't
    // tell them apart. Application menu elements aren't searched.
    if (!kit)
        return nullptr;
    for (const auto& c : mCategories)
        for (const auto& p : c->panels)
            if (AVRibbonElement found = FindTree(p->elements, [&](const AVRibbonElementRec& e) { return e.kit == kit; }))
                return found;
    return nullptr;
}

AVRibbonElement CVqAVRibbonBar::FindSubItemByName(ASAtom element, AVRibbonElement record) const
{
    if (!IsElement(record))
        return nullptr;
    // Starts below the record, so the record itself never matches, but items at any depth under it
    // do.
    return FindTree(record->subElements, [&](const AVRibbonElementRec& e) { return e.name == element; });
}

AVRibbonElement CVqAVRibbonBar::AddSubItem(AVRibbonElement record, ASAtom element, KitElement* kit)
{
    if (!IsElement(record) || !record->kit->IsButton() || !KitElement::IsLive(kit))
        return nullptr;
    // Set only once the list owns the new record. In the handler it tells whether there is a
    // record to unregister and remove, or whether making it already failed.
    AVRibbonElementRec* made = nullptr;
    try {
        record->subElements.reserve(record->subElements.size() + 1);
        record->subElements.push_back(NewRecord(element, kit));
        made = record->subElements.back().get();
        record->kit->AddSubItem(kit);
        return made;
    } catch (...) {
        // The new record goes again; the kit element stays the caller's.
        if (made) {
            Forget(*made);
            record->subElements.pop_back();
        }
        return nullptr;
    }
}

AVRibbonElement CVqAVRibbonBar::ReplaceElement(AVRibbonElement record, ASAtom element, KitElement* kit)
{
    if (!IsElement(record) || !KitElement::IsLive(kit))
        return nullptr;
    // The replacement goes through the panel that holds the parent element, so an element that
    // isn't in a panel yet can't have its sub items replaced.
    vq::ui::KitPanel* panel = record->kit->Panel();
    AVRibbonElement sub = FindSubItemByName(element, record);
    if (!panel || !sub || kit->IsPlaced())
        return nullptr;
    // The sub item of the record is replaced itself, not the first element
    // that happens to carry its id.
    if (!panel->Replace(sub->kit, kit))
        return nullptr;
    // The sub item's record survives with its name and procedures and now stands for the new
    // element; records below it belonged to the old one and are dropped.
    sub->kit = kit;
    DropSubElements(*sub);
    RecalcLayout();
    return sub;
}

void CVqAVRibbonBar::RemoveAllSubItems(AVRibbonElement record)
{
    if (!IsElement(record) || record->subElements.empty() || !record->kit->IsButton())
        return;
    // The kit deletes its items, and the records of them go too: nothing is
    // left that points at a deleted element.
    record->kit->RemoveAllSubItems();
    DropSubElements(*record);
}

ASInt32 CVqAVRibbonBar::ElementGetIndex(AVRibbonElement record) const
{
    if (!IsElement(record))
        return -1;
    // Gives -1 both for an unknown record and for an element that sits in no panel.
    vq::ui::KitPanel* panel = record->kit->Panel();
    return panel ? panel->IndexOf(record->kit) : -1;
}

bool CVqAVRibbonBar::AddAccelerator(AVRibbonElement record, char key, ASUns16 modifiers)
{
    if (!IsElement(record))
        return false;
    // The key is tied to the command id, not to the record, so pressing it takes the same route by
    // id as any other command.
    return mApp.AppFrame().AddAccelerator(static_cast<ASInt32>(record->commandId), key, modifiers);
}

AVRibbonElement CVqAVRibbonBar::ButtonsGroupGetButton(const KitElement* group, ASAtom element) const
{
    // The group is found by address and must therefore already have a record in a panel. Only its
    // direct buttons are searched, not items nested below them.
    AVRibbonElement record = FindElementByKitElement(group);
    return record ? FindIn(record->subElements, [&](const AVRibbonElementRec& e) { return e.name == element; })
                  : nullptr;
}

AVRibbonElement CVqAVRibbonBar::ButtonsGroupAddButton(KitElement* group, ASAtom element, KitElement* kit)
{
    AVRibbonElement record = FindElementByKitElement(group);
    // A group that was made but not yet added to a panel has no record and is refused, so the
    // group is placed first and its buttons are added afterwards.
    if (!record || ButtonsGroupGetButton(group, element) || record->kit->Class() != KitClass::ButtonsGroup ||
        !KitElement::IsLive(kit))
        return nullptr;
    std::unique_ptr<AVRibbonElementRec> made;
    try {
        // Reserved up front so that, once the kit has taken the button, push_back can't fail for
        // want of memory and lose its record.
        record->subElements.reserve(record->subElements.size() + 1);
        mElementSet.reserve(mElementSet.size() + 1);
        made = NewRecord(element, kit);
        record->kit->AddSubItem(kit);
        record->subElements.push_back(std::move(made));
        return record->subElements.back().get();
    } catch (...) {
        if (made)
            Forget(*made);
        return nullptr;
    }
}

ASInt32 CVqAVRibbonBar::TakeId(ASInt32 id)
{
    // Only the ribbon's range hands out ids; once it is used up nothing
    // more is made, so no id strays past the range the frame routes.
    return id == -1 ? mApp.AppFrame().Commands().RibbonIds().Draw() : id;
}

namespace {

template <class Make>
KitElement* MakeElement(Make&& make)
{
    // Turns any failure while making an element, such as running out of memory, into null, so no
    // exception leaves the New methods.
    try {
        return make();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

KitElement* CVqAVRibbonBar::NewButton(const char* text, bool flag, ASInt32 id)
{
    return MakeElement([&]() -> KitElement* {
        // An id of -1 asks for a fresh one; any other value is used as given. TakeId answering 0
        // means no id, so nothing is made, and passing 0 as the id has the same result.
        const ASInt32 taken = TakeId(id);
        return taken ? new CVqAVRibbonButton(taken, text ? text : "", -1, -1, flag) : nullptr;
    });
}

KitElement* CVqAVRibbonBar::NewButtonsGroup()
{
    // Groups have id 0 and draw none from the ribbon's range; code that needs their record looks
    // it up by address.
    return MakeElement([] { return new KitElement(KitClass::ButtonsGroup, 0, ""); });
}

KitElement* CVqAVRibbonBar::NewComboBox(bool hasEditBox, ASInt32 width, ASInt32 id)
{
    return MakeElement([&]() -> KitElement* {
        const ASInt32 taken = TakeId(id);
        if (!taken)
            return nullptr;
        auto* box = new KitElement(KitClass::ComboBox, taken, "");
        box->SetHasEditBox(hasEditBox);
        box->SetWidth(width);
        return box;
    });
}

KitElement* CVqAVRibbonBar::NewFontComboBox(ASInt32 fontType, ASUns8 charSet, ASUns8 pitchAndFamily, ASInt32 width)
{
    return MakeElement([&]() -> KitElement* {
        // No id can be passed for a font box: it draws from the ribbon's range each time.
        const ASInt32 taken = TakeId(-1);
        if (!taken)
            return nullptr;
        auto* box = new KitElement(KitClass::FontComboBox, taken, "");
        box->SetHasEditBox(true);
        box->SetWidth(width);
        box->SetFonts({fontType, charSet, pitchAndFamily});
        return box;
    });
}

KitElement* CVqAVRibbonBar::NewCheckBox(const char* text, ASInt32 id)
{
    return MakeElement([&]() -> KitElement* {
        const ASInt32 taken = TakeId(id);
        return taken ? new KitElement(KitClass::CheckBox, taken, text ? text : "") : nullptr;
    });
}

KitElement* CVqAVRibbonBar::NewLabel(const char* text)
{
    return MakeElement([&] { return new KitElement(KitClass::Label, 0, text ? text : ""); });
}

KitElement* CVqAVRibbonBar::NewPaletteButton(const char* text, ASInt32 id)
{
    return MakeElement([&]() -> KitElement* {
        const ASInt32 taken = TakeId(id);
        return taken ? new CVqAVRibbonPaletteButton(taken, text ? text : "") : nullptr;
    });
}

KitElement* CVqAVRibbonBar::NewColorButton(const char* text, ASUns32 color, ASInt32 id)
{
    return MakeElement([&]() -> KitElement* {
        const ASInt32 taken = TakeId(id);
        if (!taken)
            return nullptr;
        auto* button = new KitElement(KitClass::ColorButton, taken, text ? text : "");
        button->SetColor(color);
        return button;
    });
}

void CVqAVRibbonBar::DestroyElement(KitElement* kit)
{
    // A placed element belongs to the kit, which deletes it with its
    // container; deleting it here would leave the container pointing at it.
    if (KitElement::IsLive(kit) && !kit->IsPlaced())
        delete kit;
}

bool CVqAVRibbonBar::AddImage(KitElement* kit, AVRibbonImages images, ASInt32 index, ImageSize size, bool blank)
{
    if (!KitElement::IsLive(kit) || !IsImageList(images))
        return false;
    // Images live in the category's lists and the element keeps only a position in them. The
    // element must therefore be placed in a panel of a category before it can get an image.
    vq::ui::KitCategory* category = kit->Category();
    if (!category)
        return false;
    KitImage image;
    // With 4 icons, indexes 0 to 3 pick one. Any other index fails, unless blank is set: then an
    // empty image is added and the element points at that.
    if (index >= 0 && index < images->count)
        image = ImageOf(&images->icons[index]);
    else if (!blank)
        return false;
    try {
        // Add returns the new image's position, which is what the element stores. Small and large
        // images have separate lists, so a position from one means nothing in the other.
        if (size == ImageSize::Small)
            kit->SetSmallImage(category->SmallImages().Add(std::move(image)));
        else
            kit->SetLargeImage(category->LargeImages().Add(std::move(image)));
        return true;
    } catch (...) {
        return false;
    }
}

bool CVqAVRibbonBar::SetPaletteItems(KitElement* gallery, AVRibbonImages images, const char* const* names,
                                     const ASInt32* sizes, ASInt32 count)
{
    // Everything is checked before the gallery is touched. A null image list is accepted and adds
    // no pictures; names and sizes may be null only when count is 0.
    if (!KitElement::IsLive(gallery) || gallery->Class() != KitClass::PaletteButton || count < 0 ||
        (count > 0 && (!names || !sizes)) || (images && !IsImageList(images)))
        return false;
    try {
        // Copied first: the list given may be the gallery's own.
        std::vector<KitImage> copied;
        for (ASInt32 i = 0; images && i < images->count; ++i)
            copied.push_back(ImageOf(&images->icons[i]));
        std::vector<std::string> groupNames;
        std::vector<int> groupSizes;
        for (ASInt32 i = 0; i < count; ++i) {
            groupNames.emplace_back(names[i] ? names[i] : "");
            // A null name becomes an empty one and a negative size becomes 0, so sizes of 3, -1
            // and 2 are stored as 3, 0 and 2.
            groupSizes.push_back(std::max<ASInt32>(sizes[i], 0));
        }
        // Clearing waits until all copies are made: if copying throws, the gallery still has its
        // old items. A list from ImagesRecord points into the images held by this gallery, so
        // clearing earlier would leave it dangling.
        gallery->RemoveAllItems();
        for (KitImage& image : copied)
            gallery->PaletteImages().Add(std::move(image));
        gallery->SetGroups(std::move(groupNames), std::move(groupSizes));
        return true;
    } catch (...) {
        return false;
    }
}

AVRibbonElement CVqAVRibbonBar::FindCommandElement(ASUns32 commandId) const
{
    // Panels come before the application menu, so when both have an element with this id, the
    // panel's record handles the command.
    AVRibbonElement record = FindPanelElementByID(commandId);
    return record ? record : FindAppMenuElementByID(commandId);
}

void RibbonExecuteCommand(CVqAVRibbonBar& bar, ASUns32 commandId)
{
    // An unknown id or a record without an execute procedure does nothing. The procedure's answer
    // is dropped.
    AVRibbonElement record = bar.FindCommandElement(commandId);
    if (record && record->execute)
        CallProc(record->execute, record->executeData);
}

void RibbonUpdateCommandUI(const CVqAVRibbonBar& bar, AVCommandUI& ui)
{
    AVRibbonElement record = bar.FindCommandElement(static_cast<ASUns32>(ui.id));
    if (!record)
        return;
    // Without an execute procedure the command is disabled, whatever computeEnabled would say.
    // With one but no computeEnabled it is enabled. An id the ribbon doesn't know returns earlier
    // and leaves ui as it was.
    if (!record->execute)
        ui.Enable(false);
    else if (record->computeEnabled)
        ui.Enable(CallProc(record->computeEnabled, record->enabledData) != 0);
    else
        ui.Enable(true);
    // Without computeMarked the check state isn't touched.
    if (record->computeMarked)
        ui.SetCheck(CallProc(record->computeMarked, record->markedData) != 0);
}

CVqAVCommandTable::PlugInCommands CVqAVRibbonBar::Commands()
{
    // The three functions answer whether an id is the ribbon's, run it, and update its state. Each
    // captures this bar, so the table must not call them once the bar is destroyed. Records are
    // looked up at each call, so elements added later are found too.
    return {[this](ASInt32 id) { return FindCommandElement(static_cast<ASUns32>(id)) != nullptr; },
            [this](ASInt32 id) { RibbonExecuteCommand(*this, static_cast<ASUns32>(id)); },
            [this](AVCommandUI& ui) { RibbonUpdateCommandUI(*this, ui); }};
}

void CVqAVRibbonBar::LoadState()
{
    std::string active;
    // The category is stored by name, not by position, so it is found again even if plug-ins add
    // categories in another order. The categories must exist before this runs; a name that matches
    // none leaves the active category alone.
    if (vq::sys::ReadString(vq::sys::Hive::CurrentUser, kStateKey, kActiveCategoryValue, active) && !active.empty()) {
        const char* text = nullptr;
        for (std::size_t i = 0; i < mCategories.size(); ++i) {
            // If the lookup raises, text still holds the name from an earlier round, or null. That
            // name has already failed to match, so it can't select the wrong category.
            VqAVGuardedCall([&] { text = vq::hft::VqASAtomGetString(mCategories[i]->name); });
            if (text && active == text) {
                SetActiveCategory(IndexOf(mCategories[i]->kit));
                break;
            }
        }
    }
    ASUns32 minimized = 0;
    // When the value was never stored, the bar keeps its present state.
    if (vq::sys::ReadDword(vq::sys::Hive::CurrentUser, kStateKey, kMinimizedValue, minimized))
        SetMinimized(minimized != 0);
    RecalcLayout();
}

void CVqAVRibbonBar::SaveState() const
{
    const int active = ActiveCategory();
    const char* text = nullptr;
    for (const auto& c : mCategories)
        if (IndexOf(c->kit) == active)
            VqAVGuardedCall([&] { text = vq::hft::VqASAtomGetString(c->name); });
    vq::sys::Value name;
    name.type = vq::sys::ValueType::String;
    // With no matching category an empty name is written, which LoadState skips, so a stale name
    // from an earlier session doesn't stay behind.
    name.text = text ? text : "";
    vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kStateKey, kActiveCategoryValue, name);
    vq::sys::Value flag;
    flag.type = vq::sys::ValueType::Dword;
    flag.number = Minimized() ? 1 : 0;
    vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kStateKey, kMinimizedValue, flag);
}
