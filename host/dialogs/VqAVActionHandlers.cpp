#include "host/dialogs/VqAVActionHandlers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/CVqAVCorePath.h"
#include "host/app/CVqAVDoc.h"
#include "host/app/VqAVRaise.h"
#include "host/app/VqAVServices.h"
#include "host/dialogs/CVqAVUndoManager.h"
#include "host/dialogs/CVqDocPropFacts.h"
#include "host/app/VqAVAtom.h"

using namespace vq::hft;

namespace {

constexpr ASFixed kUnset = static_cast<ASFixed>(0x80000000u);
constexpr ASFixed kZoomPresets[4] = {16384, 32768, 49152, 65536};

using vq::host::Atom;

bool IsFit(ASAtom fit, const char* name) { return fit == Atom(name); }

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The text of the error being handled, empty when it has none.
std::string ErrorText(ASErrorCode code)
{
    char buffer[254] = {};
    try {
        if (VqASGetErrorString(code, buffer, sizeof buffer))
            return buffer;
    } catch (...) {
    }
    return {};
}

void AlertErrorMessage(ASErrorCode code)
{
    const std::string text = ErrorText(code);
    if (!text.empty())
        VqAVGuardedCall([&] { VqAVAlertNote(text.c_str()); });
}

// A string object's bytes, length taken from the object.
std::string StringBytes(CosObj obj)
{
    ASInt32 length = 0;
    const char* bytes = VqCosStringValue(obj, &length);
    return bytes && length > 0 ? std::string(bytes, static_cast<std::size_t>(length)) : std::string{};
}

bool IsValidDict(CosObj obj) { return obj.doc && VqCosObjGetType(obj) == CosDict; }

PDDoc CoreDocOf(AVDoc doc) { return doc ? VqAVDocGetPDDoc(doc) : nullptr; }

using CorePath = CVqAVCorePath;

// A work cab, destroyed on every exit.
struct WorkCab {
    ASCab cab = VqASCabNew();
    WorkCab() = default;
    WorkCab(const WorkCab&) = delete;
    WorkCab& operator=(const WorkCab&) = delete;
    ~WorkCab()
    {
        try {
            VqASCabDestroy(cab);
        } catch (...) {
        }
    }
};

struct DestAttr {
    ASInt32 page = 0;
    ASAtom fit = 0;
    ASFixedRect rect{};
    ASFixed zoom = 0;
};

DestAttr ReadDest(PDViewDest dest)
{
    DestAttr a;
    VqPDViewDestGetAttr(dest, &a.page, &a.fit, &a.rect, &a.zoom);
    return a;
}

void AddTextLine(ASCab cab, const std::string& line)
{
    VqASCabPutText(cab, nullptr, VqASTextFromScriptString(line.c_str(), 0));
}

void AddStringLine(ASCab cab, const char* key, const std::string& line)
{
    char* copy = static_cast<char*>(VqASMemAlloc(line.size() + 1));
    if (!copy)
        VqAVRaise(kVqErrOutOfMemory);
    std::memcpy(copy, line.c_str(), line.size() + 1);
    VqASCabPutString(cab, key, copy);
}

void PutSubtype(CosObj action, const char* type)
{
    VqCosDictPut(action, Atom("S"), VqCosNewName(VqCosObjGetDoc(action), 0, Atom(type)));
}

// The wording of a fit type in descriptions.
const char* FitWording(ASAtom fit)
{
    if (IsFit(fit, "Fit"))
        return "Fit Page";
    if (IsFit(fit, "FitH"))
        return "Fit Width";
    if (IsFit(fit, "FitV"))
        return "Fit Height";
    if (IsFit(fit, "FitBH"))
        return "Fit Visible";
    if (IsFit(fit, "XYZ"))
        return "Inherit Zoom";
    return "Custom";
}

CVqAVAppUi* ActionUi()
{
    CVqAVApp* app = CVqAVApp::Current();
    return app ? &app->Ui() : nullptr;
}

bool OpenWithDesktop(const std::string& target)
{
    CVqAVAppUi* ui = ActionUi();
    return ui && ui->OpenWithDesktop(target);
}

// --- GoTo

void GoToPerform(void*, CosObj action, AVDoc doc)
{
    try {
        AVPageView view = VqAVDocGetPageView(doc);
        if (!view)
            return;
        const CosObj dest = VqPDActionGetDest(action);
        if (!VqPDViewDestIsValid(dest))
            return;
        const PDViewDest resolved = VqPDViewDestResolve(dest, CoreDocOf(doc));
        const DestAttr a = ReadDest(resolved);
        if (a.page < 0 || a.page >= VqPDDocGetNumPages(CoreDocOf(doc)))
            VqAVRaise(kVqErrSys4BadAction);
        VqAVPageViewUseDest(view, resolved, a.zoom);
    } catch (...) {
        VqAVGuardedCall([] { VqAVAlertNote(kRemovedPage); });
    }
}

void GoToEdit(void*, CosObj, AVDoc) {}

void InitDictOf(CosObj action, const char* type) { PutSubtype(action, type); }
void GoToInitDict(void*, CosObj action, AVDoc) { InitDictOf(action, "GoTo"); }
void GoToRInitDict(void*, CosObj action, AVDoc) { InitDictOf(action, "GoToR"); }
void URIInitDict(void*, CosObj action, AVDoc) { InitDictOf(action, "URI"); }
void LaunchInitDict(void*, CosObj action, AVDoc)
{
    try {
        InitDictOf(action, "Launch");
    } catch (...) {
    }
}

ASInt32 Spare() { return 0; }
CosObj SpareObj() { return CosObj{}; }

ASBool GoToEditEx(void*, AVDoc doc, CosObj* action, ASInt16)
{
    CVqAVAppUi* ui = ActionUi();
    if (!ui || !action)
        return 0;
    WorkCab work;
    const ASCab cab = work.cab;
    AVDoc active = VqAVAppGetActiveDoc();
    VqASCabPutInt(cab, "MaxPage", active ? VqPDDocGetNumPages(CoreDocOf(active)) : 0);
    if (IsValidDict(*action)) {
        const CosObj d = VqCosDictGet(*action, Atom("D"));
        if (d.doc && VqCosObjGetType(d) == CosArray) {
            try {
                const DestAttr a = ReadDest(VqPDViewDestResolve(d, CoreDocOf(doc)));
                VqASCabPutInt(cab, "NumPage", a.page);
                VqASCabPutInt(cab, "FitType", a.fit);
                VqASCabPutInt(cab, "Zoom", a.zoom == kUnset ? 0 : a.zoom);
            } catch (...) {
            }
        }
    }
    if (!ui->RunGoToDialog(cab))
        return 0;
    if (VqASCabGetType(cab, "NumPage") != kASCabTypeInt || !IsValidDict(*action))
        return 1;
    if (!VqCosDictKnown(*action, Atom("S")))
        PutSubtype(*action, "GoTo");
    const PDDoc target = VqPDDocFromCosDoc(VqCosObjGetDoc(*action));
    const ASInt32 pageNum = VqASCabGetInt(cab, "NumPage", 0);
    PDPage page = VqPDDocAcquirePage(target, pageNum);
    try {
        ASFixedRect crop{};
        VqPDPageGetCropBox(page, &crop);
        const PDViewDest dest = VqPDViewDestCreate(target, page, static_cast<ASAtom>(VqASCabGetInt(cab, "FitType", 0)),
                                                   crop, VqASCabGetInt(cab, "Zoom", 0));
        VqCosDictPut(*action, Atom("D"), VqPDViewDestGetCosObj(dest));
        CVqAVUndoManager::NoteChangedOutside(VqCosObjGetDoc(*action));
    } catch (...) {
        VqPDPageRelease(page);
        throw;
    }
    VqPDPageRelease(page);
    return 1;
}

void GoToDescribe(void*, AVDoc doc, CosObj action, ASCab cab)
{
    const DestAttr a = ReadDest(VqPDViewDestResolve(VqPDActionGetDest(action), CoreDocOf(doc)));
    char line[300];
    std::snprintf(line, sizeof line, "Page number: %d", a.page + 1);
    AddTextLine(cab, line);
    std::snprintf(line, sizeof line, "Zoom level: %s", FitWording(a.fit));
    AddTextLine(cab, line);
}

// --- GoToR

// Opens the target of a GoToR action read-only for a look at its
// destination; closed on every exit.
class TargetDoc {
public:
    explicit TargetDoc(const std::string& path)
    {
        CorePath core(path);
        mDoc = VqPDDocOpen(core.Get(), nullptr, nullptr, 1);
    }
    ~TargetDoc()
    {
        try {
            if (mDoc)
                VqPDDocClose(mDoc);
        } catch (...) {
        }
    }
    TargetDoc(const TargetDoc&) = delete;
    TargetDoc& operator=(const TargetDoc&) = delete;
    PDDoc Get() const { return mDoc; }

private:
    PDDoc mDoc = nullptr;
};

void GoToRPerform(void*, CosObj action, AVDoc)
{
    CVqAVApp* app = CVqAVApp::Current();
    if (!app)
        return;
    try {
        const CosObj dest = VqCosDictGet(action, Atom("D"));
        const std::optional<std::string> path = ResolveActionFile(action, false);
        if (!path)
            return;
        if (!app->OpenDocumentFile(*path))
            return;
        AVDoc target = VqAVAppGetActiveDoc();
        if (!target || !VqPDViewDestIsValid(dest))
            return;
        const PDViewDest resolved = VqPDViewDestResolve(dest, CoreDocOf(target));
        const DestAttr a = ReadDest(resolved);
        if (AVPageView view = VqAVDocGetPageView(target))
            VqAVPageViewUseDest(view, resolved, a.zoom);
    } catch (const CVqException& e) {
        AlertErrorMessage(e.Code());
    } catch (...) {
    }
}

void GoToREdit(void*, CosObj action, AVDoc)
{
    if (CVqAVAppUi* ui = ActionUi())
        ui->RunGoToRemoteDialog(action);
}

ASBool GoToREditEx(void*, AVDoc, CosObj* action, ASInt16)
{
    CVqAVAppUi* ui = ActionUi();
    return ui && action && ui->RunGoToRemoteDialog(*action) ? 1 : 0;
}

void GoToRDescribe(void*, AVDoc, CosObj action, ASCab cab)
{
    std::optional<std::string> path;
    DestAttr a;
    try {
        path = ResolveActionFile(action, false);
        if (!path)
            return;
        TargetDoc target(*path);
        a = ReadDest(VqPDViewDestResolve(VqCosDictGet(action, Atom("D")), target.Get()));
    } catch (...) {
        return;
    }
    char line[4200];
    std::snprintf(line, sizeof line, "File: %s", path->c_str());
    AddStringLine(cab, "Path", line);
    std::snprintf(line, sizeof line, "Page:%d", a.page + 1);
    AddStringLine(cab, "Page", line);
    const std::string fit = std::string("Fit type: ") + (a.zoom != kUnset && a.zoom > 0 ? "Custom" : FitWording(a.fit));
    AddStringLine(cab, "FitType", fit);
}

// --- Launch

void LaunchPerform(void*, CosObj action, AVDoc)
{
    std::optional<std::string> path;
    try {
        if (!VqPDActionIsValid(action))
            return;
        path = ResolveActionFile(action, true);
    } catch (...) {
        return;
    }
    if (!path)
        return;
    CVqAVAppUi* ui = ActionUi();
    if (!ui)
        return;
    if (IsProgramOrScript(*path)) {
        const std::string text = "This document asks to run the program or script\n" + *path +
                                 "\n\nVelto PDF Professional does not run programs from documents.";
        VqAVGuardedCall([&] { VqAVAlertNote(text.c_str()); });
        return;
    }
    const std::string question = "This document asks to open the file\n" + *path + "\n\nOpen it?";
    ASBool yes = 0;
    VqAVGuardedCall([&] { yes = VqAVAlertConfirm(question.c_str()); });
    if (!yes)
        return;
    if (!ui->OpenWithDesktop(*path))
        VqAVGuardedCall([] { VqAVAlertNote(kNoAssociation); });
}

ASBool LaunchEditEx(void*, AVDoc, CosObj* action, ASInt16)
{
    CVqAVAppUi* ui = ActionUi();
    std::string chosen;
    if (!ui || !action || !ui->ChooseFileToLaunch(chosen))
        return 0;
    if (!IsValidDict(*action))
        return 1;
    // The specification goes into the action's own document, whichever
    // document is active.
    CorePath path(chosen);
    const PDFileSpec spec =
        VqPDFileSpecNewFromPath(VqPDDocFromCosDoc(VqCosObjGetDoc(*action)), nullptr, path.Get(), nullptr);
    VqCosDictPut(*action, Atom("F"), VqPDFileSpecGetCosObj(spec));
    CVqAVUndoManager::NoteChangedOutside(VqCosObjGetDoc(*action));
    return 1;
}

void LaunchDescribe(void*, AVDoc, CosObj action, ASCab cab)
{
    try {
        std::string reference = ActionFileReference(action, true);
        std::replace(reference.begin(), reference.end(), '\\', '/');
        AddStringLine(cab, nullptr, "File: " + reference);
    } catch (...) {
    }
}

// --- URI

void URIPerform(void*, CosObj action, AVDoc)
{
    try {
        const CosObj uri = VqCosDictGet(action, Atom("URI"));
        if (!uri.doc || VqCosObjGetType(uri) != CosString)
            return;
        std::string address = StringBytes(uri);
        // Bytes past a zero are not part of the address the desktop sees.
        address.resize(std::strlen(address.c_str()));
        if (address.empty())
            return;
        if (address[0] == '.') {
            const CosObj catalog = VqCosDocGetRoot(VqCosObjGetDoc(action));
            const CosObj uriDict = VqCosDictGet(catalog, Atom("URI"));
            if (IsValidDict(uriDict)) {
                const CosObj base = VqCosDictGet(uriDict, Atom("Base"));
                if (base.doc && VqCosObjGetType(base) == CosString)
                    address = JoinUriBase(StringBytes(base), address);
            }
        }
        if (!IsPlainWebAddress(address)) {
            const std::string question = "This document asks to open the address\n" + address + "\n\nOpen it?";
            if (!VqAVAlertConfirm(question.c_str()))
                return;
        }
        if (!OpenWithDesktop(address)) {
            const std::string text = NoProgramCouldOpen(address);
            VqAVGuardedCall([&] { VqAVAlertNote(text.c_str()); });
        }
    } catch (const CVqException& e) {
        AlertErrorMessage(e.Code());
    } catch (...) {
    }
}

ASBool URIEditEx(void*, AVDoc, CosObj* action, ASInt16 flag)
{
    CVqAVAppUi* ui = ActionUi();
    if (flag != 1 || !ui || !action)
        return 0;
    WorkCab work;
    const ASCab cab = work.cab;
    if (IsValidDict(*action)) {
        const CosObj uri = VqCosDictGet(*action, Atom("URI"));
        if (uri.doc && VqCosObjGetType(uri) == CosString)
            AddStringLine(cab, "URI", StringBytes(uri));
    }
    if (!ui->RunWebLinkDialog(cab))
        return 0;
    const char* text = VqASCabGetString(cab, "URI");
    if (text && IsValidDict(*action)) {
        VqCosDictPut(*action, Atom("URI"),
                     VqCosNewString(VqCosObjGetDoc(*action), 0, text, static_cast<ASInt32>(std::strlen(text))));
        CVqAVUndoManager::NoteChangedOutside(VqCosObjGetDoc(*action));
    }
    return 1;
}

void URIDescribe(void*, AVDoc, CosObj action, ASCab cab)
{
    const CosObj uri = VqCosDictGet(action, Atom("URI"));
    if (uri.doc && VqCosObjGetType(uri) == CosString) {
        std::string address = StringBytes(uri);
        address.resize(std::strlen(address.c_str()));
        AddStringLine(cab, nullptr, address);
    }
}

AVActionHandlerProcsRec MakeRecord(AVActionPerformProc perform, AVActionPerformProc edit, AVActionPerformProc initDict,
                                   AVActionEditExProc editEx, AVActionDescribeProc describe)
{
    AVActionHandlerProcsRec r{};
    r.size = sizeof r;
    r.Perform = perform;
    r.Edit = edit;
    r.InitDict = initDict;
    r.Spare1 = r.Spare2 = r.Spare3 = r.Spare4 = &Spare;
    r.SpareObj = &SpareObj;
    r.EditEx = editEx;
    r.Describe = describe;
    return r;
}

AVActionHandlerProcsRec gGoTo = MakeRecord(&GoToPerform, &GoToEdit, &GoToInitDict, &GoToEditEx, &GoToDescribe);
AVActionHandlerProcsRec gGoToR = MakeRecord(&GoToRPerform, &GoToREdit, &GoToRInitDict, &GoToREditEx, &GoToRDescribe);
AVActionHandlerProcsRec gURI = MakeRecord(&URIPerform, nullptr, &URIInitDict, &URIEditEx, &URIDescribe);
AVActionHandlerProcsRec gLaunch = MakeRecord(&LaunchPerform, nullptr, &LaunchInitDict, &LaunchEditEx, &LaunchDescribe);

}  // namespace

