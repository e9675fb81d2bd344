/*
 * Holds the logic of the Preferences panels apart from their windows: tables of keys, tree entries
 * and validation steps, and the models that read and store a section's values. Panels of plain
 * flags and numbers share one model driven by a PrefKey table; the update, identity and HTML
 * panels have their own because they compute, check or shorten values. Each model reaches its
 * section through PrefGuarded, which turns an exception into a reported error and a false result.
 * Read fills what a panel shows, Validate writes it back, and ValidatePrefPanels walks the panels
 * in table order until one refuses.
 */
#include "host/dialogs/CVqPrefModel.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <new>
#include <string_view>

#include "core/hft/VqHFTCall.h"
#include "core/hft/VqPdf2WordPrefs.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVStrings.h"
#include "platform/sys/VqSysDesktop.h"

namespace {

using namespace vq::hft;

// The conversion reads the same keys with the same first values.
constexpr PrefKey kPdf2WordKeys[] = {
    {1014, kVqPrefPdf2WordOpenInWord.key, PrefValueKind::Bool, kVqPrefPdf2WordOpenInWord.firstValue},
    {1015, kVqPrefPdf2WordRetainSizeAndMargins.key, PrefValueKind::Bool,
     kVqPrefPdf2WordRetainSizeAndMargins.firstValue},
    {1016, kVqPrefPdf2WordIncludeImages.key, PrefValueKind::Bool, kVqPrefPdf2WordIncludeImages.firstValue},
    {1017, kVqPrefPdf2WordUseWordTextBox.key, PrefValueKind::Bool, kVqPrefPdf2WordUseWordTextBox.firstValue},
    {1018, kVqPrefPdf2WordSupportUnicode.key, PrefValueKind::Bool, kVqPrefPdf2WordSupportUnicode.firstValue},
};
// The leading numbers are unique only within one table: 1014 and 1024 come back in several of
// them, so a number has to be looked up together with its panel.
constexpr PrefKey kCreatePdfKeys[] = {
    {1024, "kPrefCreatePDFAttachSourceFile", PrefValueKind::Bool, 0},
};
constexpr PrefKey kCreatePdfWordKeys[] = {
    {1014, "kPrefCreatePDFWordConvertHyperlinks", PrefValueKind::Bool, 1},
    {1024, "kPrefCreatePDFWordIncludeDocumentRevisions", PrefValueKind::Bool, 0},
};
constexpr PrefKey kCreatePdfExcelKeys[] = {
    {1014, "kPrefCreatePDFExcelIncludeAllSheets", PrefValueKind::Bool, 0},
};
// The slide layout is the one entry in these tables handled as a number; it is read and stored
// without a range check.
constexpr PrefKey kCreatePdfPowerPointKeys[] = {
    {1014, "kPrefCreatePDFPowerPointFitSlideToPage", PrefValueKind::Bool, 1},
    {1024, "kPrefCreatePDFPowerPointApplyFrameToSlides", PrefValueKind::Bool, 0},
    {1068, "kPrefCreatePDFPowerPointSlideLayout", PrefValueKind::Int, 0},
};

// Keys of the Identity panel, in the order it stores them.
constexpr const char* kIdentityKeys[] = {kPrefIdentityName, kPrefIdentityTitle, kPrefIdentityOrgName,
                                         kPrefIdentityOrgUnit, kPrefIdentityEmail};

constexpr const char* kUpdateClass = "CVqPrefUpdateDlg";
constexpr const char* kIdentityClass = "CVqPrefIdentityDlg";
constexpr const char* kHtmlClass = "CVqPrefCreatePDFDlg_HTML";
constexpr const char* kCreatePdfInitFailure = "Error during validation Create PDF panel";

// The Windows dialog font's base units, which the panel's place was made for.
constexpr int kDesignBaseX = 6;
constexpr int kDesignBaseY = 13;

// Adding half the divisor rounds to the nearest pixel instead of down. With a base of 7 against 6,
// 184 becomes (1288 + 3) / 6 = 215, where plain division would give 214.
int Scale(int pixels, int base, int designBase)
{
    return (pixels * base + designBase / 2) / designBase;
}

// An empty clock means the system's time; a clock passed in lets the caller fix the moment the
// next check is counted from.
std::int64_t Now(const UpdateClock& clock)
{
    return clock ? clock() : static_cast<std::int64_t>(std::time(nullptr));
}

// The cab keeps the copy it is given and frees it itself.
void PutStringCopy(ASCab section, const char* key, const std::string& text)
{
    // Tested before the allocation, so a missing section leaves no copy behind that nobody would
    // free.
    if (!section)
        throw CVqException::FromCode(kVqErrBadParameter);
    auto* copy = static_cast<char*>(VqASMemAlloc(text.size() + 1));
    if (!copy)
        throw CVqException::FromCode(kVqErrOutOfMemory);
    // The extra byte carries the terminating zero. An empty text therefore still makes a one-byte
    // string to store, which keeps a cleared field distinct from a key that was never set.
    std::memcpy(copy, text.c_str(), text.size() + 1);
    VqASCabPutString(section, key, copy);
}

std::string GetKnownString(ASCab section, const char* key, const std::string& otherwise)
{
    // A missing key gives the caller's fallback, but a known key without a string gives an empty
    // text.
    if (!VqASCabKnown(section, key))
        return otherwise;
    const char* text = VqASCabGetString(section, key);
    return text ? text : "";
}

}  // namespace

