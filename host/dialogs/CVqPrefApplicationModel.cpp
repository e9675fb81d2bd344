/*
 * Moves the General panel's values between a PrefApplication and the places that hold them: the
 * preferences section, the file associations, the main frame's look and the log values in the
 * user's settings. Reading turns each flag into 0 or 1 and replaces a page layout, text size or
 * unit outside its list, while storing takes 1 alone as on. Both directions run inside
 * PrefGuarded, so an exception skips the steps after it and comes back as false.
 */
#include "host/dialogs/CVqPrefApplicationModel.h"

#include <algorithm>

#include "core/hft/VqBookmarkServices.h"
#include "core/hft/VqHFTCall.h"
#include "host/app/CVqAVApp.h"
#include "host/app/VqAVRaise.h"
#include "host/dialogs/CVqPrefModel.h"
#include "platform/sys/VqSysSettings.h"

namespace {

using namespace vq::hft;

constexpr const char* kClass = "CVqPrefApplicationDlg";

constexpr int kPrefBookmarksEntry = kBookmarkServicesEntry;
constexpr int kBookmarksTextSize = kBookmarkSetTextHeightSel;

// A list position as stored, or the panel's default when it is no position
// of the list.
ASInt32 Position(ASInt32 stored, ASInt32 count, ASInt32 otherwise)
{
    // With a count of 4, a stored 3 is kept, while 4 or -1 gives the default.
    return stored >= 0 && stored < count ? stored : otherwise;
}

}  // namespace

bool CVqPrefApplicationModel::LogSwitchOn()
{
    // One buffer serves both reads because only their success counts: values that name some other
    // file still read as on.
    std::string text;
    return vq::sys::ReadString(vq::sys::Hive::CurrentUser, kVqLogKey, kVqLogValue, text) &&
           vq::sys::ReadString(vq::sys::Hive::CurrentUser, kVqLogKey, kVqPlugInLogValue, text);
}

std::string CVqPrefApplicationModel::LogFilePath()
{
    const std::string prefs = UserPreferenceFilePath();
    const std::size_t slash = prefs.find_last_of('/');
    // The slash is kept, so "/home/u/prefs" gives "/home/u/logfile.txt". Without a slash the bare
    // file name is the result.
    return slash == std::string::npos ? std::string(kVqLogFileName) : prefs.substr(0, slash + 1) + kVqLogFileName;
}

void CVqPrefApplicationModel::SetLogSwitch(bool on)
{
    if (!on) {
        vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, kVqLogKey, kVqLogValue);
        vq::sys::DeleteValue(vq::sys::Hive::CurrentUser, kVqLogKey, kVqPlugInLogValue);
        return;
    }
    vq::sys::Value file;
    file.type = vq::sys::ValueType::String;
    file.text = LogFilePath();
    vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kVqLogKey, kVqLogValue, file);
    vq::sys::WriteValue(vq::sys::Hive::CurrentUser, kVqLogKey, kVqPlugInLogValue, file);
}

ASInt32 CVqPrefApplicationModel::BookmarkTextHeight(ASInt32 position)
{
    switch (position) {
    case 0: return 11;
    case 2: return 15;
    // A position outside the list gets the medium height, in line with the default position 1 that
    // Read uses.
    default: return 13;
    }
}

bool CVqPrefApplicationModel::Read(PrefApplication& v) const
{
    return PrefGuarded("Error during initialization Application panel", kClass, __LINE__, [&] {
        ASCab prefs = mApp.Preferences().GetSection(kPrefSection);
        v.defaultViewer = mApp.Associations().IsDefaultPdfViewer() ? 1 : 0;
        v.logErrors = LogSwitchOn() ? 1 : 0;
        v.defaultViewerQuestion = VqASCabGetBool(prefs, kPrefAlwaysShowDefaultPDFViewerDlg, 1) ? 1 : 0;
        v.extendedTooltips = VqASCabGetBool(prefs, kPrefAppExtendedTooltips, 1) ? 1 : 0;
        v.ignorePageRotations = VqASCabGetBool(prefs, kPrefAppIgnorePageRotations, 0) ? 1 : 0;
        v.dialogHeaders = VqASCabGetBool(prefs, kPrefAppShowDlgHeaders, 1) ? 1 : 0;
        v.colorScheme = CVqAVAppFrame::LookStyle(mApp.AppFrame().ApplicationLook());
        // The default is given twice for two cases: to the cab for a missing key, to Position for
        // a stored number outside the list.
        v.pageLayout = Position(VqASCabGetInt(prefs, kPrefAppDefaultPageLayout, 0), 4, 0);
        v.bookmarkTextSize = Position(VqASCabGetInt(prefs, kPrefAppBookmarkTextSize, 1), 3, 1);
        v.units = Position(VqASCabGetInt(prefs, kPrefAppDefaultUnits, 0), 4, 0);
    });
}

bool CVqPrefApplicationModel::Validate(const PrefApplication& v) const
{
    return PrefGuarded("Error during validation Application panel", kClass, __LINE__, [&] {
        ASCab prefs = mApp.Preferences().GetSection(kPrefSection);
        FileAssociations& associations = mApp.Associations();
        associations.SetPdfAssociation(v.defaultViewer == 1);
        associations.SetFdfAssociation(v.defaultViewer == 1);

        VqASCabPutBool(prefs, kPrefAppExtendedTooltips, v.extendedTooltips == 1);
        VqASCabPutBool(prefs, kPrefAppIgnorePageRotations, v.ignorePageRotations == 1);
        VqASCabPutBool(prefs, kPrefAppShowDlgHeaders, v.dialogHeaders == 1);
        mApp.Ui().SetExtendedTooltips(v.extendedTooltips == 1);

        SetLogSwitch(v.logErrors == 1);
        VqASCabPutBool(prefs, kPrefAlwaysShowDefaultPDFViewerDlg, v.defaultViewerQuestion == 1);

        // The scheme is added to a command number, so it is held to 0 to 3 first: 7 becomes 3 and
        // -1 becomes 0.
        const ASInt32 scheme = std::clamp<ASInt32>(v.colorScheme, 0, 3);
        mApp.AppFrame().SetApplicationLook(CVqAVAppFrame::kCmdLookLuna + scheme);

        // List positions are stored as they come; Read replaces one outside its list when the
        // panel is next filled.
        VqASCabPutInt(prefs, kPrefAppDefaultPageLayout, v.pageLayout);
        VqASCabPutInt(prefs, kPrefAppBookmarkTextSize, v.bookmarkTextSize);
        // The plug-in gives every open bookmarks pane the new height at once.
        if (HFTProc proc = Slot(kPrefBookmarksEntry, kBookmarksTextSize)) {
            // Without the plug-in's entry this step is skipped, yet the position is already stored
            // above. The cast has to match the signature the entry was made with, since the
            // compiler cannot check it.
            const ASInt32 height = BookmarkTextHeight(v.bookmarkTextSize);
            VqAVGuardedCall([&] { reinterpret_cast<BookmarkSetTextHeightProc>(proc)(height); });
        }
        VqASCabPutInt(prefs, kPrefAppDefaultUnits, v.units);
    });
}
