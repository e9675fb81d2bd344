/*
 * Keeps a mark's design settings as editable fields and moves them between the mark's settings cab
 * and the dialog. Typed numbers stay as text, so Validate can refuse them by control id and
 * SaveToCab can fall back to defaults. The mark's action lives in a small PDF document, on its
 * first bookmark; LoadFromCab extracts or creates that document, ChooseActionType changes the
 * action, and SaveToCab stores it again. Loading therefore comes before choosing an action. The
 * free functions at the end turn link destinations into dialog fields and back.
 */
#include "plugins/V5Watermarks/MarkDesignModel.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Watermarks/WatermarkStrings.h"
#include "plugins/marks/CBPAction.h"
#include "plugins/marks/CMarkEngine.h"
#include "plugins/marks/CPageRangeList.h"
#include "plugins/marks/CSettingsCab.h"
#include "plugins/marks/DynamicText.h"
#include "plugins/marks/ui/LineCombos.h"
#include "plugins/marks/ui/MarkDialogs.h"
#include "plugins/V5Watermarks/MarkDesignIds.h"
#include "plugins/V5Watermarks/WatermarkEngine.h"
#include "plugins/Shared/PlugInShell.h"

namespace watermarks {

using namespace vq::hft;

namespace {

constexpr const char* kActionKey = "kActionC";
constexpr const char* kActionBookmark = "ActionBookmark";

std::string Format(double v)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, r.ptr);
}

// Accepts leading spaces and a plus sign, then requires the number to reach the end of the text: "
// +12" gives 12, while "12 ", "1.5", empty text and numbers too large for a long long are refused.
bool ReadLong(const std::string& text, long long& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ')
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    const auto r = std::from_chars(begin, end, value);
    return r.ec == std::errc() && r.ptr == end && begin != end;
}

// Takes a comma as the decimal point, so "2,5" reads as 2.5, and "1,234.5" is refused because
// parsing stops at the second dot. Spaces are not skipped. The isfinite test is needed because
// from_chars also accepts "inf" and "nan".
bool ReadDouble(const std::string& text, double& value)
{
    std::string t = text;
    for (char& c : t)
        if (c == ',')
            c = '.';
    const char* begin = t.data();
    const char* end = begin + t.size();
    if (begin < end && *begin == '+')
        ++begin;
    const auto r = std::from_chars(begin, end, value);
    return r.ec == std::errc() && r.ptr == end && begin != end && std::isfinite(value);
}

long long IntOr(const std::string& text, long long fallback)
{
    long long v = 0;
    return ReadLong(text, v) ? v : fallback;
}

double DoubleOr(const std::string& text, double fallback)
{
    double v = 0;
    return ReadDouble(text, v) ? v : fallback;
}

// A whole number within low..high, else the range message at control id.
bool CheckInt(const std::string& text, long long low, long long high, int id, DesignCheck& check)
{
    long long v = 0;
    if (ReadLong(text, v) && v >= low && v <= high)
        return true;
    check = {false, marks::RangeMessage(std::to_string(low), std::to_string(high)), id, false};
    return false;
}

// The limits are inclusive. On success check is left untouched, which lets Validate chain these
// calls and return the first failure.
bool CheckDouble(const std::string& text, double low, double high, int id, DesignCheck& check)
{
    double v = 0;
    if (ReadDouble(text, v) && v >= low && v <= high)
        return true;
    check = {false, marks::RangeMessage(Format(low), Format(high)), id, false};
    return false;
}

bool IsNull(CosObj obj) { return VqCosObjGetType(obj) == CosNull; }

// A copy inside one document may be the object itself.
bool SameObject(CosObj a, CosObj b) { return !IsNull(a) && !IsNull(b) && VqCosObjEqual(a, b); }

void ReportDesignError(const char* what, int line) { plugshell::ReportLastError(what, "CMarkDesignDlg", line); }

}  // namespace

// The selection counts from 1, so 0 and anything past the last token give empty text. A token
// ending in "[" is completed with "1]"; the others are returned as they are.
std::string DynamicTextToken(int selection)
{
    if (selection < 1 || selection > marks::kDynamicTokenCount)
        return {};
    std::string token = marks::kDynamicTokens[selection - 1];
    // The numbered tokens take their first number.
    if (!token.empty() && token.back() == '[')
        token += "1]";
    return token;
}