// The key count is taken from the table itself, so a key added there is read and stored without a
// change here.
const PrefKeyPanel kPrefPdf2WordPanel = {"CVqPrefPdf2WordDlg",
                                         "Error during initialization Pdf2Word panel",
                                         "Error during validation Pdf2Word panel",
                                         true,
                                         kPdf2WordKeys,
                                         std::size(kPdf2WordKeys)};
const PrefKeyPanel kPrefCreatePdfPanel = {"CVqPrefCreatePDFDlg",       kCreatePdfInitFailure,
                                          "Error during validation Create PDF panel", false,
                                          kCreatePdfKeys,              std::size(kCreatePdfKeys)};
const PrefKeyPanel kPrefCreatePdfWordPanel = {"CVqPrefCreatePDFDlg_Word",  kCreatePdfInitFailure,
                                              "Error during validation Create PDF Word panel", false,
                                              kCreatePdfWordKeys,          std::size(kCreatePdfWordKeys)};
const PrefKeyPanel kPrefCreatePdfExcelPanel = {"CVqPrefCreatePDFDlg_Excel", kCreatePdfInitFailure,
                                               "Error during validation Create PDF Excel panel", false,
                                               kCreatePdfExcelKeys,         std::size(kCreatePdfExcelKeys)};
const PrefKeyPanel kPrefCreatePdfPowerPointPanel = {"CVqPrefCreatePDFDlg_PowerPoint",
                                                    kCreatePdfInitFailure,
                                                    "Error during validation Create PDF PowerPoint panel",
                                                    false,
                                                    kCreatePdfPowerPointKeys,
                                                    std::size(kCreatePdfPowerPointKeys)};

// The name is also a search key for FindPrefTreeItem, so renaming an entry changes what callers
// must pass. The array's size is fixed by kPrefPanelCount: a table with too few entries would
// still compile and end in empty ones.
const PrefTreeItem kPrefTreeItems[kPrefPanelCount] = {
    {kPrefPanelGeneral, "General", true, kAVStrPrefGeneralTitle, kAVStrPrefGeneralDescription, 3},
    {kPrefPanelPdf2Word, "Convert from PDF to Word", true, kAVStrPrefPdf2WordTitle, kAVStrPrefPdf2WordDescription,
     5},
    {kPrefPanelUpdate, "Check for Updates", true, kAVStrPrefUpdateTitle, kAVStrPrefUpdateDescription, 6},
    {kPrefPanelIdentity, "Identity", true, kAVStrPrefIdentityTitle, kAVStrPrefIdentityDescription, 6},
    {kPrefPanelCreatePdf, "Create PDF from", true, kAVStrPrefIdentityTitle, kAVStrPrefIdentityDescription, 6},
    {kPrefPanelWord, "Microsoft Word", false, 0, 0, -1},
    {kPrefPanelExcel, "Microsoft Excel", false, 0, 0, -1},
    {kPrefPanelPowerPoint, "Microsoft PowerPoint", false, 0, 0, -1},
    {kPrefPanelHtml, "HTML", false, 0, 0, -1},
};