const char* const kZoomListTexts[7] = {"25%", "50%", "75%", "100%", "Fit width", "Fit page", "Inherit zoom"};

void RegisterBuiltInActionHandlers()
{
    VqAVAppRegisterActionHandler(&gGoTo, nullptr, "GoTo", "Go to a page in this document ");
    VqAVAppRegisterActionHandler(&gGoToR, nullptr, "GoToR", "Go to a page in another document");
    VqAVAppRegisterActionHandler(&gURI, nullptr, "URI", "Open a web link");
    VqAVAppRegisterActionHandler(&gLaunch, nullptr, "Launch", "Open a file");
}

ASAtom VqAVActionHandlerGetType(AVActionHandler entry)
{
    return VqAVService([&] {
        if (!entry)
            VqAVRaise(kVqErrViewerBadRecord);
        return entry->type;
    });
}

const char* VqAVActionHandlerGetUIName(AVActionHandler entry)
{
    return VqAVService([&]() -> const char* {
        if (!entry)
            VqAVRaise(kVqErrViewerBadRecord);
        return entry->displayName;
    });
}

AVActionHandlerProcs VqAVActionHandlerGetProcs(AVActionHandler entry)
{
    return VqAVService([&] {
        if (!entry)
            VqAVRaise(kVqErrViewerBadRecord);
        return entry->procs;
    });
}

