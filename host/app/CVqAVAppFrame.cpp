#include "host/app/CVqAVAppFrame.h"

#include <algorithm>

#include "core/hft/VqBookmarkServices.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/CVqAVSpecialFolders.h"
#include "host/app/VqAVRaise.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/viewer/CVqAVPageView.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysSettings.h"
#include "platform/ui/model/VqUiColorScheme.h"

namespace {

using namespace vq::hft;

constexpr const char* kLookValue = "ApplicationLook";
constexpr const char* kLayoutValue = "FrameLayout";
constexpr const char* kTabGroupsValue = "TabGroups";
constexpr const char* kFormProgramValue = "formexepath";
constexpr const char* kFormProgramName = "Formwise";
constexpr const char* kFormProgramFailed = "Failed to open the FormFiller...";

constexpr int kBookmarksEntry = kBookmarkServicesEntry;
constexpr int kBookmarksNew = kBookmarkAddFromHostSel;
constexpr int kAVPageViewToViewDest = 126;

// Document permissions that allow changing the document or its comments.
constexpr ASInt32 kPermPrint = 0x4;
constexpr ASInt32 kPermChange = 0x8;
constexpr ASInt32 kPermComment = 0x20;

// Modifier flags of the key table's entries, as menu items and ribbon
// elements give them.
constexpr ASUns16 kShift = 0x01;
constexpr ASUns16 kControl = 0x02;

struct FixedKey {
    ASInt32 command;
    char key;
    ASUns16 modifiers;
};
// The keys of the frame's own commands: those every desktop program has,
// and the zoom steps (Control with plus, also without Shift where plus
// shares the equals key, and with minus).
constexpr FixedKey kFixedKeys[] = {
    {CVqAVAppFrame::kCmdFileOpen, 'O', kControl},
    {CVqAVAppFrame::kCmdFileSave, 'S', kControl},
    {CVqAVAppFrame::kCmdFileSaveAs, 'S', kControl | kShift},
    {CVqAVAppFrame::kCmdFilePrint, 'P', kControl},
    {CVqAVAppFrame::kCmdEditCopy, 'C', kControl},
    // Select All of the selection's server, as Copy is: a character typed
    // with Control would reach the page as a key code (Control+A's is End's).
    {CVqAVAppFrame::kCmdEditSelectAll, 'A', kControl},
    {CVqAVAppFrame::kCmdEditUndo, 'Z', kControl},
    {CVqAVAppFrame::kCmdEditRedo, 'Y', kControl},
    {CVqAVAppFrame::kCmdEditRedo, 'Z', kControl | kShift},
    {kCmdFind, 'F', kControl},
    {kCmdZoomStepIn, '+', kControl},
    {kCmdZoomStepIn, '=', kControl},
    {kCmdZoomStepOut, '-', kControl},
};

bool ReadWorkspaceText(const char* name, std::string& text)
{
    return vq::sys::ReadString(vq::sys::Hive::CurrentUser, CVqAVAppFrame::kWorkspaceKey, name, text);
}

void WriteWorkspaceText(const char* name, const std::string& text)
{
    vq::sys::Value v;
    v.type = vq::sys::ValueType::String;
    v.text = text;
    vq::sys::WriteValue(vq::sys::Hive::CurrentUser, CVqAVAppFrame::kWorkspaceKey, name, v);
}

// The permissions of doc's core document; 0 when they cannot be read.
ASInt32 Permissions(const CVqAVDoc* doc)
{
    if (!doc || !doc->GetPDDoc())
        return 0;
    try {
        return VqPDDocGetPermissions(doc->GetPDDoc());
    } catch (...) {
        return 0;
    }
}

}  // namespace

CVqAVAppFrame::CVqAVAppFrame(CVqAVApp& app) : mApp(app)
{
    mCommands.SetRibbonCommands(mRibbon.Commands());
    mCommands.SetCommandStart([this] { mApp.NoteUserAction(); });
    BindCommands();
}