// The order of the entries is the order in which panels are stored. Each message belongs to its
// panel's step and reaches the caller through the pointer ValidatePrefPanels returns.
const PrefValidation kPrefValidationOrder[kPrefPanelCount] = {
    {kPrefPanelGeneral, "Error during validation Application panel"},
    {kPrefPanelPdf2Word, "Error during Validation Pdf2word panel"},
    {kPrefPanelUpdate, "Error during Validation of Update panel"},
    {kPrefPanelIdentity, "Error during validation Identity panel"},
    {kPrefPanelCreatePdf, "Error during Validation of Create PDF panel"},
    {kPrefPanelWord, "Error during Validation of Create PDF Word panel"},
    {kPrefPanelExcel, "Error during Validation of Create PDF Excel panel"},
    {kPrefPanelPowerPoint, "Error during Validation of Create PDF PowerPoint panel"},
    {kPrefPanelHtml, "Error during Validation of Create PDF HTML panel"},
};

// The comparison is exact, case included. The result points into the static table, so it stays
// valid and must not be freed; an unknown name gives null.
const PrefTreeItem* FindPrefTreeItem(const std::string& name)
{
    for (const PrefTreeItem& item : kPrefTreeItems)
        if (name == item.name)
            return &item;
    return nullptr;
}

// Searches by the stored panel number instead of indexing, so the table's order need not follow
// the numbering.
const PrefTreeItem* FindPrefTreeItem(ASInt32 panel)
{
    for (const PrefTreeItem& item : kPrefTreeItems)
        if (item.panel == panel)
            return &item;
    return nullptr;
}

// Only a top-level panel can be asked for: -1, or a number from kPrefTopLevelPanelCount up, keeps
// the current one. The current panel itself is returned unchecked.
ASInt32 PrefStartPanel(ASInt32 current, ASInt32 requested)
{
    return requested >= 0 && requested < kPrefTopLevelPanelCount ? requested : current;
}

// Stops at the first panel that returns false and hands back its step; null means that all of them
// accepted. Panels before the refusing one have already done their storing and are not rolled
// back, and those after it are not asked.
const PrefValidation* ValidatePrefPanels(const std::function<bool(ASInt32 panel)>& validate)
{
    for (const PrefValidation& step : kPrefValidationOrder)
        if (!validate(step.panel))
            return &step;
    return nullptr;
}

// Only the design distances are scaled; the header height is added as given. With base units 6 by
// 13, a 700 by 500 client area and a header of 40, left is 184, top 13 + 40 = 53 and bottom 500 -
// 50 = 450, which gives a width of 516 and a height of 397. In a window too small for the margins,
// width and height stop at 0 instead of going negative.
vq::ui::Rect PrefPanelRect(int clientWidth, int clientHeight, const vq::ui::DialogBaseUnits& base, bool headerShown,
                           int headerHeight)
{
    const int left = Scale(184, base.x, kDesignBaseX);
    const int top = Scale(13, base.y, kDesignBaseY) + (headerShown ? headerHeight : 0);
    const int bottom = clientHeight - Scale(50, base.y, kDesignBaseY);
    return {left, top, std::max(0, clientWidth - left), std::max(0, bottom - top)};
}

// Runs body and lets no exception from it or from the report escape to the caller. The source and
// line are passed in because __LINE__ has to be taken at the call to name the panel's own code.
bool PrefGuarded(const char* message, const char* source, int line, const std::function<void()>& body)
{
    // This code stands when the exception is of an unknown type and asking for the last error
    // fails as well.
    ASErrorCode code = kVqErrInternalError;
    try {
        body();
        return true;
    } catch (const CVqException& e) {
        code = e.Code();
    } catch (const std::bad_alloc&) {
        code = kVqErrOutOfMemory;
    } catch (...) {
        // Any other exception carries no code of its own, so the last recorded error is asked for.
        // That call may throw too, hence the inner try.
        try {
            code = VqASGetLastErrorCode();
        } catch (...) {
        }
    }
    // A failing report is swallowed: the caller still gets its false.
    try {
        VqASReportError(message, code, 0, source, line);
    } catch (...) {
    }
    return false;
}