CMarkDesignModel::CMarkDesignModel(marks::CMarkEngine* mark, int kind) : mMark(mark), mKind(kind) {}

// The document is closed before its temporary file is removed, since it may still be reading from
// it. The error_code overload keeps a failed removal from throwing out of the destructor.
CMarkDesignModel::~CMarkDesignModel()
{
    mActionDoc.Close();
    if (!mActionTemp.empty()) {
        std::error_code ec;
        std::filesystem::remove(mActionTemp, ec);
    }
}

// Fills the fields from the cab, each missing number or flag taking the default given in its call.
// Without a mark or a cab it returns at once, leaving the fields as they were and no action
// document, so ChooseActionType then returns false.
void CMarkDesignModel::LoadFromCab(const std::vector<std::string>& systemFonts)
{
    const ASCab cab = mMark ? mMark->GetCab() : nullptr;
    if (!cab)
        return;
    marks::CSettingsCab s(cab);
    try {
        f.name = s.GetStringOrText("kStampNameE");
        f.unit = VqASCabGetInt(cab, "kUnitC", 0);
        f.horizontal = Format(VqASCabGetDouble(cab, "kHorizontalS", 0));
        f.horizontalFrom = VqASCabGetInt(cab, "kHorizontalC", 0);
        f.vertical = Format(VqASCabGetDouble(cab, "kVerticalS", 0));
        f.verticalFrom = VqASCabGetInt(cab, "kVerticalC", 0);
        f.rotation = std::to_string(VqASCabGetInt(cab, "kRotationS", 0));
        f.opacity = std::to_string(VqASCabGetInt(cab, "kOpacityS", 100));
        f.overlay = VqASCabGetBool(cab, "kOverlay", 1) != 0;
        f.pages = VqASCabGetInt(cab, "kPages", 0);
        f.stampOn = VqASCabGetInt(cab, "kStampOnC", 0);
        f.pagesText = s.GetStringOrText("kPagesE");
        f.fromPage = std::to_string(VqASCabGetInt(cab, "kFromPageE", 1));
        f.every = std::to_string(VqASCabGetInt(cab, "kEveryPageE", 1));
        // Every negative colour is folded to -1, the one value used for no colour. Here and for
        // the fill a missing entry also gives -1, whereas a missing font colour gives 0.
        const ASInt32 border = VqASCabGetInt(cab, "kColorC", -1);
        f.borderColor = border >= 0 ? border : -1;
        f.weightIndex = marks::BorderWidthIndex(VqASCabGetDouble(cab, "kWeightC", 0.1));
        f.dashed = VqASCabGetInt(cab, "kDashedC", 0);
        if (mKind == 0) {
            f.text = s.GetStringOrText("kTextE");
            f.lineSpacing = VqASCabGetInt(cab, "kLineSpacingC", 0);
            f.dynamicText = VqASCabGetInt(cab, "kDynamicTextC", 0);
            f.underline = VqASCabGetInt(cab, "kUnderlineC", 0);
            f.fontType = VqASCabGetInt(cab, "kTypeC", 0);
            f.standardFont = VqASCabGetInt(cab, "kStyleStandardC", 0);
            f.wordWrap = VqASCabGetBool(cab, "kWordWrapCH", 0) != 0;
            const ASInt32 font = VqASCabGetInt(cab, "kColorFontC", 0);
            f.fontColor = font >= 0 ? font : -1;
            const ASInt32 fill = VqASCabGetInt(cab, "kFillColorC", -1);
            f.fillColor = fill >= 0 ? fill : -1;
            // The stored font is matched against the installed ones without regard to case, and
            // the list's own spelling is kept. With no match the first installed font is taken;
            // with an empty list the stored name stays.
            const std::string system = s.GetStringOrText("kStyleSystemC");
            f.systemFont = systemFonts.empty() ? system : systemFonts.front();
            for (const std::string& name : systemFonts)
                if (name.size() == system.size() &&
                    std::equal(name.begin(), name.end(), system.begin(), [](char a, char b) {
                        return std::tolower(static_cast<unsigned char>(a)) ==
                               std::tolower(static_cast<unsigned char>(b));
                    }))
                    f.systemFont = name;
            f.fontSize = std::to_string(VqASCabGetInt(cab, "kSizeE", 12));
            f.embed = VqASCabGetBool(cab, "kEmbedCH", 0) != 0;
            f.outline = VqASCabGetBool(cab, "kOutlineCH", 0) != 0;
        } else {
            f.path = s.GetStringOrText("kSelectFileE");
            f.size = std::to_string(VqASCabGetInt(cab, "kSizeS", 100));
            f.pageNumber = std::to_string(VqASCabGetInt(cab, "kPageNoS", 1));
        }
    } catch (const CVqException&) {
        ReportDesignError("CMarkDesignDlg::LoadFromCab", __LINE__);
    }

    // The action document: the stored one, or a blank page.
    try {
        // Has its own try block, so a failure among the fields above does not keep the stored
        // action from being loaded.
        const PDDoc doc = s.ExtractFileEntry(kActionKey, mActionTemp);
        if (doc) {
            mActionDoc.Attach(doc, true);
            ReadAction();
        }
    } catch (const CVqException&) {
        ReportDesignError("CMarkDesignDlg::LoadFromCab", __LINE__);
    }
    // Reached after an exception too, so the model has a document to build actions in even when
    // the stored one could not be extracted.
    if (!mActionDoc.GetPDDoc())
        mActionDoc.CreateNew();
    if (mKind == 2)
        CheckPageNumber();
}