void CVqAVAppFrame::BindCommands()
{
    CVqAVCommandTable& t = mCommands;
    CVqAVApp& app = mApp;
    // First: the bars' commands bound below may take ids of their ranges.
    BindViewCommands();

    t.Bind(kCmdLookLuna, kCmdLookSilver, [this](ASInt32 id) { SetApplicationLook(id); },
           [this](AVCommandUI& ui) { ui.SetRadio(ui.id == mLook); });

    t.Bind(kCmdFileOpen, kCmdFileOpen, [&app](ASInt32) { app.OnFileOpen(); });
    t.Bind(
        kCmdFileClose, kCmdFileClose,
        [&app](ASInt32) {
            if (CVqAVDoc* doc = app.ActiveDocument())
                app.DocTemplate().CloseDocumentAsked(*doc);
        },
        [&app](AVCommandUI& ui) { ui.Enable(app.ActiveDocument() != nullptr); });
    t.Bind(
        kCmdFileSave, kCmdFileSave,
        [&app](ASInt32) {
            if (CVqAVDoc* doc = app.ActiveDocument())
                doc->OnFileSave();
        },
        [&app](AVCommandUI& ui) {
            CVqAVDoc* doc = app.ActiveDocument();
            ui.Enable(doc && doc->CanSave());
        });
    t.Bind(
        kCmdFileSaveAs, kCmdFileSaveAs,
        [&app](ASInt32) {
            if (CVqAVDoc* doc = app.ActiveDocument())
                doc->DoSaveAs();
        },
        [&app](AVCommandUI& ui) {
            CVqAVDoc* doc = app.ActiveDocument();
            ui.Enable(doc && doc->GetPDDoc());
        });

    t.Bind(
        kCmdRecentFileFirst, kCmdRecentFileLast, [&app](ASInt32 id) { app.OpenRecentFile(id - kCmdRecentFileFirst); },
        [&app](AVCommandUI& ui) {
            ui.Enable(static_cast<std::size_t>(ui.id - kCmdRecentFileFirst) < app.RecentFiles().Paths().size());
        });
    t.Bind(kCmdAppExit, kCmdAppExit, [&app](ASInt32) { app.Ui().CloseMainFrame(); });

    // The status bar's navigation, zoom and show commands, and the find bar's.
    mStatusBar.BindCommands(t);
    mFind.BindCommands(t);
    t.Bind(kCmdFilePrint, kCmdFilePrint, [&app](ASInt32) { app.Ui().ShowPrintDialog(); },
           [&app](AVCommandUI& ui) {
               CVqAVDoc* doc = app.ActiveDocument();
               const ASInt32 perms = Permissions(doc);
               ui.Enable(doc && doc->GetPDDoc() && (perms == -1 || (perms & kPermPrint)));
           });
    t.Bind(kCmdPreferences, kCmdPreferences, [&app](ASInt32) { app.Ui().ShowPreferences(-1); });
    t.Bind(
        kCmdDocumentProperties, kCmdDocumentProperties, [&app](ASInt32) { app.ShowDocumentProperties(0); },
        [&app](AVCommandUI& ui) { ui.Enable(app.ActiveDocument() != nullptr); });
    t.Bind(kCmdFullScreen, kCmdFullScreen, [&app](ASInt32) { app.Ui().ToggleFullScreen(); });

    // The tab group commands act on the active document, where its place
    // among the groups allows them.
    t.Bind(
        kCmdNewVerticalTabGroup, kCmdMoveToNextTabGroup,
        [&app](ASInt32 id) {
            if (id != kCmdCancelTabDrop)
                app.Ui().RunTabGroupCommand(id);
        },
        [&app](AVCommandUI& ui) {
            unsigned bit = 0;
            switch (ui.id) {
            case kCmdNewVerticalTabGroup: bit = 1; break;
            case kCmdNewHorizontalTabGroup: bit = 2; break;
            case kCmdMoveToPreviousTabGroup: bit = 4; break;
            case kCmdMoveToNextTabGroup: bit = 8; break;
            default: return;  // Cancel does nothing, and is always offered
            }
            ui.Enable((app.Ui().AllowedTabGroupCommands() & bit) != 0);
        });

    // Back and forward through the views of every open document.
    t.Bind(
        kCmdPreviousView, kCmdNextView,
        [&app](ASInt32 id) {
            if (id == kCmdPreviousView)
                app.History().GoBack();
            else
                app.History().GoForward();
        },
        [&app](AVCommandUI& ui) {
            const ViewHistory& history = app.History();
            ui.Enable(app.ActiveDocument() &&
                      (ui.id == kCmdPreviousView ? history.CanGoBack() : history.CanGoForward()));
        });

    // Undo and Redo take one group of the active document's history; the
    // buttons' lists send them once per group chosen.
    t.Bind(
        kCmdEditUndo, kCmdEditRedo,
        [&app](ASInt32 id) {
            CVqAVDoc* doc = app.ActiveDocument();
            CVqAVUndoManager* undo = doc ? &doc->GetUndoManager() : nullptr;
            if (id == kCmdEditUndo) {
                if (undo && undo->GetUndoCount() > 0)
                    undo->Undo(1);
                else
                    app.Ui().AlertNote("Undo unaviable");
            } else {
                if (undo && undo->GetRedoCount() > 0)
                    undo->Redo(1);
                else
                    app.Ui().AlertNote("Redo unaviable");
            }
        },
        [&app](AVCommandUI& ui) {
            CVqAVDoc* doc = app.ActiveDocument();
            const CVqAVUndoManager* undo = doc ? &doc->GetUndoManager() : nullptr;
            ui.Enable(undo && (ui.id == kCmdEditUndo ? undo->GetUndoCount() : undo->GetRedoCount()) > 0);
        });

    t.Bind(kCmdFillOutForm, kCmdFillOutForm, [this](ASInt32) { FillOutForm(); },
           [this](AVCommandUI& ui) {
               // The form program opens files: a document without one has
               // nothing to hand over.
               ui.Enable(HasActiveFile() && (Permissions(mApp.ActiveDocument()) & (kPermChange | kPermComment)));
           });
    t.Bind(kCmdHideInfoBar, kCmdHideInfoBar, [this](ASInt32) { HideInformationBar(); });
    // The options buttons of the information bar open their menus only.
    t.Bind(kCmdAcroFormsOptions, kCmdXfaFormsOptions, [](ASInt32) {});

    t.Bind(kCmdAddBookmark, kCmdAddBookmark, [this](ASInt32) { AddBookmark(); },
           [&app](AVCommandUI& ui) {
               // Offered only when a bookmark can be made: the plug-in and
               // the view's destination service are there.
               CVqAVDoc* doc = app.ActiveDocument();
               const ASInt32 perms = Permissions(doc);
               ui.Enable(doc && doc->GetPageView() && Slot(kBookmarksEntry, kBookmarksNew) &&
                         Slot(kAVHFT, kAVPageViewToViewDest) && (perms == -1 || (perms & (kPermChange | kPermComment))));
           });
}

