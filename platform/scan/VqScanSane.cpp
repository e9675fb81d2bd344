// The source manager over SANE.

#include "platform/scan/VqScanSource.h"

#include <poll.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/scan/VqScanDib.h"
#include "platform/sys/VqSysModule.h"

namespace vq::scan {
namespace {

// SANE, with the USB, XML and Unicode libraries its backends bring, is
// opened when a scanner is first looked for, not at every start of the
// program that loads the scanning plug-in.
struct SaneApi {
    decltype(&::sane_init) init = nullptr;
    decltype(&::sane_exit) exit = nullptr;
    decltype(&::sane_get_devices) getDevices = nullptr;
    decltype(&::sane_open) open = nullptr;
    decltype(&::sane_close) close = nullptr;
    decltype(&::sane_get_option_descriptor) getOptionDescriptor = nullptr;
    decltype(&::sane_control_option) controlOption = nullptr;
    decltype(&::sane_get_parameters) getParameters = nullptr;
    decltype(&::sane_start) start = nullptr;
    decltype(&::sane_read) read = nullptr;
    decltype(&::sane_cancel) cancel = nullptr;
    decltype(&::sane_set_io_mode) setIoMode = nullptr;
    decltype(&::sane_get_select_fd) getSelectFd = nullptr;
    decltype(&::sane_strstatus) strstatus = nullptr;
};

// The library is opened at the first call and the outcome is kept for the life of the process, a
// failure included. Methods that have checked mInitialised or mHandle use the result without a
// null test, because OpenManager does not succeed without it.
const SaneApi* Sane()
{
    static SaneApi api;
    static const bool opened = vq::sys::OpenSystemLibrary(
        "libsane.so.1", {vq::sys::Symbol("sane_init", api.init),
                         vq::sys::Symbol("sane_exit", api.exit),
                         vq::sys::Symbol("sane_get_devices", api.getDevices),
                         vq::sys::Symbol("sane_open", api.open),
                         vq::sys::Symbol("sane_close", api.close),
                         vq::sys::Symbol("sane_get_option_descriptor", api.getOptionDescriptor),
                         vq::sys::Symbol("sane_control_option", api.controlOption),
                         vq::sys::Symbol("sane_get_parameters", api.getParameters),
                         vq::sys::Symbol("sane_start", api.start),
                         vq::sys::Symbol("sane_read", api.read),
                         vq::sys::Symbol("sane_cancel", api.cancel),
                         vq::sys::Symbol("sane_set_io_mode", api.setIoMode),
                         vq::sys::Symbol("sane_get_select_fd", api.getSelectFd),
                         vq::sys::Symbol("sane_strstatus", api.strstatus)});
    return opened ? &api : nullptr;
}

// Bytes asked of the device at a time: the slices between which its user's
// events run.
constexpr SANE_Int kSaneSliceBytes = 64 * 1024;
// How long a wait for the device's data lasts before the user's events run
// again.
constexpr int kSaneNoDataWaitMs = 10;
// A read that answers "no data" this many times in a row, although it
// blocks or its descriptor said data waits, breaks SANE's rules: the
// transfer fails instead of spinning.
constexpr int kSaneMaxEmptyReads = 1000;
// How long stopping the device waits for the backend's own threads to stop
// running first.
constexpr int kSaneThreadWaits = 125;
// With 125 waits this bounds the pauses of one settling to about a quarter of a second.
constexpr auto kSaneThreadWaitStep = std::chrono::milliseconds(2);

// The threads of this process, by the kernel's ids.
std::set<std::string> ProcessThreads()
{
    // Entries of this directory are named by thread id. If it cannot be opened the set is empty,
    // and every running thread then looks new to LetBackendThreadsSettle, whose wait is bounded
    // anyway.
    std::set<std::string> ids;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec))
        ids.insert(e.path().filename().string());
    return ids;
}

// Whether a thread is on a processor or waiting for one (rather than
// asleep in a call, or gone).
bool ThreadRunning(const std::string& id)
{
    std::ifstream stat("/proc/self/task/" + id + "/stat");
    std::string text;
    std::getline(stat, text);
    // The thread's name stands in parentheses and may itself contain spaces or a closing
    // parenthesis, so the last one is sought; the state letter follows after one space. A thread
    // that has gone gives no text and counts as not running.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'R';
}

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char may hold, hence the cast.
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Copies the strings, as SANE's device list is valid just until the next listing or sane_exit. The
// product name is vendor and model joined, whichever of them exists, or else the device name.
SourceIdentity IdentityOf(const SANE_Device& d)
{
    SourceIdentity id;
    id.name = d.name ? d.name : "";
    id.vendor = d.vendor ? d.vendor : "";
    id.model = d.model ? d.model : "";
    id.type = d.type ? d.type : "";
    id.productName = id.vendor.empty() ? id.model : (id.model.empty() ? id.vendor : id.vendor + " " + id.model);
    if (id.productName.empty())
        id.productName = id.name;
    return id;
}

