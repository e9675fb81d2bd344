/*
 * Turns one file into a PDF by asking a component for a printer, taking from it a job for the
 * file's kind, setting that job's options and running it, then embedding the source if wanted. The
 * component is made on first need and kept, serving both the printer and the merge processor.
 * Options are read from the preferences again for each conversion, so a change made between two
 * files counts for the second. ConvertFile, MergeFiles and FinishMerges start by clearing the last
 * failure, and the converter errors they catch pass through ReportComError to Fail.
 */
#include "plugins/V5CreatePDF/CreatePDFConverter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <exception>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysPath.h"
#include "plugins/Shared/AttachmentServices.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5createpdf {

namespace {

using namespace vq::hft;
using plugshell::Atom;
using plugshell::OrIfMissing;
using vq::convert::ConvertError;
using vq::convert::JobKind;

ComponentFactory gFactory;

using plugshell::AlertNote;

ASCab Preferences()
{
    // An empty handle stands for no preferences: PrefBool, PrefString and the slide layout look-up
    // test it before use and fall back to their defaults.
    return OrIfMissing([] { return VqAVAppGetPreferenceSection("kPreferences"); }, ASCab{});
}

bool PrefBool(ASCab cab, const char* key, bool fallback)
{
    // The fallback serves twice: it is the answer when there is no section, and it goes to the
    // getter as 1 or 0 when there is one.
    return cab ? VqASCabGetBool(cab, key, fallback ? 1 : 0) != 0 : fallback;
}

std::string PrefString(ASCab cab, const char* key)
{
    if (!cab || !VqASCabKnown(cab, key))
        return {};
    const char* text = VqASCabGetString(cab, key);
    // A std::string must not be built from a null pointer, so a null text becomes an empty one.
    return text ? text : "";
}

}  // namespace

std::string LowerExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder name. In "/a.b/file" the slash is at 4
    // and the dot at 2, so the file has no extension. Both kinds of slash count as separators.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    // The characters pass as unsigned char because std::tolower is undefined for negative values
    // other than EOF, which bytes above 127 can be where char is signed.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// A new factory reaches just the converters that have not made their component yet, since each
// keeps the one it made.
void SetComponentFactory(ComponentFactory factory) { gFactory = std::move(factory); }

namespace {
ConversionWait gWait;
}  // namespace

void SetConversionWait(ConversionWait wait) { gWait = std::move(wait); }
const ConversionWait& CurrentConversionWait() { return gWait; }

std::unique_ptr<vq::convert::Converter> MakeComponent()
{
    if (gFactory)
        return gFactory();
    vq::convert::CoreWriters writers;
    writers.writeImages = &WriteImagesToPdf;
    writers.makeProcessor = &MakeCoreMergeProcessor;
    vq::convert::OfficeSettings settings;
    // Whichever progress window shows at the time of the conversion.
    settings.keepGoing = [] { return !gWait || gWait(); };
    return vq::convert::MakeOfficeConverter(std::move(writers), std::move(settings));
}

// The numbers returned are also the cases of SetJobOptions and the positions in ConvertAhead's
// list of five, so a new kind has to be added in all three places. "Report.DOCX" gives 0, and a
// name without an extension gives 4.
ASInt32 ConversionKindOf(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    if (ext == ".doc" || ext == ".docx")
        return 0;
    if (ext == ".xls" || ext == ".xlsx")
        return 1;
    if (ext == ".ppt" || ext == ".pptx")
        return 2;
    if (ext == ".htm" || ext == ".html")
        return 3;
    return 4;
}

CCreatePDF_Converter::CCreatePDF_Converter(ASInt16 preset) : mPreset(preset) {}

CCreatePDF_Converter::~CCreatePDF_Converter()
{
    // Members are destroyed in the reverse of their declaration, which would take the component
    // away before the printer, and the printer before the job. Letting go by hand here keeps the
    // dependent objects first; the component follows when the body is done.
    mSettings = nullptr;
    mProcessor.reset();
    mJob.reset();
    mPrinter.reset();
}

ASInt16 CCreatePDF_Converter::StartPrinter(const std::string& input)
{
    // The old settings pointer leads into the old job, and that job came from the old printer, so
    // they are dropped in this order before a new printer is asked for.
    mSettings = nullptr;
    mJob.reset();
    mPrinter.reset();
    try {
        if (!mComponent)
            mComponent = MakeComponent();
        std::string reason;
        if (mComponent)
            mPrinter = mComponent->CreatePrinter(input, reason);
        if (!mPrinter) {
            // The component's reason, when it gave one, goes on a second line under the fixed
            // text.
            Fail(reason.empty() ? std::string("CreateInstance failed!") : "CreateInstance failed!\n" + reason);
            return 0;
        }
        return 1;
    } catch (const ConvertError& e) {
        ReportComError(e);
        return 0;
    }
}

