/*
 * Holds the contents of a ribbon as a tree that works without a window: a bar owns categories,
 * these own panels, and panels own elements, which may own sub items. Callers pass elements in as
 * raw pointers; a successful placement takes ownership, and an element can be placed only once.
 * Back pointers lead upwards, so an element can find its panel, category and bar. Changed follows
 * them to the bar, which tells the attached view, if there is one, whether the structure was
 * touched.
 */
#include "platform/ui/model/VqUiRibbonKit.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

namespace vq::ui {
namespace {

// Addresses of the elements that exist now, entered by the constructor and removed by the
// destructor. One set serves all bars, so an element is known before it is placed anywhere.
std::unordered_set<const KitElement*>& LiveElements()
{
    static std::unordered_set<const KitElement*> live;
    return live;
}

// Where index puts a new entry among count: negative or past the end appends.
std::size_t InsertPosition(int index, std::size_t count)
{
    // Among 3 entries, -1 and 5 both give 3, the end; 0 to 3 are used as they are.
    return index < 0 || static_cast<std::size_t>(index) > count ? count : static_cast<std::size_t>(index);
}

[[noreturn]] void Refuse(const char* why) { throw std::invalid_argument(why); }

}  // namespace

const KitImage* KitImageList::At(int index) const
{
    return index >= 0 && index < Count() ? &mImages[static_cast<std::size_t>(index)] : nullptr;
}

int KitImageList::Add(KitImage image)
{
    mImages.push_back(std::move(image));
    // The new image's index, which At takes to find it again.
    return Count() - 1;
}

KitElement::KitElement(KitClass kitClass, int id, std::string text)
    : mClass(kitClass), mId(id), mText(std::move(text))
{
    LiveElements().insert(this);
}

KitElement::~KitElement()
{
    // Sub items go first, while this element is still known.
    mSubItems.clear();
    LiveElements().erase(this);
}

// Looks up the address without reading through it, so a pointer to a deleted element may be asked
// about. Null is not live.
bool KitElement::IsLive(const KitElement* element) { return element && LiveElements().count(element); }

bool KitElement::IsButton() const
{
    switch (mClass) {
    case KitClass::Button:
    case KitClass::PaletteButton:
    case KitClass::ColorButton:
    case KitClass::UndoButton:
    case KitClass::MainPanelButton: return true;
    default: return false;
    }
}

void KitElement::SetText(std::string text)
{
    mText = std::move(text);
    Changed();
}

void KitElement::SetToolTip(std::string text)
{
    mToolTip = std::move(text);
    Changed();
}

void KitElement::SetDescription(std::string text)
{
    mDescription = std::move(text);
    Changed();
}

void KitElement::SetKeyTip(std::string keyTip, std::string menuKeyTip)
{
    // Key tips are stored without a call to Changed, so the view is not told of them.
    mKeyTip = std::move(keyTip);
    mMenuKeyTip = std::move(menuKeyTip);
}

void KitElement::SetSmallImage(int index)
{
    mSmallImage = index;
    Changed();
}

void KitElement::SetLargeImage(int index)
{
    mLargeImage = index;
    Changed();
}

void KitElement::SetDefaultCommand(bool on)
{
    mDefaultCommand = on;
    Changed(true);
}

void KitElement::SetColor(std::uint32_t color)
{
    mColor = color;
    Changed();
}

int KitElement::AddComboItem(std::string text, void* data)
{
    mComboItems.push_back(ComboItem{std::move(text), data, {}, {}});
    Changed(true);
    return static_cast<int>(mComboItems.size()) - 1;
}

void KitElement::RemoveAllComboItems()
{
    mComboItems.clear();
    // The selection goes with the items; left alone, it would index into an empty list.
    mCurComboItem = -1;
    mComboText.clear();
    Changed(true);
}

bool KitElement::SetComboItemFace(int index, std::string face, KitImage image)
{
    if (index < 0 || index >= static_cast<int>(mComboItems.size()))
        return false;
    mComboItems[static_cast<std::size_t>(index)].face = std::move(face);
    mComboItems[static_cast<std::size_t>(index)].image = std::move(image);
    Changed(true);
    return true;
}

void KitElement::SelectComboItem(int index)
{
    // An index outside the list clears the selection and the text instead of failing.
    mCurComboItem = index >= 0 && index < static_cast<int>(mComboItems.size()) ? index : -1;
    mComboText = mCurComboItem >= 0 ? mComboItems[static_cast<std::size_t>(mCurComboItem)].text : std::string();
    Changed();
}

void KitElement::SetComboText(std::string text)
{
    // The first item with the same text becomes current. Text that matches none is still kept,
    // with the current item at -1.
    mCurComboItem = -1;
    for (std::size_t i = 0; i < mComboItems.size() && mCurComboItem < 0; ++i)
        if (mComboItems[i].text == text)
            mCurComboItem = static_cast<int>(i);
    mComboText = std::move(text);
    Changed();
}

void KitElement::SetOtherColorText(std::string text)
{
    mOtherColorText = std::move(text);
    Changed();
}

KitPanel* KitElement::Panel() const
{
    // Only the topmost element of a nest carries the panel pointer; a sub item has just its
    // parent, so climb first. Null when the top is not in a panel.
    const KitElement* top = this;
    while (top->mParent)
        top = top->mParent;
    return top->mPanel;
}

KitCategory* KitElement::Category() const
{
    const KitElement* top = this;
    while (top->mParent)
        top = top->mParent;
    // The top element sits in one place at most: a panel, a category's hidden list or the bar
    // itself. Elements held by the bar count as part of the main category, which is null until it
    // is added.
    if (top->mPanel)
        return top->mPanel->Category();
    if (top->mHiddenIn)
        return top->mHiddenIn;
    return top->mBarHolder ? top->mBarHolder->MainCategory() : nullptr;
}

KitBar* KitElement::Bar() const
{
    const KitElement* top = this;
    while (top->mParent)
        top = top->mParent;
    // Ask the holder before the category: a bottom or tab element on a bar without a main category
    // has no category, yet it does have a bar.
    if (top->mBarHolder)
        return top->mBarHolder;
    const KitCategory* category = Category();
    return category ? category->Bar() : nullptr;
}

bool KitElement::IsPlaced() const { return mPanel || mParent || mHiddenIn || mBarHolder; }

bool KitElement::Holds(const KitElement* element) const
{
    // Climbs from element towards its top, so an element also holds itself.
    for (const KitElement* e = element; e; e = e->mParent)
        if (e == this)
            return true;
    return false;
}

void KitElement::CheckAdoptable(const KitElement* item) const
{
    // The liveness test must come first, as the next two read through item. The last one prevents
    // a ring: an unplaced item may be the top of the very nest this element is in, and the parent
    // climbs would then never end.
    if (!IsLive(item))
        Refuse("not an element");
    if (item->IsPlaced())
        Refuse("the element is placed already");
    if (item->Holds(this))
        Refuse("an element cannot hold itself");
}

void KitElement::AddSubItem(KitElement* item)
{
    CheckAdoptable(item);
    // Making room first means the raw pointer is taken over only when nothing can throw any more;
    // if reserve throws, the caller still owns item.
    mSubItems.reserve(mSubItems.size() + 1);
    mSubItems.emplace_back(item);
    item->mParent = this;
    Changed(true);
}

void KitElement::RemoveAllSubItems()
{
    if (mSubItems.empty())
        return;
    // Deletes the sub items and all below them; pointers kept elsewhere are no longer live
    // afterwards.
    mSubItems.clear();
    Changed(true);
}

KitElement* KitElement::FindById(int id)
{
    // Depth first, the element before its sub items, so the first match wins when ids repeat.
    if (mId == id)
        return this;
    for (const auto& sub : mSubItems)
        if (KitElement* found = sub->FindById(id))
            return found;
    return nullptr;
}

void KitElement::SetMenu(void* menu, bool defaultCommand)
{
    mMenu = menu;
    mDefaultCommand = defaultCommand;
    Changed(true);
}

void KitElement::SetGroups(std::vector<std::string> names, std::vector<int> sizes)
{
    mGroupNames = std::move(names);
    mGroupSizes = std::move(sizes);
    Changed();
}

void KitElement::RemoveAllItems()
{
    mPalette.Clear();
    // The selection would otherwise refer to an entry of the emptied palette.
    mSelected = -1;
    Changed();
}

void KitElement::AddUndoAction(std::string title)
{
    // Read when the list opens: nothing shown changes.
    mUndoActions.push_back(std::move(title));
}

void KitElement::RemoveUndoAction(int count)
{
    // Takes titles off the end of the list, where AddUndoAction puts them. With 5 titles, 2 leaves
    // the first 3, 9 leaves none, and a negative count changes nothing.
    const std::size_t n = std::min<std::size_t>(count > 0 ? static_cast<std::size_t>(count) : 0, mUndoActions.size());
    if (n == 0)
        return;
    mUndoActions.resize(mUndoActions.size() - n);
}

void KitElement::CleanUpUndoList()
{
    mUndoActions.clear();
}

void KitElement::Changed(bool structure)
{
    // An element that is not on a bar yet changes silently; placing it reports a structural
    // change.
    if (KitBar* bar = Bar())
        bar->Changed(structure);
}

KitPanel::KitPanel(KitCategory* category, std::string title, KitImage icon)
    : mCategory(category), mTitle(std::move(title)), mIcon(std::move(icon))
{
}

void KitPanel::Insert(int index, KitElement* element)
{
    if (!KitElement::IsLive(element))
        Refuse("not an element");
    if (element->IsPlaced())
        Refuse("the element is placed already");
    // Reserving first keeps ownership with the caller if memory runs out, as in AddSubItem.
    mElements.reserve(mElements.size() + 1);
    mElements.emplace(mElements.begin() + static_cast<std::ptrdiff_t>(InsertPosition(index, mElements.size())),
                      element);
    element->mPanel = this;
    if (KitBar* bar = mCategory ? mCategory->Bar() : nullptr)
        bar->Changed(true);
}

int KitPanel::IndexOf(const KitElement* element) const
{
    for (std::size_t i = 0; i < mElements.size(); ++i)
        if (mElements[i].get() == element)
            return static_cast<int>(i);
    return -1;
}

KitElement* KitPanel::FindById(int id) const
{
    for (const auto& e : mElements)
        if (KitElement* found = e->FindById(id))
            return found;
    return nullptr;
}

bool KitPanel::Holds(const KitElement* element) const
{
    // Panel climbs to the top, so sub items at any depth count as held. The liveness test guards
    // that climb against a deleted element.
    return KitElement::IsLive(element) && element->Panel() == this;
}

bool KitPanel::Replace(KitElement* old, KitElement* element)
{
    // On false nothing has changed and the caller still owns element; on true the panel's tree
    // owns it.
    if (!Holds(old) || !KitElement::IsLive(element) || element->IsPlaced() || element->Holds(old))
        return false;
    std::unique_ptr<KitElement>* slot = nullptr;
    // A sub item is replaced within its parent's list, an element directly on the panel within the
    // panel's; the matching back pointer is set in each branch.
    if (KitElement* parent = old->mParent) {
        for (auto& sub : parent->mSubItems)
            if (sub.get() == old)
                slot = &sub;
        if (!slot)
            return false;
        element->mParent = parent;
    } else {
        const int at = IndexOf(old);
        if (at < 0)
            return false;
        slot = &mElements[static_cast<std::size_t>(at)];
        element->mPanel = this;
    }
    // Deletes old together with its sub items, while the new element takes over the same position.
    slot->reset(element);
    if (KitBar* bar = mCategory ? mCategory->Bar() : nullptr)
        bar->Changed(true);
    return true;
}

KitCategory::KitCategory(KitBar* bar, std::string title) : mBar(bar), mTitle(std::move(title)) {}

void KitCategory::SetKeyTip(std::string keyTip) { mKeyTip = std::move(keyTip); }

KitPanel* KitCategory::InsertPanel(int index, std::string title, KitImage icon)
{
    auto panel = std::make_unique<KitPanel>(this, std::move(title), std::move(icon));
    // The category owns the panel. The returned pointer stays good when later inserts shift the
    // list, since only the owning pointers move.
    KitPanel* made = panel.get();
    mPanels.emplace(mPanels.begin() + static_cast<std::ptrdiff_t>(InsertPosition(index, mPanels.size())),
                    std::move(panel));
    if (mBar)
        mBar->Changed(true);
    return made;
}

int KitCategory::IndexOf(const KitPanel* panel) const
{
    for (std::size_t i = 0; i < mPanels.size(); ++i)
        if (mPanels[i].get() == panel)
            return static_cast<int>(i);
    return -1;
}

void KitCategory::AddHidden(KitElement* element)
{
    if (!KitElement::IsLive(element))
        Refuse("not an element");
    if (element->IsPlaced())
        Refuse("the element is placed already");
    mHidden.reserve(mHidden.size() + 1);
    mHidden.emplace_back(element);
    // Hidden elements belong to the category but to no panel: FindById and Bar reach them, Panel
    // gives null.
    element->mHiddenIn = this;
    if (mBar)
        mBar->Changed(true);
}

KitElement* KitCategory::FindById(int id) const
{
    for (const auto& panel : mPanels)
        if (KitElement* found = panel->FindById(id))
            return found;
    for (const auto& e : mHidden)
        if (KitElement* found = e->FindById(id))
            return found;
    return nullptr;
}

KitBar::KitBar() = default;

KitBar::~KitBar()
{
    // Runs before the members are destroyed, so the view hears of the end while the categories and
    // elements still exist.
    if (mView)
        mView->ModelGone();
}

KitCategory* KitBar::AddCategory(std::string title)
{
    mCategories.push_back(std::make_unique<KitCategory>(this, std::move(title)));
    Changed(true);
    return mCategories.back().get();
}

int KitBar::IndexOf(const KitCategory* category) const
{
    for (std::size_t i = 0; i < mCategories.size(); ++i)
        if (mCategories[i].get() == category)
            return static_cast<int>(i);
    return -1;
}

KitPanel* KitBar::AddMainCategory(std::string title)
{
    // Built once, with one untitled panel; a later call ignores its title and returns the same
    // panel.
    if (!mMainCategory) {
        mMainCategory = std::make_unique<KitCategory>(this, std::move(title));
        mMainCategory->AddPanel({}, {});
    }
    return MainPanel();
}

KitPanel* KitBar::MainPanel() const
{
    return mMainCategory && !mMainCategory->Panels().empty() ? mMainCategory->Panels().front().get() : nullptr;
}

namespace {

// Takes ownership but sets no back pointer. The caller must set mBarHolder right after, or
// IsPlaced would stay false and a second owner could take the same element.
void AdoptInto(std::vector<std::unique_ptr<KitElement>>& list, KitElement* element)
{
    if (!KitElement::IsLive(element))
        Refuse("not an element");
    if (element->IsPlaced())
        Refuse("the element is placed already");
    list.reserve(list.size() + 1);
    list.emplace_back(element);
}

}  // namespace

void KitBar::AddToBottom(KitElement* button)
{
    AdoptInto(mBottom, button);
    button->mBarHolder = this;
    Changed(true);
}

void KitBar::AddToTabs(KitElement* element)
{
    AdoptInto(mTabElements, element);
    element->mBarHolder = this;
    Changed(true);
}

void KitBar::EnableRecentFiles(std::string caption, int firstCommand)
{
    mRecentCaption = std::move(caption);
    mRecentFirst = firstCommand;
    // Recent files are reported as a menu change, not through Changed.
    if (mView)
        mView->MenuChanged();
}

void KitBar::SetRecentFiles(std::vector<std::string> paths)
{
    mRecentFiles = std::move(paths);
    if (mView)
        mView->MenuChanged();
}

void KitBar::SetQuickAccessCommands(std::vector<int> commands)
{
    mQuickAccess = std::move(commands);
    Changed(true);
}

KitElement* KitBar::FindById(int id) const
{
    // Search order decides between repeated ids: categories, main category, bottom buttons, then
    // tab elements.
    for (const auto& category : mCategories)
        if (KitElement* found = category->FindById(id))
            return found;
    if (mMainCategory)
        if (KitElement* found = mMainCategory->FindById(id))
            return found;
    for (const auto* list : {&mBottom, &mTabElements})
        for (const auto& e : *list)
            if (KitElement* found = e->FindById(id))
                return found;
    return nullptr;
}

void KitBar::SetActiveCategory(int index)
{
    // Setting the current index again does not notify the view; any other index is stored as
    // given, without a range check.
    if (index == mActiveCategory)
        return;
    mActiveCategory = index;
    Changed(false);
}

void KitBar::SetMinimized(bool on)
{
    if (on == mMinimized)
        return;
    mMinimized = on;
    Changed(false);
}

void KitBar::Changed(bool structure)
{
    // Without a view this does nothing, so a bar can be filled before one is attached.
    if (mView)
        mView->ModelChanged(structure);
}

}  // namespace vq::ui