// Accepts the "yes" and "no" that OptionText writes, besides other common spellings in any case.
// Unknown text leaves out unchanged.
bool ParseBoolText(const std::string& text, SANE_Bool& out)
{
    const std::string t = Lower(text);
    if (t == "yes" || t == "true" || t == "1" || t == "on") {
        out = SANE_TRUE;
        return true;
    }
    if (t == "no" || t == "false" || t == "0" || t == "off") {
        out = SANE_FALSE;
        return true;
    }
    return false;
}

// Drives one open SANE device at a time through a batch of pages. Enable starts a page and moves
// the batch from kIdle to kPage, NativeTransfer reads it and moves on to kPageDone, and
// EndTransfer either starts the next sheet, back to kPage, or ends in kOver. Disable returns to
// kIdle from any of these. Calls made in the wrong state are refused without touching the device.
class SaneSourceManager final : public SourceManager {
public:
    ~SaneSourceManager() override { CloseManager(); }

    Result OpenManager() override;
    void CloseManager() override;
    Result GetDefault(SourceIdentity& out) override;
    Result GetFirst(SourceIdentity& out) override;
    Result GetNext(SourceIdentity& out) override;
    Result OpenSource(SourceIdentity& source) override;
    Result CloseSource() override;
    Result SetTransferCount(int count) override;
    Result Enable(bool showInterface) override;
    Result Disable() override;
    Result GetImageInfo(ImageInfo& out) override;
    Result NativeTransfer(Dib& out) override;
    Result EndTransfer(int& pending) override;
    Result ResetPending(int& pending) override;
    std::string LastError() const override { return mLastError; }
    void SetEventHandler(std::function<void(SourceEvent)> handler) override { mEvents = std::move(handler); }
    void SetOptionsProcedure(std::function<bool(OptionsModel&)> procedure) override { mOptionsDialog = std::move(procedure); }
    void SetBetweenSlices(std::function<void()> procedure) override { mBetweenSlices = std::move(procedure); }
    void Cancel() override;
    OptionsModel Options() override;
    bool ApplyOptions(const OptionsModel& model) override;
    bool SetOption(const std::string& name, const std::string& value) override;

private:
    // Where the open source stands in a batch.
    enum class Batch {
        kIdle,      // open, not enabled
        kPage,      // a page started (or its start failed: mStartStatus)
        kPageDone,  // a page transferred, its end not yet told
        kOver,      // enabled, no page left
    };

    bool ListDevices();
    Result Failed(SANE_Status status);
    void Post(SourceEvent event);
    void StartPage();
    void StopDevice();
    void LetBackendThreadsSettle();
    int FindOption(const std::string& name, const SANE_Option_Descriptor** desc);
    bool OptionText(int index, const SANE_Option_Descriptor& desc, std::string& out);
    double Resolution(bool vertical);
    bool OnFeeder();
    bool AddEntry(OptionsModel& model, int index, const SANE_Option_Descriptor& desc);

    bool mInitialised = false;
    // Filled by ListDevices; mNext is the position GetNext reads from.
    std::vector<SourceIdentity> mList;
    std::size_t mNext = 0;
    // Null while no source is open.
    SANE_Handle mHandle = nullptr;
    SourceIdentity mOpen;
    Batch mBatch = Batch::kIdle;
    bool mDeviceRunning = false;  // between sane_start and sane_cancel
    // Taken by StartPage just before sane_start; threads not in it are treated as the backend's.
    std::set<std::string> mThreadsBeforeStart;
    // A failed start is kept here and reported by GetImageInfo and NativeTransfer, not by Enable.
    SANE_Status mStartStatus = SANE_STATUS_GOOD;
    // -1 means no limit. Opening another source resets it; reopening the current one does not.
    int mTransferCount = -1;
    int mPagesInBatch = 0;
    bool mFeeder = false;  // the batch comes from a feeder
    double mXResolution = 0;  // of the batch
    double mYResolution = 0;
    // True during NativeTransfer's read loop, the one time Cancel has an effect.
    bool mReading = false;
    bool mCancelRequested = false;
    std::string mLastError;
    std::function<void(SourceEvent)> mEvents;
    std::function<bool(OptionsModel&)> mOptionsDialog;
    std::function<void()> mBetweenSlices;
};