ASInt16 CCreatePDF_Converter::StartProcessor()
{
    try {
        // The component may already be there from StartPrinter; whichever of the two runs first
        // makes it.
        if (!mComponent)
            mComponent = MakeComponent();
        std::string reason;
        if (mComponent)
            mProcessor = mComponent->CreateProcessor(reason);
        if (!mProcessor) {
            Fail(reason.empty() ? std::string("CreateInstance failed!") : "CreateInstance failed!\n" + reason);
            return 0;
        }
        return 1;
    } catch (const ConvertError& e) {
        ReportComError(e);
        return 0;
    }
}

ASInt16 CCreatePDF_Converter::SetJobOptions(ASInt32 kind)
{
    if (!mPrinter)
        return 0;
    try {
        const ASCab prefs = Preferences();
        // Cleared before mJob is replaced, because it points at settings owned by the job held
        // until now.
        mSettings = nullptr;
        switch (kind) {
        case 0:
            mJob = mPrinter->GetJob(JobKind::Word);
            mJob->SetConvertHyperlinks(PrefBool(prefs, "kPrefCreatePDFWordConvertHyperlinks", true));
            mJob->SetIncludeRevisions(PrefBool(prefs, "kPrefCreatePDFWordIncludeDocumentRevisions", false));
            break;
        case 1:
            mJob = mPrinter->GetJob(JobKind::Excel);
            mJob->SetIncludeAllSheets(PrefBool(prefs, "kPrefCreatePDFExcelIncludeAllSheets", false));
            break;
        case 2: {
            mJob = mPrinter->GetJob(JobKind::Slide);
            mJob->SetFitSlideToPage(PrefBool(prefs, "kPrefCreatePDFPowerPointFitSlideToPage", true));
            mJob->SetApplyFrame(PrefBool(prefs, "kPrefCreatePDFPowerPointApplyFrameToSlides", false));
            // Single slides, two and six slide handouts, notes.
            static const ASInt32 kLayouts[] = {0, 2, 5, 7};
            const ASInt32 layout = prefs ? VqASCabGetInt(prefs, "kPrefCreatePDFPowerPointSlideLayout", 0) : 0;
            // The preference is a position in kLayouts, not the layout value: a stored 2 sets 5
            // and a stored 3 sets 7. A number outside 0 to 3 would read past the table, so it sets
            // nothing.
            if (layout >= 0 && layout < 4)
                mJob->SetSlideLayout(kLayouts[layout]);
            break;
        }
        case 3: {
            mJob = mPrinter->GetJob(JobKind::WebPage);
            vq::convert::PageLayout& layout = mJob->GetPageLayout();
            layout.SetIncludeBackground(PrefBool(prefs, "kPrefCreatePDFHTMLIncludeBackgroundColor", true));
            if (PrefBool(prefs, "kPrefCreatePDFHTMLDisplayHeaderAndFooter", false)) {
                layout.SetHeaderText(PrefString(prefs, "kPrefCreatePDFHTMLHeader"));
                layout.SetFooterText(PrefString(prefs, "kPrefCreatePDFHTMLFooter"));
            } else {
                // Both texts are emptied outright, so that the page does not depend on what the
                // layout held before.
                layout.SetHeaderText("");
                layout.SetFooterText("");
            }
            layout.CommitLayout();
            break;
        }
        default:
            mJob = mPrinter->GetJob(JobKind::Generic);
            break;
        }
        if (!mJob)
            throw ConvertError(vq::convert::kNoSuchInterface, "");
        // This pointer is good only while mJob holds the same job, which is why each place that
        // replaces the job clears it first.
        mSettings = &mJob->GetOutputSettings();
        mSettings->SetObjectReference(nullptr);
        mSettings->SetFixedValue(85);
        mSettings->SetEnabledFlag(1);
        static const ASInt32 kResolutions[] = {75, 150, 300};
        // Preset 1 sets 150, for example. A preset outside 0 to 2 leaves the job's own value in
        // place.
        if (mPreset >= 0 && mPreset < 3)
            mSettings->SetPresetValue(kResolutions[mPreset]);
        return 1;
    } catch (const ConvertError& e) {
        ReportComError(e);
        return 0;
    } catch (const CVqException&) {
        return 0;
    }
}