void CVqAVAppFrame::OnCreate()
{
    ASUns32 stored = kCmdLookLuna;
    if (!vq::sys::ReadDword(vq::sys::Hive::CurrentUser, kWorkspaceKey, kLookValue, stored) ||
        stored < static_cast<ASUns32>(kCmdLookLuna) || stored > static_cast<ASUns32>(kCmdLookSilver))
        stored = kCmdLookLuna;
    mLook = static_cast<ASInt32>(stored);
    mApp.Ui().SetColorScheme(LookStyle(mLook));
    // The fixed commands' keys, after those the standard ribbon's tools
    // named as it was built.
    for (const FixedKey& k : kFixedKeys)
        AddAccelerator(k.command, k.key, k.modifiers);
    // The status bar's layout and fit menus name theirs.
    mStatusBar.AddKeys();
}

ASInt32 CVqAVAppFrame::LookStyle(ASInt32 lookCommand)
{
    return static_cast<ASInt32>(vq::ui::SchemeFromLookCommand(lookCommand));
}

void CVqAVAppFrame::SetApplicationLook(ASInt32 lookCommand)
{
    mLook = lookCommand;
    mApp.Ui().SetColorScheme(LookStyle(lookCommand));
    vq::sys::Value v;
    v.type = vq::sys::ValueType::Dword;
    v.number = static_cast<ASUns32>(lookCommand);
    vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kWorkspaceKey, kLookValue, v);
}

bool CVqAVAppFrame::HasActiveFile() const
{
    const CVqAVDoc* doc = mApp.ActiveDocument();
    return doc && doc->GetPDDoc() && !doc->IsTemporary() && !doc->GetPathName().empty();
}

void CVqAVAppFrame::HideInformationBar()
{
    mApp.Ui().HideInfoBar();
    if (CVqAVDoc* doc = mApp.ActiveDocument())
        doc->SetFormsNoticeDismissed(true);
}

std::string CVqAVAppFrame::FormProgramPath(const std::string& binFolder)
{
    RegistryKey key;
    std::string path;
    if (key.Open(vq::sys::Hive::LocalMachine, kInstallKey) && key.GetString(kFormProgramValue, path) && !path.empty())
        return path;
    return binFolder + kFormProgramName;
}

CVqAVAppFrame::FormProgramStart CVqAVAppFrame::FormProgramHandOver(const std::string& path, const std::string& password)
{
    FormProgramStart start{{path}, {}};
    if (!password.empty()) {
        start.args.push_back("-");
        start.input = password + '\0';
    }
    return start;
}