std::string ActionFileReference(CosObj action, bool specOnly)
{
    CosObj f = VqCosDictGet(action, Atom("F"));
    if (IsValidDict(f)) {
        f = VqCosDictGet(f, Atom("F"));
    } else if (specOnly) {
        VqAVRaise(kVqErrSys4BadAction);
    }
    if (!f.doc || VqCosObjGetType(f) != CosString)
        VqAVRaise(kVqErrSys4BadAction);
    std::string bytes = StringBytes(f);
    bytes.resize(std::strlen(bytes.c_str()));
    return bytes;
}

std::optional<std::string> ResolveActionFile(CosObj action, bool specOnly)
{
    const PDDoc doc = VqPDDocFromCosDoc(VqCosObjGetDoc(action));
    const std::string docPath = DocumentDisplayPath(doc);
    return ResolveFileReference(docPath, ActionFileReference(action, specOnly));
}

std::string JoinUriBase(const std::string& base, const std::string& address)
{
    if (address.empty() || address[0] != '.' || base.empty())
        return address;
    std::string result = base;
    if (result.back() == '/')
        result.pop_back();
    return result + address.substr(address.size() > 1 && address[1] == '.' ? 2 : 1);
}

bool IsPlainWebAddress(const std::string& address)
{
    const std::string lower = Lower(address);
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
}