void CCreatePDF_Converter::ReportComError(const ConvertError& error)
{
    // The person stopped it: no failure to tell of.
    if (error.Code() == vq::convert::kConversionCancelled) {
        // Nothing sets this back, so it stays true for the rest of the converter's life.
        // mLastFailure is left alone, and a caller tells giving up from failing by Cancelled().
        mCancelled = true;
        return;
    }
    // One failure, one message: the job's result texts go with it.
    std::string text = error.what();
    if (error.Code() == vq::convert::kConversionFailed && mJob) {
        // Asking the job for its texts can raise an error too. Whatever was gathered up to then is
        // still reported, at the least the text of the first error.
        try {
            text += "\nConversion Result: " + mJob->GetConversionResultText();
            const std::int32_t code = mJob->GetResultCode();
            if (code == -4 || code == -5 || code == -6)
                text += "\nPrinter Result: " + mJob->GetPrinterResultText();
        } catch (const ConvertError&) {
        }
    }
    Fail(text);
}

// Relies on the text being cleared at the start of each step: one left over from an earlier file
// would silence the failures of the next. The text is stored whether or not an alert is shown, so
// LastFailure works in both modes.
void CCreatePDF_Converter::Fail(const std::string& text)
{
    // The first failure of a step is the one to tell: what follows from it
    // says nothing new.
    if (!mLastFailure.empty())
        return;
    mLastFailure = text;
    if (mAlertFailures)
        AlertNote(text);
}

bool CCreatePDF_Converter::ConvertFile(const std::string& input, const std::string& output)
{
    mLastFailure.clear();
    const ASInt32 kind = ConversionKindOf(input);
    // Once a printer has taken its options it serves the following files too, and only the job's
    // options are set again.
    if (!mPrinterReady && !StartPrinter(input))
        return false;
    if (!SetJobOptions(kind))
        return false;
    // Set only after the options were taken. If SetJobOptions fails, the flag stays 0 and the next
    // call starts a fresh printer.
    mPrinterReady = 1;
    try {
        mJob->ConvertFile(input, output);
    } catch (const ConvertError& e) {
        ReportComError(e);
        return false;
    } catch (const std::exception& e) {
        // Other exceptions are wrapped so that they take the same way to the user as the
        // converter's own errors.
        ReportComError(ConvertError(vq::convert::kConverterFailed, e.what()));
        return false;
    }
    // Only into a PDF that was made: attaching to none would only tell
    // again, and wrongly, that the file is missing.
    if (mAttachSource)
        AttachSourceFile(input, output);
    // Attaching has no say in this result: AttachSourceFile shows its own errors, and the PDF
    // counts as made even if the source could not be embedded.
    return true;
}

void CCreatePDF_Converter::MergeFiles(const std::string& first, const std::string& second, const std::string& output)
{
    mLastFailure.clear();
    // Reset before anything can fail, so that FirstFileRefused does not answer for an earlier
    // merge when the processor fails to start.
    mFirstRefused = false;
    // One processor is kept for all merges, since it may hold the pages of a chain until
    // FinishMerges has them written.
    if (!mProcessorReady) {
        if (!StartProcessor())
            return;
        mProcessorReady = 1;
    }
    try {
        mProcessor->MergeFiles(first, second, output);
    } catch (const ConvertError& e) {
        mFirstRefused = e.Code() == vq::convert::kMergeFirstRefused;
        ReportComError(e);
    } catch (const std::exception& e) {
        ReportComError(ConvertError(vq::convert::kConverterFailed, e.what()));
    }
}

void CCreatePDF_Converter::FinishMerges()
{
    // Without a processor no merge has been started, so there is nothing to write, and the last
    // failure stays readable.
    if (!mProcessor)
        return;
    mLastFailure.clear();
    try {
        mProcessor->Finish();
    } catch (const ConvertError& e) {
        ReportComError(e);
    } catch (const std::exception& e) {
        ReportComError(ConvertError(vq::convert::kConverterFailed, e.what()));
    }
}