// Writes the fields back under the keys LoadFromCab reads. It does not call Validate: text that is
// no number is replaced by the fallback in its call, for example a rotation of "abc" is stored as
// 0 and an opacity of "abc" as 100.
void CMarkDesignModel::SaveToCab()
{
    const ASCab cab = mMark ? mMark->GetCab() : nullptr;
    if (!cab)
        return;
    marks::CSettingsCab s(cab);
    try {
        s.PutString("kStampNameE", f.name);
        VqASCabPutInt(cab, "kUnitC", f.unit);
        VqASCabPutInt(cab, "kHorizontalC", f.horizontalFrom);
        VqASCabPutInt(cab, "kVerticalC", f.verticalFrom);
        VqASCabPutInt(cab, "kStampOnC", f.stampOn);
        VqASCabPutInt(cab, "kDashedC", f.dashed);
        VqASCabPutInt(cab, "kRotationS", static_cast<ASInt32>(IntOr(f.rotation, 0)));
        VqASCabPutInt(cab, "kOpacityS", static_cast<ASInt32>(IntOr(f.opacity, 100)));
        VqASCabPutInt(cab, "kEveryPageE", static_cast<ASInt32>(IntOr(f.every, 1)));
        VqASCabPutInt(cab, "kFromPageE", static_cast<ASInt32>(IntOr(f.fromPage, 1)));
        VqASCabPutDouble(cab, "kHorizontalS", DoubleOr(f.horizontal, 0));
        VqASCabPutDouble(cab, "kVerticalS", DoubleOr(f.vertical, 0));
        VqASCabPutDouble(cab, "kWeightC", marks::BorderWidthOf(f.weightIndex));
        VqASCabPutBool(cab, "kOverlay", f.overlay ? 1 : 0);
        VqASCabPutInt(cab, "kPages", f.pages == 1 || f.pages == 2 ? f.pages : 0);
        s.PutString("kPagesE", f.pagesText);
        VqASCabPutInt(cab, "kColorC", f.borderColor >= 0 ? f.borderColor : -1);
        if (mKind == 0) {
            s.PutString("kTextE", f.text);
            VqASCabPutInt(cab, "kLineSpacingC", f.lineSpacing);
            VqASCabPutInt(cab, "kDynamicTextC", f.dynamicText);
            VqASCabPutInt(cab, "kUnderlineC", f.underline);
            VqASCabPutInt(cab, "kTypeC", f.fontType);
            VqASCabPutInt(cab, "kStyleStandardC", f.standardFont);
            VqASCabPutBool(cab, "kWordWrapCH", f.wordWrap ? 1 : 0);
            VqASCabPutInt(cab, "kColorFontC", f.fontColor >= 0 ? f.fontColor : -1);
            VqASCabPutInt(cab, "kFillColorC", f.fillColor >= 0 ? f.fillColor : -1);
            s.PutString("kStyleSystemC", f.systemFont);
            VqASCabPutInt(cab, "kSizeE", static_cast<ASInt32>(IntOr(f.fontSize, 12)));
            VqASCabPutBool(cab, "kEmbedCH", f.embed ? 1 : 0);
            VqASCabPutBool(cab, "kOutlineCH", f.outline ? 1 : 0);
        } else {
            s.PutString("kSelectFileE", f.path);
            VqASCabPutInt(cab, "kSizeS", static_cast<ASInt32>(IntOr(f.size, 100)));
            VqASCabPutInt(cab, "kPageNoS", static_cast<ASInt32>(IntOr(f.pageNumber, 1)));
        }
        if (mActionDoc.GetPDDoc()) {
            s.PutFileEntry(kActionKey, mActionDoc.GetPDDoc());
            // The save numbers the objects anew.
            ReadAction();
        }
    } catch (const CVqException&) {
        ReportDesignError("CMarkDesignDlg::SaveToCab", __LINE__);
    }
}

