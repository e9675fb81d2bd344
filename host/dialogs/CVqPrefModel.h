#pragma once
// The Preferences dialog without its windows: the tree of panels, the order in
// which OK validates them, where the shown panel lies, and the models of the
// panels other than General (CVqPrefApplicationModel.h): what each reads from
// "kPreferences" (every key with the panel's default), how it checks what the
// user typed, and what it stores. The readers of the keys (plug-ins, the
// update schedule) keep their own defaults, which differ for some keys.
//
// A model fails as every panel does: the core's last error code goes to the
// error report with the panel's message and class name, and the call answers
// false; what was stored before the failure stays stored.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "host/app/CVqAVUpdate.h"
#include "platform/ui/model/VqUiDialogUnits.h"

inline constexpr const char* kPrefSection = "kPreferences";

inline constexpr const char* kPrefAppExtendedTooltips = "kPrefAppExtendedTooltips";
inline constexpr const char* kPrefAppShowDlgHeaders = "kPrefAppShowDlgHeaders";
// Whether dialogs with a header show it: "kPrefAppShowDlgHeaders" of the
// running program's preferences, true by default and without a program.
bool PrefShowDialogHeaders();
inline constexpr const char* kPrefAppIgnorePageRotations = "kPrefAppIgnorePageRotations";
inline constexpr const char* kPrefAppDefaultPageLayout = "kPrefAppDefaultPageLayout";
inline constexpr const char* kPrefAppBookmarkTextSize = "kPrefAppBookmarkTextSize";
inline constexpr const char* kPrefAppDefaultUnits = "kPrefAppDefaultUnits";
inline constexpr const char* kPrefIdentityName = "kPrefIdentityName";
inline constexpr const char* kPrefIdentityTitle = "kPrefIdentityTitle";
inline constexpr const char* kPrefIdentityOrgName = "kPrefIdentityOrgName";
inline constexpr const char* kPrefIdentityOrgUnit = "kPrefIdentityOrgUnit";
inline constexpr const char* kPrefIdentityEmail = "kPrefIdentityEmail";
inline constexpr const char* kPrefCreatePDFHTMLIncludeBackgroundColor = "kPrefCreatePDFHTMLIncludeBackgroundColor";
inline constexpr const char* kPrefCreatePDFHTMLDisplayHeaderAndFooter = "kPrefCreatePDFHTMLDisplayHeaderAndFooter";
inline constexpr const char* kPrefCreatePDFHTMLHeader = "kPrefCreatePDFHTMLHeader";
inline constexpr const char* kPrefCreatePDFHTMLFooter = "kPrefCreatePDFHTMLFooter";

// ---- the dialog

// The panels, by the index a start panel or a tree item names.
enum PrefPanel : ASInt32 {
    kPrefPanelGeneral = 0,
    kPrefPanelPdf2Word = 1,
    kPrefPanelUpdate = 2,
    kPrefPanelIdentity = 3,
    kPrefPanelCreatePdf = 4,
    kPrefPanelWord = 40,
    kPrefPanelExcel = 41,
    kPrefPanelPowerPoint = 42,
    kPrefPanelHtml = 43,
};
// A start panel names one of the first five.
inline constexpr ASInt32 kPrefTopLevelPanelCount = 5;

struct PrefTreeItem {
    ASInt32 panel;
    const char* name;  // the tree item's text
    bool topLevel;     // else a child of "Create PDF from"
    // The header's title and description (string ids) and its image; a
    // sub-item leaves the header as the top-level item set it.
    ASUns32 titleId;
    ASUns32 descriptionId;
    int imageIndex;
};
inline constexpr std::size_t kPrefPanelCount = 9;
// In the tree's insertion order.
extern const PrefTreeItem kPrefTreeItems[kPrefPanelCount];
// The item of a tree text or of a panel; null when none.
const PrefTreeItem* FindPrefTreeItem(const std::string& name);
const PrefTreeItem* FindPrefTreeItem(ASInt32 panel);
// The header's image strip: seven 32-pixel images of which 3, 5 and 6 show.
inline constexpr int kPrefHeaderImageCount = 7;
inline constexpr int kPrefHeaderImageSize = 32;

// The panel the dialog opens on after asking for requested: requested when
// it names a top-level panel, current otherwise.
ASInt32 PrefStartPanel(ASInt32 current, ASInt32 requested);

struct PrefValidation {
    ASInt32 panel;
    const char* failureMessage;  // shown when the panel refuses
};
// OK asks the panels in this order.
extern const PrefValidation kPrefValidationOrder[kPrefPanelCount];
// Asks validate for each panel in order; the first that answers false ends
// the walk (the later ones are not asked) and is returned; null when all
// accepted.
const PrefValidation* ValidatePrefPanels(const std::function<bool(ASInt32 panel)>& validate);