bool IsProgramOrScript(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
        return true;
    char head[4] = {};
    std::ifstream in(path, std::ios::binary);
    if (in.read(head, 4) || in.gcount() >= 2) {
        if (head[0] == '#' && head[1] == '!')
            return true;
        if (in.gcount() == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0)
            return true;
    }
    static const char* const kRunnable[] = {
        "sh",  "bash", "zsh", "csh", "ksh", "fish", "py",  "pyw", "pl",  "rb",      "php",      "lua", "tcl",
        "js",  "jar",  "desktop", "run", "bin", "appimage", "exe", "com", "bat", "cmd", "msi", "vbs", "ps1",
        "scr", "deb",  "rpm", "flatpakref", "command", "elf", "so", "out", "x86_64", "wsf", "lnk", "hta", "pif"};
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const std::string ext = Lower(name.substr(dot + 1));
    return std::any_of(std::begin(kRunnable), std::end(kRunnable), [&](const char* e) { return ext == e; });
}

CosObj BuildRemoteDest(CosDoc doc, ASInt32 pageNum, ASAtom fitType, const ASFixedRect& rect, ASFixed zoom)
{
    const CosObj dest = VqCosNewArray(doc, 0, 6);
    VqCosArrayPut(dest, 0, VqCosNewInteger(doc, 0, pageNum));
    VqCosArrayPut(dest, 1, VqCosNewName(doc, 0, fitType));
    std::vector<ASFixed> numbers;
    if (IsFit(fitType, "XYZ"))
        numbers = {rect.left, rect.top, zoom};
    else if (IsFit(fitType, "FitH") || IsFit(fitType, "FitBH"))
        numbers = {rect.top};
    else if (IsFit(fitType, "FitV") || IsFit(fitType, "FitBV"))
        numbers = {rect.left};
    else if (IsFit(fitType, "FitR"))
        numbers = {rect.left, rect.bottom, rect.right, rect.top};
    for (std::size_t i = 0; i < numbers.size(); ++i)
        VqCosArrayPut(dest, static_cast<ASInt32>(2 + i), VqCosNewFixed(doc, 0, numbers[i]));
    return dest;
}