// Records SANE's text for the status and returns kFailure, so callers can return it directly; some
// call it for the text alone.
Result SaneSourceManager::Failed(SANE_Status status)
{
    const char* text = Sane() ? Sane()->strstatus(status) : nullptr;
    mLastError = text ? text : "";
    return Result::kFailure;
}

void SaneSourceManager::Post(SourceEvent event)
{
    if (mEvents)
        mEvents(event);
}

Result SaneSourceManager::OpenManager()
{
    // A repeated open succeeds without a second sane_init, which keeps init and exit paired.
    if (mInitialised)
        return Result::kSuccess;
    if (!Sane()) {
        mLastError = "The scanner library (libsane) could not be loaded.";
        return Result::kFailure;
    }
    SANE_Int version = 0;
    const SANE_Status status = Sane()->init(&version, nullptr);
    if (status != SANE_STATUS_GOOD)
        return Failed(status);
    mInitialised = true;
    mLastError.clear();
    return Result::kSuccess;
}

void SaneSourceManager::CloseManager()
{
    // The device must be closed, and its scan cancelled, before sane_exit makes the handle
    // invalid.
    if (mHandle)
        CloseSource();
    if (mInitialised)
        Sane()->exit();
    mInitialised = false;
    mList.clear();
    mNext = 0;
}

// Asks SANE afresh, network devices included, and sets GetNext back to the start. A failure leaves
// the list empty.
bool SaneSourceManager::ListDevices()
{
    mList.clear();
    mNext = 0;
    const SANE_Device** devices = nullptr;
    const SANE_Status status = Sane()->getDevices(&devices, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
        Failed(status);
        return false;
    }
    for (std::size_t i = 0; devices && devices[i]; ++i)
        mList.push_back(IdentityOf(*devices[i]));
    return true;
}

Result SaneSourceManager::GetFirst(SourceIdentity& out)
{
    if (!mInitialised || !ListDevices())
        return Result::kFailure;
    return GetNext(out);
}

Result SaneSourceManager::GetNext(SourceIdentity& out)
{
    if (!mInitialised)
        return Result::kFailure;
    if (mNext >= mList.size())
        return Result::kEndOfList;
    out = mList[mNext++];
    return Result::kSuccess;
}

// This lists the devices again, so a GetFirst/GetNext walk in progress starts over. A preferred
// name that is not in the list is passed over for the first device.
Result SaneSourceManager::GetDefault(SourceIdentity& out)
{
    if (!mInitialised || !ListDevices())
        return Result::kFailure;
    // SANE_DEFAULT_DEVICE names the user's choice, as SANE's own front ends read it.
    const char* preferred = std::getenv("SANE_DEFAULT_DEVICE");
    if (preferred && *preferred) {
        for (const auto& d : mList) {
            if (d.name == preferred) {
                out = d;
                return Result::kSuccess;
            }
        }
    }
    if (mList.empty()) {
        mLastError = "no source";
        return Result::kFailure;
    }
    out = mList.front();
    return Result::kSuccess;
}

// Only the name in source needs to be set, and an empty name means the default source; on success
// source receives the full identity. Another open source is closed first, so a failed open leaves
// none open.
Result SaneSourceManager::OpenSource(SourceIdentity& source)
{
    if (!mInitialised)
        return Result::kFailure;
    SourceIdentity wanted = source;
    if (wanted.name.empty() && GetDefault(wanted) != Result::kSuccess)
        return Result::kFailure;
    if (mHandle && wanted.name == mOpen.name) {
        // The source in use stays open with the options it was given.
        Disable();
        source = mOpen;
        return Result::kSuccess;
    }
    if (mHandle)
        CloseSource();
    SANE_Handle handle = nullptr;
    const SANE_Status status = Sane()->open(wanted.name.c_str(), &handle);
    // A backend that reports success without a handle is turned into an error, so that LastError
    // has a text.
    if (status != SANE_STATUS_GOOD || !handle)
        return Failed(status == SANE_STATUS_GOOD ? SANE_STATUS_INVAL : status);
    mHandle = handle;
    mBatch = Batch::kIdle;
    mDeviceRunning = false;
    mTransferCount = -1;
    // A listed device supplies its vendor and model. One that is not in the list can still be
    // opened, and then goes by its device name.
    for (const auto& d : mList)
        if (d.name == wanted.name)
            wanted = d;
    if (wanted.productName.empty())
        wanted.productName = wanted.name;
    mOpen = wanted;
    source = wanted;
    mLastError.clear();
    return Result::kSuccess;
}