void CVqAVAppFrame::FillOutForm()
{
    HideInformationBar();
    if (!HasActiveFile())
        return;
    CVqAVDoc* doc = mApp.ActiveDocument();
    std::string path = doc->GetPathName();
    std::string full;
    if (vq::sys::FullPath(path, full))
        path = full;
    std::string password;
    VqAVGuardedCall([&] {
        if (char* text = VqPDDocGetSecurityPassword(doc->GetPDDoc())) {
            password = text;
            VqASMemFree(text);
        }
    });
    // A form program that is not there is found out before the document
    // closes, so the user is not left with neither.
    std::string program;
    if (!vq::sys::FindProgram(FormProgramPath(mApp.BinFolder()), program)) {
        mApp.Ui().AlertNote(kFormProgramFailed);
        return;
    }
    // The file is the form program's from now on; a user who keeps the
    // document open here (Cancel at the save question) keeps it.
    if (!mApp.DocTemplate().CloseDocumentAsked(*doc))
        return;
    const FormProgramStart start = FormProgramHandOver(path, password);
    if (!mApp.Ui().StartProgramWithInput(program, start.args, start.input))
        mApp.Ui().AlertNote(kFormProgramFailed);
}

void CVqAVAppFrame::AddBookmark()
{
    using ToViewDest = PDViewDest (*)(AVPageView view, ASAtom fitType);
    auto newBookmark = reinterpret_cast<BookmarkAddFromHostProc>(Slot(kBookmarksEntry, kBookmarksNew));
    auto toViewDest = reinterpret_cast<ToViewDest>(Slot(kAVHFT, kAVPageViewToViewDest));
    CVqAVDoc* doc = mApp.ActiveDocument();
    if (!newBookmark || !toViewDest || !doc || !doc->GetPDDoc() || !doc->GetPageView())
        return;
    VqAVGuardedCall([&] {
        const PDBookmark bookmark = newBookmark(doc->Handle(), nullptr, 0);
        if (VqCosObjGetType(bookmark) == CosNull)
            return;  // the plug-in made none
        const PDViewDest dest = toViewDest(doc->GetPageView()->Handle(), VqASAtomFromString("XYZ"));
        const PDAction action = VqPDActionNewFromDest(doc->GetPDDoc(), dest, doc->GetPDDoc());
        VqPDBookmarkSetAction(bookmark, action);
    });
}

void CVqAVAppFrame::LoadDockState()
{
    std::string text;
    if (ReadWorkspaceText(kLayoutValue, text) && !text.empty())
        mApp.Ui().LoadFrameLayout(text);
}

void CVqAVAppFrame::RestoreTabGroups()
{
    std::string text;
    if (ReadWorkspaceText(kTabGroupsValue, text) && !text.empty())
        mApp.Ui().LoadTabGroups(text);
}

void CVqAVAppFrame::SaveWorkspace()
{
    mRibbon.SaveState();
    const std::string layout = mApp.Ui().FrameLayout();
    if (!layout.empty())
        WriteWorkspaceText(kLayoutValue, layout);
    const std::string groups = mApp.Ui().TabGroups();
    if (!groups.empty())
        WriteWorkspaceText(kTabGroupsValue, groups);
}

AVAccelerator CVqAVAppFrame::MakeAccelerator(ASInt32 command, char key, ASUns16 modifiers)
{
    AVAccelerator entry;
    entry.command = static_cast<ASUns16>(command & 0xFFFF);
    const char c = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
    entry.key = static_cast<unsigned char>(c);
    entry.flags = kAVAccelVirtKey;
    if (modifiers & (0x02 | 0x04 | 0x08 | 0x10))
        entry.flags |= kAVAccelControl;
    if (modifiers & 0x01)
        entry.flags |= kAVAccelShift;
    return entry;
}

bool CVqAVAppFrame::AddAccelerator(ASInt32 command, char key, ASUns16 modifiers)
{
    try {
        const AVAccelerator entry = MakeAccelerator(command, key, modifiers);
        // A command that names its key in several places (the tools of
        // every category, the fit commands in the ribbon and the status
        // bar) has it once.
        if (std::find(mAccelerators.begin(), mAccelerators.end(), entry) != mAccelerators.end())
            return true;
        std::vector<AVAccelerator> table;
        table.reserve(mAccelerators.size() + 1);
        table = mAccelerators;
        table.push_back(entry);
        if (!mApp.Ui().SetAccelerators(table))
            return false;
        mAccelerators = std::move(table);
        return true;
    } catch (...) {
        return false;
    }
}