ASInt32 ZoomListIndex(ASAtom fitType, ASFixed zoom)
{
    if (IsFit(fitType, "XYZ")) {
        for (ASInt32 i = 0; i < 4; ++i)
            if (zoom == kZoomPresets[i])
                return i;
        return 6;
    }
    if (IsFit(fitType, "FitH"))
        return 4;
    if (IsFit(fitType, "Fit"))
        return 5;
    return -1;
}

void ZoomListEntry(ASInt32 index, ASAtom& fitType, ASFixed& zoom)
{
    zoom = index >= 0 && index < 4 ? kZoomPresets[index] : 0;
    fitType = Atom(index == 4 ? "FitH" : index == 5 ? "Fit" : "XYZ");
}

bool ApplyGoToDialog(ASCab cab, const std::string& pageText, ASInt32 zoomIndex)
{
    long number = 0;
    for (char c : pageText) {
        if (c < '0' || c > '9' || number > 1000000000L)
            break;
        number = number * 10 + (c - '0');
    }
    const ASInt32 maxPage = VqASCabGetInt(cab, "MaxPage", 0);
    if (number < 1 || number > maxPage)
        return false;
    ASAtom fit = 0;
    ASFixed zoom = 0;
    ZoomListEntry(zoomIndex, fit, zoom);
    VqASCabPutInt(cab, "NumPage", static_cast<ASInt32>(number - 1));
    VqASCabPutInt(cab, "FitType", fit);
    VqASCabPutInt(cab, "Zoom", zoom);
    return true;
}

bool ApplyWebLinkDialog(ASCab cab, const std::string& address)
{
    if (address.empty() || address.find_first_of(" \t\r\n") != std::string::npos)
        return false;
    AddStringLine(cab, "URI", address);
    return true;
}
