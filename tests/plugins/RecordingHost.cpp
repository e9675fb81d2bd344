#include "tests/plugins/RecordingHost.h"

#include <algorithm>
#include <deque>

#include "core/hft/VqHFTCall.h"
#include "tests/core/hft/CoreLibrary.h"

namespace plugintest {

namespace {

using namespace vq::hft;

struct FakeMenu {
    std::string name;
};
struct FakeItem {
    std::string name;
    std::string title;
    ASUns16 flags = 0;
    bool icon = false;
    AVExecuteProc execute = nullptr;
    void* executeData = nullptr;
    AVComputeEnabledProc enabled = nullptr;
    AVComputeMarkedProc marked = nullptr;
};

std::deque<FakeMenu>& Menus()
{
    static std::deque<FakeMenu> menus;
    return menus;
}
std::deque<FakeItem>& Items()
{
    static std::deque<FakeItem> items;
    return items;
}

int gBar, gCategory, gPanel, gElement, gKit, gReviewBar, gPane, gFrame, gView, gDoc;

HFTProc gCoreRegister = nullptr;
HFTProc gCoreUnregister = nullptr;

std::string Name(ASAtom atom) { return VqASAtomGetString(atom); }
void Log(const std::string& line) { State().log.push_back(line); }
std::string Quoted(const char* text) { return std::string("\"") + (text ? text : "") + "\""; }

using NotifyProc = ASBool (*)(ASInt32, void*, VqAVNotificationProc, void*);

ASBool Register(ASInt32 type, void* owner, VqAVNotificationProc proc, void* data)
{
    Log("notify " + std::to_string(type));
    State().live.push_back({type, proc, owner, data});
    if (type <= 1000)
        return reinterpret_cast<NotifyProc>(gCoreRegister)(type, owner, proc, data);
    return 1;
}

ASBool Unregister(ASInt32 type, void* owner, VqAVNotificationProc proc, void* data)
{
    Log("unnotify " + std::to_string(type));
    auto& live = State().live;
    const auto it = std::find_if(live.begin(), live.end(), [&](const HostState::Registration& r) {
        return r.type == type && r.proc == proc && r.owner == owner && r.data == data;
    });
    if (it != live.end())
        live.erase(it);
    if (type <= 1000)
        return reinterpret_cast<NotifyProc>(gCoreUnregister)(type, owner, proc, data);
    return 1;
}

ASCab GetPreferenceSection(const char* name)
{
    Log(std::string("section ") + name);
    if (State().sectionsMissing)
        return nullptr;
    ASCab& cab = State().sections[name];
    if (!cab)
        cab = VqASCabNew();
    return cab;
}

AVDoc GetActiveDoc() { return State().activeDoc; }
PDDoc DocGetPDDoc(AVDoc doc) { return doc == State().activeDoc ? State().activePDDoc : nullptr; }
ASInt32 GetPermissions(PDDoc) { return State().permissions; }

ASBool RegisterSelectionServer(AVSelectionServer server)
{
    Log("selection server " + Name(server->GetType()));
    return 1;
}
ASBool RegisterAnnotHandler(AVAnnotHandler handler)
{
    Log("annotation handler " + Name(handler->GetType(handler)));
    return 1;
}
ASBool RegisterTool(AVTool tool)
{
    Log("tool " + Name(tool->GetType(tool)));
    return 1;
}

// The ribbon.
AVRibbonBar GetRibbonBar() { return reinterpret_cast<AVRibbonBar>(&gBar); }
AVRibbonCategory GetCategory(AVRibbonBar, ASAtom category)
{
    const std::string name = Name(category);
    if (name == "AVRibbon:Categories:Review" && !State().hasReviewTab)
        return nullptr;
    return reinterpret_cast<AVRibbonCategory>(&gCategory);
}
AVRibbonPanel GetPanel(AVRibbonBar, ASAtom category, ASAtom panel)
{
    const std::string c = Name(category);
    const std::string p = Name(panel);
    if (c == "AVRibbon:Categories:Review" && p == "AVRibbon:Panel:Tools")
        return State().hasToolsPanel ? reinterpret_cast<AVRibbonPanel>(&gPanel) : nullptr;
    return State().panels.count(c + "|" + p) ? reinterpret_cast<AVRibbonPanel>(&gPanel) : nullptr;
}
ASInt32 PanelGetIndex(AVRibbonPanel) { return State().toolsPanelIndex; }
AVRibbonPanel InsertPanel(ASInt32 index, AVRibbonBar, ASAtom category, ASAtom panel, const char* title, AVIcon icon)
{
    Log("insert panel " + Name(panel) + " at " + std::to_string(index) + " " + Quoted(title) +
        (icon ? " with icon" : ""));
    State().panels.insert(Name(category) + "|" + Name(panel));
    return reinterpret_cast<AVRibbonPanel>(&gPanel);
}
AVRibbonPanel AddPanel(AVRibbonBar, ASAtom category, ASAtom panel, const char* title, AVIcon icon)
{
    Log("add panel " + Name(category) + "|" + Name(panel) + " " + Quoted(title) + (icon ? " with icon" : ""));
    State().panels.insert(Name(category) + "|" + Name(panel));
    return reinterpret_cast<AVRibbonPanel>(&gPanel);
}
AVRibbonElement GetPanelElement(AVRibbonBar, ASAtom category, ASAtom panel, ASAtom element)
{
    return State().elements.count(Name(category) + "|" + Name(panel) + "|" + Name(element))
               ? reinterpret_cast<AVRibbonElement>(&gElement)
               : nullptr;
}
AVRibbonElement AddPanelElement(AVRibbonBar, ASAtom category, ASAtom panel, ASAtom element, AVRibbonKitElement)
{
    Log("add element " + Name(element) + " to " + Name(panel));
    State().elements.insert(Name(category) + "|" + Name(panel) + "|" + Name(element));
    return reinterpret_cast<AVRibbonElement>(&gElement);
}
void ElementSetExecute(AVRibbonElement, AVRibbonProc proc, void*) { Log(proc ? "element execute" : "element execute null"); }
void ElementSetEnabled(AVRibbonElement, AVRibbonProc proc, void*) { Log(proc ? "element enabled" : "element enabled null"); }
void ElementSetMarked(AVRibbonElement, AVRibbonProc proc, void*) { Log(proc ? "element marked" : "element marked null"); }
AVRibbonKitElement CheckBoxNew(const char* text, ASInt32 id)
{
    Log("check box " + Quoted(text) + " " + std::to_string(id));
    return reinterpret_cast<AVRibbonKitElement>(&gKit);
}
void CheckBoxDestroy(AVRibbonKitElement) { Log("check box destroyed"); }
void CheckBoxTooltip(AVRibbonKitElement, const char* text) { Log("check box tooltip " + Quoted(text)); }
void CheckBoxDescription(AVRibbonKitElement, const char* text)
{
    Log("check box description " + std::to_string(std::string(text ? text : "").size()));
}

// The review bar.
AVReviewBar GetReviewBar() { return reinterpret_cast<AVReviewBar>(&gReviewBar); }
void* GetMainFrame() { return &gFrame; }
AVReviewBarPane GetPane(AVReviewBar, ASAtom id)
{
    return State().panes.count(Name(id)) ? reinterpret_cast<AVReviewBarPane>(&gPane) : nullptr;
}
AVReviewBarPane AddPane(AVReviewBar, ASAtom id, void* window, const char* caption, AVIcon icon)
{
    Log("add pane " + Name(id) + " " + Quoted(caption) + (window ? " window" : " no window") +
        (icon ? " with icon" : ""));
    State().panes.insert(Name(id));
    return reinterpret_cast<AVReviewBarPane>(&gPane);
}
void ShowPane(AVReviewBar, AVReviewBarPane pane, ASBool show)
{
    Log(std::string("show pane ") + (pane ? "" : "null ") + std::to_string(show));
}

// Menus.
AVMenu GetMenuByName(const char* name)
{
    if (!State().hostMenus.count(name))
        return nullptr;
    Menus().push_back(FakeMenu{name});
    return reinterpret_cast<AVMenu>(&Menus().back());
}
FakeMenu& M(AVMenu menu) { return *reinterpret_cast<FakeMenu*>(menu); }
FakeItem& I(AVMenuItem item) { return *reinterpret_cast<FakeItem*>(item); }
AVMenu MenuCopy(AVMenu menu)
{
    Log("copy menu " + M(menu).name);
    Menus().push_back(FakeMenu{M(menu).name});
    return reinterpret_cast<AVMenu>(&Menus().back());
}
AVMenuItem MenuItemNew(const char* title, const char* name, AVMenu, char, ASUns16 flags, AVIcon icon, void*)
{
    Items().push_back(FakeItem{name ? name : "", title ? title : "", flags, icon != nullptr});
    return reinterpret_cast<AVMenuItem>(&Items().back());
}
AVMenuItem AddMenuItem(AVMenu menu, AVMenuItem item, ASInt32 index)
{
    const FakeItem& i = I(item);
    Log("add item " + i.name + " " + Quoted(i.title.c_str()) + " to " + M(menu).name + " at " +
        std::to_string(index) + " flags " + std::to_string(i.flags) + (i.icon ? " with icon" : "") +
        (i.execute ? " runs" : "") + (i.enabled ? " enabled" : "") + (i.marked ? " marked" : ""));
    return item;
}
void ItemSetExecute(AVMenuItem item, AVExecuteProc proc, void* data)
{
    I(item).execute = proc;
    I(item).executeData = data;
}
void ItemSetEnabled(AVMenuItem item, AVComputeEnabledProc proc, void*) { I(item).enabled = proc; }
void ItemSetMarked(AVMenuItem item, AVComputeMarkedProc proc, void*) { I(item).marked = proc; }
ASInt32 AppAddMenu(AVMenu menu, ASInt32 index)
{
    Log("add menu " + M(menu).name + " at " + std::to_string(index));
    return 0;
}
void MenuRelease(AVMenu) {}
AVMenuItem ItemRelease(AVMenuItem item) { return item; }

// The page view: page space to device pixels, 1 a unit, y down from 792.
PDPage ViewGetPage(AVPageView) { return State().viewPage; }
void RectToDevice(AVPageView, const ASFixedRect* r, AVDevRect* d)
{
    const ASInt32 l = r->left >> 16, rt = r->right >> 16, t = 792 - (r->top >> 16), b = 792 - (r->bottom >> 16);
    *d = AVDevRect{std::min(l, rt), std::min(t, b), std::max(l, rt), std::max(t, b)};
}
void DeviceRectToPage(AVPageView, const AVDevRect* d, ASFixedRect* r)
{
    *r = ASFixedRect{d->left << 16, (792 - d->top) << 16, d->right << 16, (792 - d->bottom) << 16};
}
AVDoc DocFromPDDoc(PDDoc doc) { return doc && doc == State().viewPDDoc ? State().activeDoc : nullptr; }
AVPageView DocGetPageView(AVDoc doc) { return doc ? FakeView() : nullptr; }
ASBool GetAnnotRect(AVPageView view, CosObj annot, AVDevRect* d)
{
    ASFixedRect r{};
    VqPDAnnotGetRect(annot, &r);
    RectToDevice(view, &r, d);
    return 1;
}
void InvalidateRect(AVPageView, const AVDevRect* d)
{
    Log("invalidate " + std::to_string(d->left) + " " + std::to_string(d->top) + " " + std::to_string(d->right) +
        " " + std::to_string(d->bottom));
}
void FlushInvalidRects(AVPageView) { Log("flush"); }

template <class F>
HFTProc H(F f)
{
    return reinterpret_cast<HFTProc>(f);
}

}  // namespace

HostState& State()
{
    static HostState state;
    return state;
}

RecordingHost& RecordingHost::Get()
{
    static RecordingHost host;
    return host;
}

RecordingHost::RecordingHost()
{
    auto& core = vqtest::CoreLibrary::Get();
    if (!core.base())
        return;
    core.initialize();
    for (int i = 0; i < 12; ++i)
        base_[i] = core.base()[i];
    gCoreRegister = core.base()[kAVHFT][41];
    gCoreUnregister = core.base()[kAVHFT][42];
    pd_.assign(core.base()[kPDHFT], core.base()[kPDHFT] + 549);
    base_[kPDHFT] = pd_.data();
    av_.assign(660, nullptr);
    base_[kAVHFT] = av_.data();
}

void RecordingHost::Fill()
{
    std::fill(av_.begin(), av_.end(), nullptr);
    av_[41] = H(&Register);
    av_[42] = H(&Unregister);
    av_[12] = H(&GetActiveDoc);
    av_[48] = H(&DocGetPDDoc);
    av_[553] = H(&GetPreferenceSection);
    av_[405] = H(&RegisterSelectionServer);
    av_[442] = H(&RegisterAnnotHandler);
    av_[443] = H(&RegisterTool);
    av_[545] = H(&GetRibbonBar);
    av_[562] = H(&GetCategory);
    av_[564] = H(&GetPanel);
    av_[565] = H(&AddPanel);
    av_[566] = H(&InsertPanel);
    av_[567] = H(&PanelGetIndex);
    av_[568] = H(&GetPanelElement);
    av_[570] = H(&AddPanelElement);
    av_[577] = H(&ElementSetExecute);
    av_[578] = H(&ElementSetEnabled);
    av_[579] = H(&ElementSetMarked);
    av_[601] = H(&CheckBoxNew);
    av_[602] = H(&CheckBoxDestroy);
    av_[603] = H(&CheckBoxTooltip);
    av_[604] = H(&CheckBoxDescription);
    av_[548] = H(&GetReviewBar);
    av_[557] = H(&GetMainFrame);
    av_[558] = H(&GetPane);
    av_[559] = H(&AddPane);
    av_[560] = H(&ShowPane);
    av_[549] = H(&GetMenuByName);
    av_[393] = H(&MenuCopy);
    av_[90] = H(&MenuItemNew);
    av_[89] = H(&AddMenuItem);
    av_[99] = H(&ItemSetExecute);
    av_[100] = H(&ItemSetEnabled);
    av_[101] = H(&ItemSetMarked);
    av_[551] = H(&AppAddMenu);
    av_[80] = H(&MenuRelease);
    av_[92] = H(&ItemRelease);
    av_[110] = H(&ViewGetPage);
    av_[413] = H(&RectToDevice);
    av_[414] = H(&DeviceRectToPage);
    av_[408] = H(&InvalidateRect);
    av_[358] = H(&DocFromPDDoc);
    av_[49] = H(&DocGetPageView);
    av_[412] = H(&GetAnnotRect);
    av_[128] = H(&FlushInvalidRects);
    pd_[114] = H(&GetPermissions);
}

void RecordingHost::Reset()
{
    ASSERT_NE(base_[0], nullptr) << "the core library did not load";
    Release();
    State() = HostState{};
    State().activeDoc = reinterpret_cast<AVDoc>(&gDoc);
    Menus().clear();
    Items().clear();
    Fill();
    base_[kCommentServicesEntry] = nullptr;
    Bind(base_);
}

void RecordingHost::Release()
{
    UnregisterAll();
    // A cab of a core that was restarted since is no longer the core's.
    for (auto& [name, cab] : State().sections) {
        try {
            VqASCabDestroy(cab);
        } catch (const CVqException&) {
        }
    }
    State().sections.clear();
}

void RecordingHost::Unbuild(int selector) { av_[selector] = nullptr; }

void RecordingHost::UnregisterAll()
{
    auto live = State().live;
    for (const HostState::Registration& r : live) {
        if (r.type > 1000 || !gCoreUnregister)
            continue;
        try {
            reinterpret_cast<NotifyProc>(gCoreUnregister)(r.type, r.owner, r.proc, r.data);
        } catch (const CVqException&) {
            // The core restarted since, and forgot it.
        }
    }
    State().live.clear();
}

void RecordingHost::Broadcast(ASInt32 type)
{
    const auto live = State().live;
    for (auto it = live.rbegin(); it != live.rend(); ++it)
        if (it->type == type)
            reinterpret_cast<void (*)(void*)>(it->proc)(it->data);
}

std::vector<ASInt32> RecordingHost::LiveTypes() const
{
    std::vector<ASInt32> types;
    for (const HostState::Registration& r : State().live)
        types.push_back(r.type);
    return types;
}

std::vector<std::string> LogFrom(const std::string& from)
{
    const auto& log = State().log;
    auto it = std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(from, 0) == 0; });
    return std::vector<std::string>(it, log.end());
}

AVPageView FakeView() { return reinterpret_cast<AVPageView>(&gView); }

}  // namespace plugintest
