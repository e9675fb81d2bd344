/*
 * Runs Bates numbering over one document in a fixed sequence: permission test, clearing of the
 * stored error text, then the mark engine under a wait cursor. Host calls fail by throwing
 * CVqException, and the handlers here turn that into a false result, so the caller has a bool to
 * look at. The final message is drawn from the text the run left behind, which is why the clearing
 * comes before the engine starts.
 */
#include "plugins/V5Stamper/CApplyStamp.h"

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5Stamper/StamperStrings.h"
#include "plugins/marks/CBPDoc.h"
#include "plugins/marks/CMarkEngine.h"
#include "plugins/marks/MarkPreferences.h"
#include "plugins/Shared/PlugInShell.h"

namespace stamper {

using namespace vq::hft;

namespace {

constexpr ASInt32 kWaitCursor = 258;

// Shows the wait cursor while it lives and puts the one before back.
class WaitCursor {
public:
    // mSet turns true after both the read and the change worked, so the destructor puts back only
    // a cursor that was really read. A failure here costs the wait cursor, not the run.
    WaitCursor()
    {
        try {
            mKept = VqAVSysGetCursor();
            VqAVSysSetCursor(VqAVSysGetStandardCursor(kWaitCursor));
            mSet = true;
        } catch (const CVqException&) {
        }
    }
    ~WaitCursor()
    {
        if (!mSet)
            return;
        try {
            VqAVSysSetCursor(mKept);
        } catch (const CVqException&) {
        }
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    AVCursor mKept = nullptr;
    bool mSet = false;
};

// A permission query that throws counts as a refusal.
bool MayModifyContents(PDDoc doc)
{
    try {
        return (static_cast<ASUns32>(VqPDDocGetPermissions(doc)) & kModifyContentsBit) != 0;
    } catch (const CVqException&) {
        return false;
    }
}

void ReportApplyError(long line) { plugshell::ReportLastError("Error: ApplyStamp", "CApplyStamp", line); }

}  // namespace

bool CApplyStamp::ApplyStamp(PDDoc doc, ASCab cab, bool showProgress, marks::CMarkProgress* progress)
{
    if (!doc || !cab)
        return false;
    // Bates numbers change page content: the content bit decides, as it
    // does for the Bates button.
    if (!MayModifyContents(doc)) {
        marks::ShowErrorMessage(StamperString(kStrNoPermission));
        return false;
    }
    marks::ClearLastErrorText();
    bool result = false;
    {
        // The enclosing block ends before the error is shown, so the earlier cursor is back by the
        // time a message waits for the user.
        WaitCursor wait;
        try {
            marks::CBatesMarkEngine engine(cab);
            engine.BeginBatesRun(doc);
            engine.SetRecordUndo(true);
            engine.SetProgress(progress);
            marks::CBPDoc wrapper(doc);
            wrapper.BracketAllPageContents(true);
            result = engine.ApplyToDocument(doc, showProgress);
        } catch (const CVqException&) {
            ReportApplyError(__LINE__);
            result = false;
        }
    }
    if (!result)
        marks::ShowLastErrorOr(1011);
    return result;
}

}  // namespace stamper