Result SaneSourceManager::CloseSource()
{
    if (!mHandle)
        return Result::kFailure;
    // The result does not matter: an idle source has nothing to stop, and a running one must be
    // cancelled before the close.
    Disable();
    Sane()->close(mHandle);
    mHandle = nullptr;
    return Result::kSuccess;
}

Result SaneSourceManager::SetTransferCount(int count)
{
    // -1 asks for all pages and a positive count for that many; zero is refused.
    if (!mHandle || count == 0 || count < -1)
        return Result::kFailure;
    mTransferCount = count;
    return Result::kSuccess;
}

void SaneSourceManager::StartPage()
{
    // True for a feeder's following sheets, where sane_start follows the last page without a
    // cancel between.
    if (mDeviceRunning)
        LetBackendThreadsSettle();
    // Must come before sane_start: a reader thread born in that call would otherwise count as old
    // and never be waited for.
    mThreadsBeforeStart = ProcessThreads();
    mStartStatus = Sane()->start(mHandle);
    // Set after a failed start as well, so that StopDevice still cancels it.
    mDeviceRunning = true;
    mBatch = Batch::kPage;
    if (mStartStatus != SANE_STATUS_GOOD)
        Failed(mStartStatus);
}

// May be repeated, since the flag lets just the first call reach the device. The batch state is
// left to the caller.
void SaneSourceManager::StopDevice()
{
    if (mDeviceRunning && mHandle) {
        LetBackendThreadsSettle();
        Sane()->cancel(mHandle);
    }
    mDeviceRunning = false;
}

// Backends that read through a thread of their own cancel it asynchronously
// when the device is stopped or started again. Caught inside malloc or free,
// such a thread leaves the allocator locked and the whole program waits for
// ever. So the threads born since the page started are given a moment to
// leave, or to fall asleep in a call (a write to a full pipe), first.
void SaneSourceManager::LetBackendThreadsSettle()
{
    // After the last round the caller goes on even if a thread still runs. Threads the program
    // itself started since the page began are waited for too.
    for (int i = 0; i < kSaneThreadWaits; ++i) {
        bool running = false;
        for (const auto& id : ProcessThreads())
            if (!mThreadsBeforeStart.count(id) && ThreadRunning(id)) {
                running = true;
                break;
            }
        if (!running)
            return;
        std::this_thread::sleep_for(kSaneThreadWaitStep);
    }
}

// Success means the request was taken, not that a page is coming. A declined dialog posts
// kCloseRequested and leaves the batch idle, and a failed start shows at the next GetImageInfo or
// NativeTransfer.
Result SaneSourceManager::Enable(bool showInterface)
{
    if (!mHandle || mBatch != Batch::kIdle)
        return Result::kFailure;
    if (showInterface && mOptionsDialog) {
        OptionsModel model = Options();
        if (!mOptionsDialog(model)) {
            Post(SourceEvent::kCloseRequested);
            return Result::kSuccess;
        }
        // A value the source refuses leaves its own; the page still comes.
        ApplyOptions(model);
    }
    mPagesInBatch = 0;
    // Devices answer no option while they scan: what the batch needs of
    // them is read first.
    mFeeder = OnFeeder();
    mXResolution = Resolution(false);
    mYResolution = Resolution(true);
    StartPage();
    // Posted last, when the batch is already at kPage, so the handler may ask for the image or
    // disable the source from inside this call.
    Post(SourceEvent::kTransferReady);
    return Result::kSuccess;
}

Result SaneSourceManager::Disable()
{
    if (!mHandle || mBatch == Batch::kIdle)
        return Result::kFailure;
    StopDevice();
    mBatch = Batch::kIdle;
    return Result::kSuccess;
}