bool CVqPrefKeyModel::Read(std::vector<ASInt32>& values) const
{
    // The defaults go in first and outside the guard, so values has one entry per key whatever
    // happens. If the third of five keys fails, two entries hold stored values and three their
    // defaults.
    values.clear();
    for (std::size_t i = 0; i < mPanel.keyCount; ++i)
        values.push_back(mPanel.keys[i].panelDefault);
    return PrefGuarded(mPanel.initFailure, mPanel.className, __LINE__, [&] {
        for (std::size_t i = 0; i < mPanel.keyCount; ++i) {
            const PrefKey& k = mPanel.keys[i];
            values[i] = k.kind == PrefValueKind::Bool ? (VqASCabGetBool(mSection, k.key, k.panelDefault) ? 1 : 0)
                                                      : VqASCabGetInt(mSection, k.key, k.panelDefault);
        }
    });
}

bool CVqPrefKeyModel::Validate(const std::vector<ASInt32>& values) const
{
    return PrefGuarded(mPanel.validateFailure, mPanel.className, __LINE__, [&] {
        for (std::size_t i = 0; i < mPanel.keyCount; ++i) {
            const PrefKey& k = mPanel.keys[i];
            // A vector that is too short stores the default for each missing entry; surplus
            // entries are ignored.
            const ASInt32 v = i < values.size() ? values[i] : k.panelDefault;
            // Only 1 counts as on, so a 2 from a control is stored as false.
            if (k.kind == PrefValueKind::Bool)
                VqASCabPutBool(mSection, k.key, v == 1);
            else
                VqASCabPutInt(mSection, k.key, v);
        }
    });
}

bool CVqPrefUpdateModel::Read(ASInt32& interval) const
{
    // Set ahead of the guarded part, so the panel shows weekly when reading fails.
    interval = kUpdateWeekly;
    return PrefGuarded("Error during initialization of Update panel", kUpdateClass, __LINE__, [&] {
        const ASInt32 stored = VqASCabGetInt(mSection, kPrefUpdateCheckingInterval, kUpdateWeekly);
        // The two fallbacks differ: a missing key gives weekly, a stored number outside the
        // choices gives daily.
        interval = stored >= kUpdateDaily && stored <= kUpdateNever ? stored : kUpdateDaily;
    });
}

bool CVqPrefUpdateModel::Validate(ASInt32 interval) const
{
    const ASInt32 chosen = interval >= kUpdateDaily && interval <= kUpdateNever ? interval : kUpdateDaily;
    return PrefGuarded("Error during validation of Update panel", kUpdateClass, __LINE__, [&] {
        // The next check is counted from now, so storing the panel restarts the period even when
        // the interval is unchanged. It is worked out before the first write, so a clock that
        // throws leaves both entries as they were.
        const std::int64_t next = Now(mClock) + UpdateIntervalSeconds(chosen);
        VqASCabPutInt(mSection, kPrefUpdateCheckingInterval, chosen);
        VqASCabPutInt(mSection, kPrefUpdateNextCheckControl, StoredUpdateTime(next));
    });
}

// Tests the form only. An empty text passes, which lets the user leave the address out; otherwise
// there must be exactly one @ and none of the refused characters.
bool IsValidEmailAddress(const std::string& text)
{
    if (text.empty())
        return true;
    static constexpr std::string_view kRefused = "~`!|#$%^,;: ()[]{}<>\"/\\";
    if (text.find_first_of(kRefused) != std::string::npos)
        return false;
    const std::size_t at = text.find('@');
    if (at == std::string::npos || text.find('@', at + 1) != std::string::npos)
        return false;
    // After the last period, two characters at least: the final label may
    // be longer (.info, .museum). Without a period the text is two or three
    // characters long.
    const std::size_t dot = text.rfind('.');
    // So "a@b" passes and "ab@c" does not.
    if (dot == std::string::npos)
        return text.size() == 2 || text.size() == 3;
    return text.size() >= dot + 3;
}