// Where the shown panel lies in the dialog's client area, in pixels: from
// 184 pixels in and 13 down (below the header when it is shown) to the right
// edge and 50 above the bottom, at the base units of the Windows dialog font
// (6 by 13 pixels) the figures were made for, scaled to base.
vq::ui::Rect PrefPanelRect(int clientWidth, int clientHeight, const vq::ui::DialogBaseUnits& base, bool headerShown,
                           int headerHeight);

// ---- the panels' protocol

// Runs body; any failure is reported (VqASReportError with the last error
// code, message and source) and answers false.
bool PrefGuarded(const char* message, const char* source, int line, const std::function<void()>& body);

// ---- panels that edit check boxes and lists only

enum class PrefValueKind : std::uint8_t { Bool, Int };

struct PrefKey {
    int control;
    const char* key;
    PrefValueKind kind;
    ASInt32 panelDefault;
};

struct PrefKeyPanel {
    const char* className;  // the source of its reports
    const char* initFailure;
    const char* validateFailure;
    // After a failed read the panel alerts the user too.
    bool alertAfterInitFailure;
    const PrefKey* keys;
    std::size_t keyCount;
};
extern const PrefKeyPanel kPrefPdf2WordPanel;
extern const PrefKeyPanel kPrefCreatePdfPanel;
extern const PrefKeyPanel kPrefCreatePdfWordPanel;
extern const PrefKeyPanel kPrefCreatePdfExcelPanel;
extern const PrefKeyPanel kPrefCreatePdfPowerPointPanel;

// Values are in the panel's key order: 0 or 1 for a check box, the list
// position for a list.
class CVqPrefKeyModel {
public:
    CVqPrefKeyModel(const PrefKeyPanel& panel, ASCab section) : mPanel(panel), mSection(section) {}

    const PrefKeyPanel& Panel() const { return mPanel; }
    // Each key's value, its panel default when absent; false after a
    // reported failure (values then hold what was read, defaults beyond).
    bool Read(std::vector<ASInt32>& values) const;
    // Stores every key in order.
    bool Validate(const std::vector<ASInt32>& values) const;

private:
    const PrefKeyPanel& mPanel;
    ASCab mSection;
};

// ---- Check for Updates

class CVqPrefUpdateModel {
public:
    CVqPrefUpdateModel(ASCab section, UpdateClock clock) : mSection(section), mClock(std::move(clock)) {}

    // The radio button shown: the stored interval (weekly when absent), a
    // value that is no interval as daily; weekly when the read failed.
    bool Read(ASInt32& interval) const;
    // Stores the interval (a button index, -1 for none counts as daily) and
    // the next check: now plus the interval's seconds (now for never).
    bool Validate(ASInt32 interval) const;

private:
    ASCab mSection;
    UpdateClock mClock;
};

// ---- Identity

struct PrefIdentity {
    std::string loginName;  // shown, never stored
    std::string name;
    std::string title;
    std::string organizationName;
    std::string organizationUnit;
    std::string email;
};

// An e-mail address the panel accepts: empty, or text without any of
// ~`!|#$%^,;: ()[]{}<>"/\ that holds an "@", no second "@" after it, and at
// least two characters after its last period (without a period, two or
// three characters in all).
bool IsValidEmailAddress(const std::string& text);

class CVqPrefIdentityModel {
public:
    explicit CVqPrefIdentityModel(ASCab section) : mSection(section) {}

    // The login name, then each stored text (an absent key leaves its field).
    bool Read(PrefIdentity& identity) const;
    // Stores the five texts in order. An e-mail address the check refuses
    // stores nothing and answers false without a report: Enter can press OK
    // while the address still has the focus, before it was checked.
    bool Validate(const PrefIdentity& identity) const;

private:
    ASCab mSection;
};

// ---- HTML

struct PrefHtml {
    ASInt32 includeBackground = 1;
    ASInt32 displayHeaderAndFooter = 0;
    std::string header;
    std::string footer;
};

// The header and footer keep at most this many characters.
inline constexpr std::size_t kPrefHtmlTextLimit = 254;
// The first count characters (UTF-8 code points) of text.
std::string FirstCharacters(const std::string& text, std::size_t count);

class CVqPrefHtmlModel {
public:
    explicit CVqPrefHtmlModel(ASCab section) : mSection(section) {}

    bool Read(PrefHtml& html) const;
    // The "Display header and footer" box stores itself when clicked; the
    // dialog's Cancel does not take it back.
    bool StoreDisplayHeaderAndFooter(bool on) const;
    // Stores both boxes, then the header and footer cut to their limit.
    bool Validate(const PrefHtml& html) const;

private:
    ASCab mSection;
};
