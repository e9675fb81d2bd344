#pragma once
// Turns a file that is not a PDF into a PDF and merges two PDF files, over
// the converter of platform/convert: which files take which kind of job,
// which options are set from which preferences and in which order, how
// errors reach the user, and the source file embedded in the new PDF.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "platform/convert/VqConvert.h"
#include "plugins/Shared/AttachmentServices.h"

namespace v5createpdf {

// Where the converter's component comes from; by default LibreOffice and the
// core's image and merge writers. Tests put a recording one in its place
// (null restores the default).
using ComponentFactory = std::function<std::unique_ptr<vq::convert::Converter>()>;
void SetComponentFactory(ComponentFactory factory);
std::unique_ptr<vq::convert::Converter> MakeComponent();

// What runs while the office program converts: a progress window keeps
// itself alive there and answers false once the person gave up, which ends
// the conversion without a message. Null: conversions run to their end.
using ConversionWait = std::function<bool()>;
void SetConversionWait(ConversionWait wait);
const ConversionWait& CurrentConversionWait();
// Puts wait in place while it lives, the one before back after.
class ConversionWaitScope {
public:
    explicit ConversionWaitScope(ConversionWait wait) : mOuter(CurrentConversionWait())
    {
        SetConversionWait(std::move(wait));
    }
    ~ConversionWaitScope() { SetConversionWait(std::move(mOuter)); }
    ConversionWaitScope(const ConversionWaitScope&) = delete;
    ConversionWaitScope& operator=(const ConversionWaitScope&) = delete;

private:
    ConversionWait mOuter;
};

// The kind of conversion a file takes by its extension: 0 Word, 1 Excel,
// 2 PowerPoint, 3 HTML, 4 any other.
ASInt32 ConversionKindOf(const std::string& path);
// The path's extension from its dot, in lower case; empty without one.
std::string LowerExtension(const std::string& path);

class CCreatePDF_Converter {
public:
    // preset: 0 Web ready, 1 Office ready, 2 Print ready.
    explicit CCreatePDF_Converter(ASInt16 preset);
    ~CCreatePDF_Converter();
    CCreatePDF_Converter(const CCreatePDF_Converter&) = delete;
    CCreatePDF_Converter& operator=(const CCreatePDF_Converter&) = delete;

    void SetAttachSource(ASInt32 flag) { mAttachSource = static_cast<ASUns8>(flag); }
    // A failure is shown in one alert (the default), or, for a caller that
    // asks the person what to do about it, only kept in LastFailure.
    void SetAlertFailures(bool alert) { mAlertFailures = alert; }
    // Why the last conversion, merge or finish failed, in one text; empty
    // when it did not (or the person gave it up).
    const std::string& LastFailure() const { return mLastFailure; }

    // Converts input into a PDF at output, then embeds input when the
    // attach flag is set and the PDF was made. Errors are told (above);
    // none passes. True when the PDF was made: a file already at output (one
    // the person chose to replace) says nothing of that.
    bool ConvertFile(const std::string& input, const std::string& output);
    // Writes at output the pages of first followed by those of second. A
    // chain of merges into one output may be written only at FinishMerges
    // (or when the converter goes).
    void MergeFiles(const std::string& first, const std::string& second, const std::string& output);
    // Whether the last merge failed on its first file, taking nothing: a
    // chain goes on only from a merge that read its first file.
    bool FirstFileRefused() const { return mFirstRefused; }
    // Writes what the merges so far hold; errors are shown to the user.
    void FinishMerges();
    // Converts the office files of inputs ahead in as few runs of the
    // office program as their kinds allow; ConvertFile of each then takes
    // what was made. Nothing is reported here: a file not made is converted
    // again, alone, by its ConvertFile. converting hears of each input as
    // the office program begins on it.
    using Converting = std::function<void(const std::string& input)>;
    void ConvertAhead(const std::vector<std::string>& inputs, const Converting& converting = {});

    ASInt16 StartPrinter(const std::string& input);
    ASInt16 StartProcessor();
    ASInt16 SetJobOptions(ASInt32 kind);
    void ReportComError(const vq::convert::ConvertError& error);
    // Whether the person gave a conversion of this converter up.
    bool Cancelled() const { return mCancelled; }

private:
    void Fail(const std::string& text);

    // In the order they are let go.
    vq::convert::OutputSettings* mSettings = nullptr;
    std::unique_ptr<vq::convert::MergeProcessor> mProcessor;
    std::shared_ptr<vq::convert::ConversionJob> mJob;
    std::unique_ptr<vq::convert::Printer> mPrinter;
    std::unique_ptr<vq::convert::Converter> mComponent;
    ASInt16 mPrinterReady = 0;
    ASInt16 mProcessorReady = 0;
    ASInt16 mPreset;
    ASUns8 mAttachSource = 1;
    bool mCancelled = false;
    bool mFirstRefused = false;
    bool mAlertFailures = true;
    std::string mLastFailure;
};

// Embeds the file at input in the PDF at output as its one embedded file
// " " (name, dates, size, MD5), saved incrementally into output. Errors
// are shown to the user; the file and the document are closed on every
// path.
void AttachSourceFile(const std::string& input, const std::string& output);

// A PDF date of seconds since the epoch in local time with the local
// offset: "D:20070503140509+02'00'", "Z" for UTC.
using attachsvc::LocalPdfDate;

// The writers the converter needs the core for: one page per image of an
// image file at its resolution, and merging through the core's page copy.
void WriteImagesToPdf(const std::string& input, const std::string& output);
// The pages of an image file added to doc, as WriteImagesToPdf makes them
// (the reading half, without the save); raises ConvertError for a file that
// cannot be read.
void AddImageFilePages(PDDoc doc, const std::string& input);
std::unique_ptr<vq::convert::MergeProcessor> MakeCoreMergeProcessor();

}  // namespace v5createpdf