bool CVqPrefIdentityModel::Read(PrefIdentity& identity) const
{
    // Read outside the section's guarded part, so the login name is filled in even when the
    // preferences cannot be read.
    identity.loginName = vq::sys::LoginName();
    return PrefGuarded("Error during initialization Identity panel", kIdentityClass, __LINE__, [&] {
        // Fields and keys are paired by position, so this list must keep the order of
        // kIdentityKeys, here and in Validate. Each field's present content is its own fallback: a
        // missing key leaves what the caller put there.
        std::string* fields[] = {&identity.name, &identity.title, &identity.organizationName,
                                 &identity.organizationUnit, &identity.email};
        for (std::size_t i = 0; i < std::size(kIdentityKeys); ++i)
            *fields[i] = GetKnownString(mSection, kIdentityKeys[i], *fields[i]);
    });
}

bool CVqPrefIdentityModel::Validate(const PrefIdentity& identity) const
{
    // Checked before anything is written, so a bad address leaves all five entries untouched.
    // Unlike a failure below, this false comes without a reported error.
    if (!IsValidEmailAddress(identity.email))
        return false;
    return PrefGuarded("Error during validation Identity panel", kIdentityClass, __LINE__, [&] {
        const std::string* fields[] = {&identity.name, &identity.title, &identity.organizationName,
                                       &identity.organizationUnit, &identity.email};
        for (std::size_t i = 0; i < std::size(kIdentityKeys); ++i)
            PutStringCopy(mSection, kIdentityKeys[i], *fields[i]);
    });
}

// Counts characters of UTF-8 text, not bytes, and cuts only where a character starts, so none is
// split. For "aéb" and a count of 2, the b at byte 3 is the third start; chars is then 2 and the
// first three bytes are returned. A text with no more than count characters comes back whole.
std::string FirstCharacters(const std::string& text, std::size_t count)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A byte that is no continuation byte starts a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == count)
            return text.substr(0, i);
    }
    return text;
}

bool CVqPrefHtmlModel::Read(PrefHtml& html) const
{
    return PrefGuarded(kCreatePdfInitFailure, kHtmlClass, __LINE__, [&] {
        html.includeBackground = VqASCabGetBool(mSection, kPrefCreatePDFHTMLIncludeBackgroundColor, 1) ? 1 : 0;
        html.displayHeaderAndFooter = VqASCabGetBool(mSection, kPrefCreatePDFHTMLDisplayHeaderAndFooter, 0) ? 1 : 0;
        // A missing key empties the field here, whereas the Identity panel keeps the caller's
        // text.
        html.header = GetKnownString(mSection, kPrefCreatePDFHTMLHeader, "");
        html.footer = GetKnownString(mSection, kPrefCreatePDFHTMLFooter, "");
    });
}

// Writes this one flag without the rest of the panel, so it is stored even if Validate is never
// called afterwards.
bool CVqPrefHtmlModel::StoreDisplayHeaderAndFooter(bool on) const
{
    return PrefGuarded(kCreatePdfInitFailure, kHtmlClass, __LINE__,
                       [&] { VqASCabPutBool(mSection, kPrefCreatePDFHTMLDisplayHeaderAndFooter, on); });
}

bool CVqPrefHtmlModel::Validate(const PrefHtml& html) const
{
    return PrefGuarded("Error during validation Create PDF HTML panel", kHtmlClass, __LINE__, [&] {
        VqASCabPutBool(mSection, kPrefCreatePDFHTMLIncludeBackgroundColor, html.includeBackground == 1);
        VqASCabPutBool(mSection, kPrefCreatePDFHTMLDisplayHeaderAndFooter, html.displayHeaderAndFooter == 1);
        // Shortened at storing, so a text longer than the limit is cut without a message and reads
        // back shorter.
        PutStringCopy(mSection, kPrefCreatePDFHTMLHeader, FirstCharacters(html.header, kPrefHtmlTextLimit));
        PutStringCopy(mSection, kPrefCreatePDFHTMLFooter, FirstCharacters(html.footer, kPrefHtmlTextLimit));
    });
}

bool PrefShowDialogHeaders()
{
    CVqAVApp* app = CVqAVApp::Current();
    try {
        // With no application, no section or an exception, control falls through to the final
        // true, the same answer a missing key gives.
        if (ASCab prefs = app ? app->Preferences().GetSection(kPrefSection) : nullptr)
            return vq::hft::VqASCabGetBool(prefs, kPrefAppShowDlgHeaders, 1) != 0;
    } catch (...) {
    }
    return true;
}