// Returns the first failure found, so the order of the checks decides which message the user sees:
// number ranges first, then the name, the page ranges and last the source file or text. Kind 0
// needs a text, kind 1 an image file and kind 2 a PDF file.
DesignCheck CMarkDesignModel::Validate() const
{
    DesignCheck check;
    // The ranges of the fields, as the dialogs' exchange checks them.
    if (!CheckDouble(f.horizontal, -99999, 99999, kIdHorizontal, check) ||
        !CheckDouble(f.vertical, -99999, 99999, kIdVertical, check) ||
        !CheckInt(f.rotation, -360, 360, kIdRotation, check) || !CheckInt(f.opacity, 0, 100, kIdOpacity, check) ||
        !CheckInt(f.fromPage, 1, 1000000000, kIdFromPage, check) ||
        !CheckInt(f.every, 1, 1000000000, kIdEvery, check))
        return check;
    if (mKind == 0 && !CheckInt(f.fontSize, 6, 72, kIdFontSize, check))
        return check;
    if (mKind != 0 && !CheckInt(f.size, 1, 4800, kIdSize, check))
        return check;
    if (mKind == 2 && !CheckInt(f.pageNumber, 1, 1000000000, kIdPageNumber, check))
        return check;
    if (f.name.empty())
        return {false, WatermarkString(kStrInsertMarkName), kIdName, false};
    // The size is counted in bytes, so a name with multi-byte characters reaches the limit with
    // fewer than 256 characters. The same holds for the 4000 of the text.
    if (f.name.size() > 256)
        return {false, marks::RangeMessage("1", "256"), kIdName, false};
    // The page text matters only when pages is 1; for the other choices its content is not
    // checked.
    if (f.pages == 1) {
        marks::CPageRangeList ranges(1000000);
        if (!ranges.ParseRanges(f.pagesText))
            return {false, "Invalid page range entered. Please review your settings.", kIdPagesText, true};
    }
    if (mKind == 2 && f.path.empty())
        return {false, WatermarkString(kStrSelectSourcePdf), kIdPath, false};
    if (mKind == 1 && f.path.empty())
        return {false, WatermarkString(kStrInsertSourceImage), kIdPath, false};
    if (mKind == 0 && f.text.empty())
        return {false, WatermarkString(kStrInsertText), kIdText, false};
    if (mKind == 0 && f.text.size() > 4000)
        return {false, marks::RangeMessage("1", "4000"), kIdText, false};
    return check;
}

// Opens the source file to count its pages and lowers a page number beyond the end: "12" for a
// 5-page file becomes "5". Returns the page count, or 0 for the other kinds and for a file that is
// missing or cannot be opened, in which case the number is left alone.
ASInt32 CMarkDesignModel::CheckPageNumber()
{
    if (mKind != 2 || !FileExists(f.path))
        return 0;
    try {
        marks::CBPDoc source;
        if (!source.OpenFile(f.path.c_str()))
            return 0;
        const ASInt32 n = source.GetPageCount();
        source.Close();
        if (n >= 1 && IntOr(f.pageNumber, 1) > n)
            f.pageNumber = std::to_string(n);
        return n;
    } catch (const CVqException&) {
        return 0;
    }
}