// Tries the axis's own option first, then the common one. 0 means that neither could be read, and
// PixelsPerMeter passes it on as 0.
double SaneSourceManager::Resolution(bool vertical)
{
    const char* names[] = {vertical ? SANE_NAME_SCAN_Y_RESOLUTION : SANE_NAME_SCAN_X_RESOLUTION,
                           SANE_NAME_SCAN_RESOLUTION};
    for (const char* name : names) {
        const SANE_Option_Descriptor* desc = nullptr;
        const int index = FindOption(name, &desc);
        if (index < 0 || !SANE_OPTION_IS_ACTIVE(desc->cap) || desc->size < static_cast<SANE_Int>(sizeof(SANE_Word)))
            continue;
        SANE_Word value = 0;
        if ((desc->type != SANE_TYPE_INT && desc->type != SANE_TYPE_FIXED) ||
            Sane()->controlOption(mHandle, index, SANE_ACTION_GET_VALUE, &value, nullptr) != SANE_STATUS_GOOD)
            continue;
        // Fixed values carry 16 fraction bits: 9830400 stands for 150.
        return desc->type == SANE_TYPE_FIXED ? SANE_UNFIX(value) : static_cast<double>(value);
    }
    return 0;
}

// Answers while a page is waiting, not after its transfer. The height is -1 when the device does
// not know the page's length yet.
Result SaneSourceManager::GetImageInfo(ImageInfo& out)
{
    if (!mHandle || mBatch != Batch::kPage)
        return Result::kFailure;
    if (mStartStatus != SANE_STATUS_GOOD)
        return Failed(mStartStatus);
    SANE_Parameters p{};
    const SANE_Status status = Sane()->getParameters(mHandle, &p);
    if (status != SANE_STATUS_GOOD)
        return Failed(status);
    out.xResolution = mXResolution;
    out.yResolution = mYResolution;
    out.bitsPerPixel = p.format == SANE_FRAME_RGB ? 3 * p.depth : p.depth;
    out.width = p.pixels_per_line;
    out.height = p.lines;
    return Result::kSuccess;
}

// Reads the waiting page slice by slice into a DibBuilder and returns when the page ends, fails or
// is cancelled. out holds a bitmap with kTransferDone and is empty with every other result.
Result SaneSourceManager::NativeTransfer(Dib& out)
{
    out.clear();
    if (!mHandle)
        return Result::kFailure;
    if (mBatch == Batch::kOver)
        return Result::kEndOfList;
    if (mBatch != Batch::kPage)
        return Result::kFailure;
    if (mStartStatus != SANE_STATUS_GOOD) {
        // A start cancelled at the device is the user's choice, not an error.
        if (mStartStatus == SANE_STATUS_CANCELLED)
            return Result::kCancel;
        return Failed(mStartStatus);
    }
    SANE_Parameters p{};
    SANE_Status status = Sane()->getParameters(mHandle, &p);
    if (status != SANE_STATUS_GOOD) {
        StopDevice();
        return Failed(status);
    }
    if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) {
        // Colour sent one band a frame would need a pass per band.
        StopDevice();
        mLastError = "the source sends colour in separate passes";
        return Result::kFailure;
    }
    FrameLayout layout;
    layout.format = p.format == SANE_FRAME_RGB ? FrameFormat::kRgb : FrameFormat::kGray;
    layout.depth = p.depth;
    layout.pixelsPerLine = p.pixels_per_line;
    layout.bytesPerLine = p.bytes_per_line;
    layout.lines = p.lines;
    layout.xResolution = mXResolution;
    layout.yResolution = mYResolution;
    DibBuilder builder;
    // Begin refuses layouts without a width, with lines too short for their pixels, or over the
    // size limit, before any data is read.
    if (!builder.Begin(layout)) {
        StopDevice();
        mLastError = "the source announces a page that cannot be held";
        return Result::kFailure;
    }

    // Non-blocking reads only where the device also offers a descriptor to
    // wait on: a read is then made once data waits, never to find none
    // (backends are not all sound when they have none to give). Elsewhere
    // each read is of a bounded slice.
    SANE_Int fd = -1;
    if (Sane()->getSelectFd(mHandle, &fd) != SANE_STATUS_GOOD || fd < 0)
        fd = -1;
    const bool nonBlocking = fd >= 0 && Sane()->setIoMode(mHandle, SANE_TRUE) == SANE_STATUS_GOOD;
    std::vector<SANE_Byte> slice(kSaneSliceBytes);
    int emptyReads = 0;
    mReading = true;
    // Cleared for each page, so an earlier cancel cannot end this one.
    mCancelRequested = false;
    Result result = Result::kTransferDone;
    for (;;) {
        // Cancel may have been called from the procedure between slices; the loop then ends
        // without reading a cancelled device.
        if (mCancelRequested) {
            result = Result::kCancel;
            break;
        }
        if (nonBlocking) {
            pollfd wait{fd, POLLIN, 0};
            // 0 is a timeout. An error or a hang-up falls through to the read, whose status then
            // decides.
            if (poll(&wait, 1, kSaneNoDataWaitMs) == 0) {
                if (mBetweenSlices)
                    mBetweenSlices();
                continue;
            }
        }
        SANE_Int got = 0;
        status = Sane()->read(mHandle, slice.data(), kSaneSliceBytes, &got);
        if (status == SANE_STATUS_EOF)
            break;
        if (status == SANE_STATUS_CANCELLED) {
            result = Result::kCancel;
            break;
        }
        if (status != SANE_STATUS_GOOD) {
            result = Failed(status);
            break;
        }
        if (got > 0) {
            emptyReads = 0;
            // The count is capped at the slice's size in case a backend reports more than it was
            // given room for.
            if (!builder.Add(slice.data(), static_cast<std::size_t>(std::min(got, kSaneSliceBytes)))) {
                mLastError = "the source sends more than the page it announced";
                result = Result::kFailure;
                break;
            }
        } else if (++emptyReads > kSaneMaxEmptyReads) {
            // Reached at the 1001st empty read in a row; any data sets the count back to zero.
            mLastError = "the source sends no data";
            result = Result::kFailure;
            break;
        }
        if (mBetweenSlices)
            mBetweenSlices();
    }
    mReading = false;
    // Puts back the blocking mode that was in force before the loop.
    if (nonBlocking)
        Sane()->setIoMode(mHandle, SANE_FALSE);
    // A cancelled or failed page ends the batch, and the lines read so far are dropped with the
    // builder.
    if (result != Result::kTransferDone) {
        StopDevice();
        mBatch = Batch::kOver;
        return result;
    }
    out = builder.Finish();
    // A page cut short still gives a bitmap of its whole lines; empty means not even one line
    // arrived.
    if (out.empty()) {
        StopDevice();
        mBatch = Batch::kOver;
        mLastError = "the source sent an empty page";
        return Result::kFailure;
    }
    ++mPagesInBatch;
    // The device is left running, because EndTransfer decides whether another sheet follows.
    mBatch = Batch::kPageDone;
    return Result::kTransferDone;
}