void CCreatePDF_Converter::ConvertAhead(const std::vector<std::string>& inputs, const Converting& converting)
{
    // By kind, since each kind's job has its own options; in list order.
    std::vector<std::vector<std::string>> byKind(5);
    // Counts over all kinds together: one .doc and one .xls make two, so the work goes on, with
    // one file in each of two runs.
    std::size_t office = 0;
    for (const std::string& input : inputs) {
        if (vq::convert::IsImageFile(input) || LowerExtension(input) == ".pdf")
            continue;
        byKind[static_cast<std::size_t>(ConversionKindOf(input))].push_back(input);
        ++office;
    }
    // One file gains nothing from a run ahead.
    if (office < 2)
        return;
    for (std::size_t kind = 0; kind < byKind.size(); ++kind) {
        if (byKind[kind].empty())
            continue;
        // A printer made for one kind is kept for the kinds after it; the first file of the kind
        // at hand only serves to create it.
        if (!mPrinterReady && !mPrinter) {
            // Quietly: a printer that cannot start is reported by the
            // conversions themselves.
            try {
                if (!mComponent)
                    mComponent = MakeComponent();
                std::string reason;
                if (mComponent)
                    mPrinter = mComponent->CreatePrinter(byKind[kind].front(), reason);
            } catch (const std::exception&) {
            }
            if (!mPrinter)
                return;
        }
        // Quietly: each file's own conversion tells what fails.
        const bool alert = mAlertFailures;
        // SetJobOptions reports through Fail, which would show an alert. The caller's choice is
        // put back straight after.
        mAlertFailures = false;
        const bool ready = SetJobOptions(static_cast<ASInt32>(kind)) != 0;
        mAlertFailures = alert;
        // Fail stores its text even with alerts off, so it is wiped here; otherwise LastFailure
        // would tell of a failure meant to stay quiet.
        mLastFailure.clear();
        if (!ready)
            return;
        // Makes the later ConvertFile calls skip StartPrinter, which would drop this printer and
        // its job.
        mPrinterReady = 1;
        try {
            mJob->ConvertAhead(byKind[kind], converting);
        } catch (const std::exception&) {
        }
    }
}

// ---- Attaching the source ------------------------------------------------

namespace {

CosObj TextObj(CosDoc cos, const std::string& text)
{
    return VqCosNewString(cos, 0, text.data(), static_cast<ASInt32>(text.size()));
}

VqASPathName PathNameOf(const std::string& path)
{
    return VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
}

// What AttachSourceFile holds, let go of on every way out.
struct AttachHold {
    VqASPathName outputPath = nullptr;
    PDDoc doc = nullptr;
    ~AttachHold()
    {
        // Each release has its own try, so a failed close does not keep the path from being
        // released, and no CVqException leaves the destructor, which would end the program. The
        // document goes before the path it was opened from.
        try {
            if (doc)
                VqPDDocClose(doc);
        } catch (const CVqException&) {
        }
        try {
            if (outputPath)
                VqASFileSysReleasePath(nullptr, outputPath);
        } catch (const CVqException&) {
        }
    }
};

}  // namespace

void AttachSourceFile(const std::string& input, const std::string& output)
{
    AttachHold hold;
    try {
        hold.outputPath = PathNameOf(output);
        hold.doc = hold.outputPath ? VqPDDocOpen(hold.outputPath, nullptr, nullptr, 0) : nullptr;
        if (!hold.doc)
            return;
        const CosDoc cos = VqPDDocGetCosDoc(hold.doc);
        if (!cos)
            return;

        const std::size_t cut = input.find_last_of("/\\");
        // Only the name is shown in the attachment: "C:\docs\a.doc" becomes "a.doc". The full path
        // goes along separately.
        const std::string fileName = cut == std::string::npos ? input : input.substr(cut + 1);
        const CosObj spec = attachsvc::BuildEmbeddedFileSpec(fileName.c_str(), input.c_str(), hold.doc);
        // The converted document's one embedded file: its source under " ".
        VqPDNameTreePut(VqPDDocGetNameTree(hold.doc, Atom("EmbeddedFiles")), TextObj(cos, " "), spec);

        // The new entry reaches the file on disk only by this save, which has to come before
        // AttachHold closes the document.
        VqPDDocSaveWithFlags(hold.doc, 0, nullptr, nullptr, nullptr, nullptr);
    } catch (const CVqException& e) {
        char text[256] = {};
        try {
            // The exception's own code comes first; 0 means it carries none, and the core's last
            // error is asked for instead.
            const ASErrorCode code = e.Code() != 0 ? e.Code() : VqASGetLastErrorCode();
            VqASGetErrorString(code, text, 255);
        } catch (const CVqException&) {
            text[0] = '\0';
        }
        // Goes straight to the alert, as this function has no converter whose LastFailure could
        // keep the text. If the look-up gave nothing, a general sentence takes its place.
        AlertNote(text[0] ? text : "Could not open the file");
    }
}

}  // namespace v5createpdf