// Gives ASAtomNull for a null or invalid action and when a call fails, so callers can use it to
// ask whether there is an action to destroy.
ASAtom CMarkDesignModel::ActionType() const
{
    try {
        if (!IsNull(mAction) && VqPDActionIsValid(VqPDActionGetCosObj(mAction)))
            return VqPDActionGetSubtype(mAction);
    } catch (const CVqException&) {
    }
    return ASAtomNull;
}

// Takes the action from the first bookmark under the root. mAction is cleared first, so a document
// without a valid bookmark or action leaves it null rather than holding an old handle.
void CMarkDesignModel::ReadAction()
{
    mAction = PDAction{};
    const PDBookmark first = VqPDBookmarkGetFirstChild(VqPDDocGetBookmarkRoot(mActionDoc.GetPDDoc()));
    if (!IsNull(first) && VqPDBookmarkIsValid(first)) {
        const PDAction action = VqPDBookmarkGetAction(first);
        if (!IsNull(action))
            mAction = action;
    }
}

void CMarkDesignModel::RemoveBookmarks()
{
    const PDBookmark root = VqPDDocGetBookmarkRoot(mActionDoc.GetPDDoc());
    // Asks the root for its first child again on each pass, because a destroyed bookmark can no
    // longer lead to its sibling.
    for (PDBookmark child = VqPDBookmarkGetFirstChild(root); !IsNull(child) && VqPDBookmarkIsValid(child);
         child = VqPDBookmarkGetFirstChild(root))
        VqPDBookmarkDestroy(child);
}

// Makes action the document's only one: the old bookmarks go first, as ReadAction looks at the
// first child alone. A null action just leaves the document without bookmarks. The previous action
// object is not destroyed here; ChooseActionType does that beforehand.
void CMarkDesignModel::SetCurrentAction(PDAction action)
{
    RemoveBookmarks();
    mAction = action;
    if (IsNull(action))
        return;
    const PDBookmark mark = VqPDBookmarkAddNewChild(VqPDDocGetBookmarkRoot(mActionDoc.GetPDDoc()), kActionBookmark);
    VqPDBookmarkSetAction(mark, action);
}