// A device without a readable source option counts as a flatbed, so its batch is one page.
bool SaneSourceManager::OnFeeder()
{
    const SANE_Option_Descriptor* desc = nullptr;
    const int index = FindOption(SANE_NAME_SCAN_SOURCE, &desc);
    std::string value;
    return index >= 0 && OptionText(index, *desc, value) && IsFeederSource(value);
}

// Closes the page just transferred and, on a feeder, starts the next sheet at once, since that is
// how it learns whether one is left. pending is 0 when the batch is over.
Result SaneSourceManager::EndTransfer(int& pending)
{
    pending = 0;
    if (!mHandle || mBatch != Batch::kPageDone)
        return Result::kFailure;
    if ((mTransferCount > 0 && mPagesInBatch >= mTransferCount) || !mFeeder) {
        StopDevice();
        mBatch = Batch::kOver;
        return Result::kSuccess;
    }
    // The feeder's next sheet: none left ends the batch; any other failure
    // is the next transfer's.
    StartPage();
    if (mStartStatus == SANE_STATUS_NO_DOCS) {
        StopDevice();
        mBatch = Batch::kOver;
        // StartPage recorded the empty feeder as an error, but here it is the normal end.
        mLastError.clear();
        return Result::kSuccess;
    }
    // With 5 pages asked for and 2 done this is 3; -1 says more may come, their number unknown.
    pending = mTransferCount > 0 ? mTransferCount - mPagesInBatch : -1;
    return Result::kSuccess;
}

// Drops the pages still to come. The source stays enabled in kOver, where NativeTransfer answers
// kEndOfList, until Disable.
Result SaneSourceManager::ResetPending(int& pending)
{
    pending = 0;
    if (!mHandle || mBatch == Batch::kIdle)
        return Result::kFailure;
    StopDevice();
    mBatch = Batch::kOver;
    return Result::kSuccess;
}

// Meant for the procedure that runs between slices: mCancelRequested is a plain bool, so the call
// belongs on the transfer's thread. The flag is set first, and the loop sees it when control
// returns.
void SaneSourceManager::Cancel()
{
    if (!mReading || !mHandle)
        return;
    mCancelRequested = true;
    LetBackendThreadsSettle();
    Sane()->cancel(mHandle);
}