// Lets the user edit an action of the given type and returns whether the current action changed.
// An empty type removes the action, and returns true only if there was one. Otherwise a working
// action is edited first and replaces mAction only after the edit succeeded, so a cancel or a
// failure keeps mAction as the current action.
bool CMarkDesignModel::ChooseActionType(const std::string& type, const ActionEditor& goTo,
                                        const ActionEditor& goToRemote)
{
    const PDDoc doc = mActionDoc.GetPDDoc();
    if (!doc)
        return false;
    if (type.empty()) {
        try {
            const bool had = ActionType() != ASAtomNull;
            if (had)
                VqPDActionDestroy(mAction);
            SetCurrentAction(PDAction{});
            return had;
        } catch (const CVqException&) {
            ReportDesignError("CMarkDesignDlg::OnActionTypeChange", __LINE__);
            return false;
        }
    }
    AVDoc view = nullptr;
    try {
        view = VqAVAppGetActiveDoc();
    } catch (const CVqException&) {
        view = nullptr;
    }
    const bool isGoTo = type == "GoTo";
    const bool isRemote = type == "GoToR";
    // GoTo and GoToR are edited by the callbacks passed in and need no open document; the other
    // types go to the application's action handlers, which are given the active view.
    if (!isGoTo && !isRemote && !view) {
        if (error)
            error(WatermarkString(kStrOpenSourceForActions));
        return false;
    }

    // The working action: a copy of the current one of that type, or a new
    // one, both in the action document.
    PDAction working{};
    bool edited = false;
    try {
        const ASAtom subtype = VqASAtomFromString(type.c_str());
        // Choosing the type already in use starts from its present settings; any other type starts
        // with a new action.
        if (ActionType() == subtype)
            working = VqPDActionFromCosObj(VqCosObjCopy(VqPDActionGetCosObj(mAction), VqPDDocGetCosDoc(doc), 1));
        else
            working = VqPDActionNew(doc, subtype);
        const CosObj cos = VqPDActionGetCosObj(working);
        if (isGoTo) {
            edited = goTo && goTo(cos, doc);
        } else if (isRemote) {
            edited = goToRemote && goToRemote(cos, doc);
        } else if (const AVActionHandler handler = VqAVAppGetActionHandlerByType(subtype)) {
            const AVActionHandlerProcs procs = VqAVActionHandlerGetProcs(handler);
            // The size field must equal the size of the structure compiled here before its
            // procedure pointers are used, as a table of another size may have a different layout.
            if (procs && procs->size == sizeof(AVActionHandlerProcsRec)) {
                if (type != "Launch" && procs->InitDict)
                    procs->InitDict(handler->clientData, cos, view);
                // EditEx receives the address of this handle and may put another object in it,
                // which is why working is built again from edit below.
                CosObj edit = cos;
                if (procs->EditEx) {
                    if (enableDialog)
                        enableDialog(false);
                    edited = procs->EditEx(handler->clientData, view, &edit, 1) != 0;
                } else if (procs->Edit) {
                    if (enableDialog)
                        enableDialog(false);
                    procs->Edit(handler->clientData, cos, view);
                    // Edit reports no result, so its return is taken as an accepted edit. A
                    // handler with neither procedure leaves edited false, and the working action
                    // is dropped.
                    edited = true;
                }
                working = VqPDActionFromCosObj(edit);
            }
        }
    } catch (const CVqException&) {
        ReportDesignError("CMarkDesignDlg::OnActionTypeChange", __LINE__);
        edited = false;
    }
    // Stands after the catch so the dialog is enabled again even when a handler throws.
    if (enableDialog)
        enableDialog(true);

    try {
        if (!edited || IsNull(working) || !VqPDActionIsValid(VqPDActionGetCosObj(working))) {
            // A cancelled edit keeps the action there was.
            if (!IsNull(working) && !SameObject(working, mAction) && VqPDActionIsValid(VqPDActionGetCosObj(working)))
                VqPDActionDestroy(working);
            return false;
        }
        // The old action is destroyed only if it is a different object; otherwise the edited
        // action would be lost just before it is stored.
        if (ActionType() != ASAtomNull && !SameObject(working, mAction))
            VqPDActionDestroy(mAction);
        SetCurrentAction(working);
        return true;
    } catch (const CVqException&) {
        ReportDesignError("CMarkDesignDlg::OnActionTypeChange", __LINE__);
        return false;
    }
}

// ---- Destination dialogs -------------------------------------------------

DestinationFields ReadDestination(CosObj action, PDDoc doc, bool remote)
{
    DestinationFields out;
    ASInt32 page = 0;
    ASAtom fitType = ASAtomNull;
    ASFixed zoom = marks::kNoZoom;
    ASFixedRect rect{};
    try {
        fitType = VqASAtomFromString("XYZ");
        const PDAction a = VqPDActionFromCosObj(action);
        if (VqPDActionIsValid(action)) {
            PDDoc destDoc = doc;
            if (remote) {
                const PDFileSpec spec = VqPDActionGetFileSpec(a);
                if (!IsNull(VqPDFileSpecGetCosObj(spec)) && VqPDFileSpecIsValid(VqPDFileSpecGetCosObj(spec))) {
                    // The first call, without a buffer, only asks for the length; one more
                    // character is reserved for the terminator. A negative length is treated as 0,
                    // and resize then cuts the string at the terminator.
                    const ASInt32 length = VqPDFileSpecGetDIPath(spec, nullptr, 0);
                    std::string path(static_cast<std::size_t>(std::max<ASInt32>(length, 0)) + 1, '\0');
                    VqPDFileSpecGetDIPath(spec, path.data(), length + 1);
                    path.resize(std::strlen(path.c_str()));
                    out.file = PdfPathToDosPath(path);
                    // The page of a remote link belongs to the other file, so the destination is
                    // resolved against that document instead of the one holding the action.
                    destDoc = VqPDFileSpecGetDoc(spec);
                }
            }
            const PDViewDest dest = VqPDViewDestResolve(VqPDActionGetDest(a), destDoc);
            if (VqPDViewDestIsValid(dest))
                VqPDViewDestGetAttr(dest, &page, &fitType, &rect, &zoom);
        }
    } catch (const CVqException&) {
    }
    // An XYZ destination with a zoom of 0 keeps the viewer's zoom.
    if (zoom == 0 && fitType == VqASAtomFromString("XYZ"))
        zoom = marks::kNoZoom;
    // Destinations count pages from 0, the dialog from 1; WriteDestination subtracts the 1 again.
    out.page = std::to_string(page + 1);
    out.rect = rect;
    out.fit = marks::DestFitTypeCode(fitType, zoom);
    // The zoom is 16.16 fixed point, with 65536 for 100 %: 98304 gives "150". Rounding to three
    // decimals hides the fraction's limited precision, so 21823 shows as "33.299" instead of a
    // long tail of digits.
    out.zoom = zoom != marks::kNoZoom ? Format(std::round(zoom / 65536.0 * 100 * 1000) / 1000) : "100";
    return out;
}

// Checks the fields and writes the destination into action. The Put call comes last in each
// branch, so a refused page, zoom or file returns before the destination is written.
DesignCheck WriteDestination(const DestinationFields& fields, CosObj action, PDDoc doc, bool remote)
{
    DesignCheck check;
    // The lowest zoom is 0 for a remote destination and 1 for a local one.
    if (!CheckInt(fields.page, 1, 1000000, remote ? kIdDestRemotePage : kIdDestPage, check) ||
        !CheckDouble(fields.zoom, remote ? 0 : 1, 6400, kIdDestZoom, check))
        return check;
    const ASInt32 page = static_cast<ASInt32>(IntOr(fields.page, 1)) - 1;
    // A fit outside the known codes falls back to code 0.
    const int fit = fields.fit >= 0 && fields.fit < marks::kFitTypeCount ? fields.fit : 0;
    const double zoom = DoubleOr(fields.zoom, 100);
    try {
        if (!remote) {
            marks::PutDestination(doc, action, page, fit, zoom, fields.rect.left, fields.rect.top, fields.rect.right,
                                  fields.rect.bottom);
            return check;
        }
        std::string base;
        // An empty base afterwards means the name was already absolute. For "docs/a.pdf" the base
        // is "/" and the existence test uses "/docs/a.pdf", while the link keeps "docs/a.pdf".
        const std::string full = ToFullDosPath(fields.file, base);
        // A file that is not there makes no link.
        if (fields.file.empty() || !FileExists(full))
            return {false, FormatWatermarkString(kStrSourceFileMissing, {fields.file}), kIdDestFile, false};
        CosObj specObj{};
        if (!base.empty()) {
            // A relative name is stored as it was typed.
            specObj = marks::CBPAction(doc).MakeFileSpec(fields.file);
        } else {
            const VqASFileSys fs = VqASFileSysGetDefault();
            const VqASPathName path =
                VqASFileSysCreatePathName(fs, VqASAtomFromString("Cstring"), full.c_str(), nullptr);
            // The inner catch lets control reach the release of the path name below even when no
            // file specification can be made; specObj then stays null and the missing-file message
            // is returned.
            try {
                const PDFileSpec spec = VqPDFileSpecNewFromPath(doc, fs, path, nullptr);
                if (VqPDFileSpecIsValid(VqPDFileSpecGetCosObj(spec)))
                    specObj = VqPDFileSpecGetCosObj(spec);
            } catch (const CVqException&) {
            }
            VqASFileSysReleasePath(fs, path);
        }
        if (IsNull(specObj))
            return {false, FormatWatermarkString(kStrSourceFileMissing, {fields.file}), kIdDestFile, false};
        marks::PutRemoteDestination(doc, action, page, fit, zoom, fields.rect.left, fields.rect.top,
                                    fields.rect.right, fields.rect.bottom, specObj);
    } catch (const CVqException&) {
        return {false, WatermarkString(kStrCannotSetAction), 0, false};
    }
    return check;
}

std::string PdfPathToDosPath(const std::string& path) { return path; }

// Sets base only for a name that does not start with "/". Leading backslashes are dropped before
// the root is put in front, so "\a.pdf" becomes "/a.pdf". Empty and absolute names come back
// unchanged with an empty base.
std::string ToFullDosPath(const std::string& path, std::string& base)
{
    base.clear();
    if (path.empty() || path.front() == '/')
        return path;
    std::string rest = path;
    while (!rest.empty() && (rest.front() == '\\'))
        rest.erase(0, 1);
    base = "/";
    return base + rest;
}

}  // namespace watermarks