// Searches by name on each call, because option numbers differ between backends. desc is set just
// when an index is returned, and it points to the backend's own descriptor.
int SaneSourceManager::FindOption(const std::string& name, const SANE_Option_Descriptor** desc)
{
    if (!mHandle)
        return -1;
    SANE_Int count = 0;
    // Option 0 holds the number of options, itself included, so the search runs from 1 to count -
    // 1.
    if (Sane()->controlOption(mHandle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = Sane()->getOptionDescriptor(mHandle, i);
        if (d && d->name && name == d->name) {
            *desc = d;
            return i;
        }
    }
    return -1;
}

// Gives the value as the text OptionsModel uses, so the two can be compared directly. An array
// option yields its first element.
bool SaneSourceManager::OptionText(int index, const SANE_Option_Descriptor& desc, std::string& out)
{
    if (!SANE_OPTION_IS_ACTIVE(desc.cap) || desc.size <= 0)
        return false;
    // Words rather than bytes give numbers their alignment, and the two extra ones leave room
    // after the value: 6 bytes make 3 words.
    std::vector<SANE_Word> buffer(static_cast<std::size_t>(desc.size) / sizeof(SANE_Word) + 2, 0);
    if (Sane()->controlOption(mHandle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    switch (desc.type) {
    case SANE_TYPE_BOOL:
        out = buffer[0] ? "yes" : "no";
        return true;
    case SANE_TYPE_INT:
        out = std::to_string(buffer[0]);
        return true;
    case SANE_TYPE_FIXED:
        out = FormatOptionNumber(SANE_UNFIX(buffer[0]));
        return true;
    case SANE_TYPE_STRING: {
        const char* text = reinterpret_cast<const char*>(buffer.data());
        // A string may fill its whole size with no terminator inside it, hence the bound.
        out.assign(text, strnlen(text, static_cast<std::size_t>(desc.size)));
        return true;
    }
    default:
        return false;
    }
}

// Takes string lists, number lists and number ranges. Options of another shape, such as free text,
// switches or buttons, are refused, and so are those whose current value cannot be read.
bool SaneSourceManager::AddEntry(OptionsModel& model, int index, const SANE_Option_Descriptor& desc)
{
    OptionEntry e;
    e.name = desc.name ? desc.name : "";
    e.title = desc.title && *desc.title ? desc.title : e.name;
    if (desc.unit == SANE_UNIT_DPI)
        e.unit = "dpi";
    else if (desc.unit == SANE_UNIT_BIT)
        e.unit = "bit";
    else if (desc.unit == SANE_UNIT_MM)
        e.unit = "mm";
    const bool number = desc.type == SANE_TYPE_INT || desc.type == SANE_TYPE_FIXED;
    const auto toNumber = [&desc](SANE_Word w) {
        return desc.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : static_cast<double>(w);
    };
    if (desc.type == SANE_TYPE_STRING && desc.constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        for (const SANE_String_Const* s = desc.constraint.string_list; s && *s; ++s)
            e.values.emplace_back(*s);
    } else if (number && desc.constraint_type == SANE_CONSTRAINT_WORD_LIST && desc.constraint.word_list) {
        const SANE_Word* list = desc.constraint.word_list;
        // The first word is the count: {3, 150, 300, 600} gives "150", "300" and "600".
        for (SANE_Word i = 1; i <= list[0]; ++i)
            e.values.push_back(FormatOptionNumber(toNumber(list[i])));
    } else if (number && desc.constraint_type == SANE_CONSTRAINT_RANGE && desc.constraint.range) {
        e.kind = OptionEntry::Kind::kRange;
        e.minimum = toNumber(desc.constraint.range->min);
        e.maximum = toNumber(desc.constraint.range->max);
        // A quant of 0 means no step, which is also how OptionEntry reads it.
        e.step = toNumber(desc.constraint.range->quant);
    } else {
        return false;
    }
    if (!OptionText(index, desc, e.value))
        return false;
    model.Add(std::move(e));
    return true;
}

// Lists the four leading options in dialog order, leaving out those the device lacks or does not
// let change now, then adds the other string lists that are not marked advanced.
OptionsModel SaneSourceManager::Options()
{
    OptionsModel model;
    if (!mHandle)
        return model;
    const char* leading[] = {kOptionMode, kOptionDepth, kOptionResolution, kOptionSource};
    for (const char* name : leading) {
        const SANE_Option_Descriptor* desc = nullptr;
        const int index = FindOption(name, &desc);
        if (index >= 0 && SANE_OPTION_IS_ACTIVE(desc->cap) && SANE_OPTION_IS_SETTABLE(desc->cap))
            AddEntry(model, index, *desc);
    }
    SANE_Int count = 0;
    if (Sane()->controlOption(mHandle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return model;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = Sane()->getOptionDescriptor(mHandle, i);
        // The last test keeps a leading option from appearing twice.
        if (!d || !d->name || d->type != SANE_TYPE_STRING || d->constraint_type != SANE_CONSTRAINT_STRING_LIST ||
            !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap) || (d->cap & SANE_CAP_ADVANCED) ||
            model.Find(d->name))
            continue;
        AddEntry(model, i, *d);
    }
    return model;
}

// Sets the entries in model order, reading each from the device just before, as one option's
// change can alter another's value or availability. Unchanged values are skipped, and a refusal
// makes the result false without stopping the rest.
bool SaneSourceManager::ApplyOptions(const OptionsModel& model)
{
    bool all = true;
    for (const auto& e : model.Entries()) {
        const SANE_Option_Descriptor* desc = nullptr;
        const int index = FindOption(e.name, &desc);
        std::string current;
        if (index >= 0 && OptionText(index, *desc, current) && current == e.value)
            continue;
        if (!SetOption(e.name, e.value))
            all = false;
    }
    return all;
}

// Turns the text into the option's own type and sends it. mLastError is set when the backend
// refuses the value, not when the text or the option itself is unsuitable.
bool SaneSourceManager::SetOption(const std::string& name, const std::string& value)
{
    const SANE_Option_Descriptor* desc = nullptr;
    const int index = FindOption(name, &desc);
    if (index < 0 || !SANE_OPTION_IS_SETTABLE(desc->cap))
        return false;
    std::vector<SANE_Word> buffer(static_cast<std::size_t>(std::max<SANE_Int>(desc->size, 0)) / sizeof(SANE_Word) + 2, 0);
    void* data = buffer.data();
    switch (desc->type) {
    case SANE_TYPE_BOOL:
        if (!ParseBoolText(value, buffer[0]))
            return false;
        break;
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
        // One number; an array option takes it in every element.
        double number = 0;
        // Fixed values have 16 bits for sign and whole part, integers 32. Checking first keeps the
        // conversions below in range.
        const double limit = desc->type == SANE_TYPE_FIXED ? 32767.0 : 2147483647.0;
        if (!ParseOptionNumber(value, number) || std::fabs(number) > limit)
            return false;
        const SANE_Word w = desc->type == SANE_TYPE_FIXED ? SANE_FIX(number) : static_cast<SANE_Word>(std::lround(number));
        // A 12-byte option gets the number three times; the maximum of 1 covers a size under one
        // word.
        std::fill(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(1, static_cast<std::size_t>(desc->size) / sizeof(SANE_Word))), w);
        break;
    }
    case SANE_TYPE_STRING:
        // The option's size counts the terminating zero, so that must fit as well.
        if (value.size() + 1 > static_cast<std::size_t>(desc->size))
            return false;
        std::memcpy(buffer.data(), value.c_str(), value.size() + 1);
        break;
    case SANE_TYPE_BUTTON:
        // Setting a button presses it; it takes no value and the text is ignored.
        data = nullptr;
        break;
    default:
        return false;
    }
    SANE_Int info = 0;
    const SANE_Status status = Sane()->controlOption(mHandle, index, SANE_ACTION_SET_VALUE, data, &info);
    if (status != SANE_STATUS_GOOD) {
        Failed(status);
        return false;
    }
    return true;
}

}  // namespace

// Creating the manager touches no library; libsane is first loaded by OpenManager.
std::unique_ptr<SourceManager> NewSaneSourceManager()
{
    return std::make_unique<SaneSourceManager>();
}

// Matches parts of the name in any case: "ADF Duplex" and "Automatic Document Feeder" are feeders,
// "Flatbed" is not. EndTransfer relies on this to decide whether to try another sheet.
bool IsFeederSource(const std::string& sourceName)
{
    const std::string s = Lower(sourceName);
    return s.find("feeder") != std::string::npos || s.find("adf") != std::string::npos ||
           s.find("duplex") != std::string::npos;
}

}  // namespace vq::scan
