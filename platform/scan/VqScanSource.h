#pragma once
// Scanners as the scan engine drives them: a source manager that lists the
// sources, opens one, enables it, hands over each page as a packed
// device-independent bitmap and reports how many pages are still pending.
// Every call answers with the return codes the engine tests (the values of
// the classic scanner interface), so the engine's logic is independent of
// the system underneath. NewSaneSourceManager is the desktop's scanners
// through SANE; tests put scripted managers of their own in its place.
//
// One thread: nothing here starts a thread. Enabling a source hands
// "transfer ready" or "close requested" to the event handler its user gives;
// the user runs the engine's reaction later, from its event loop. A page is
// read in slices of bounded size, and between slices the procedure its user
// gives runs (the user's pending window events), so a window repaints and
// its Cancel button reaches Cancel() while a page comes in.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scan/VqScanDib.h"
#include "platform/scan/VqScanOptions.h"

namespace vq::scan {

// The answers of the calls below.
enum class Result : int {
    kSuccess = 0,
    kFailure = 1,
    kCheckStatus = 2,
    kCancel = 3,
    kTransferDone = 6,
    kEndOfList = 7,
};

// A source as the manager lists it.
struct SourceIdentity {
    std::string name;         // what opens it ("test:0"); empty asks for the default source
    std::string vendor;
    std::string model;
    std::string type;
    std::string productName;  // vendor and model, what a list of sources shows
};

// What the source says of the page it is about to transfer.
struct ImageInfo {
    double xResolution = 0;  // dots per inch; 0 when the source does not say
    double yResolution = 0;
    int bitsPerPixel = 0;
    int width = 0;
    int height = 0;  // -1 while unknown (hand scanners): the transfer tells
};

enum class SourceEvent { kTransferReady, kCloseRequested };

class SourceManager {
public:
    virtual ~SourceManager() = default;

    // Starts the manager (kFailure: no manager on this system).
    virtual Result OpenManager() = 0;
    // Closes an open source first. Harmless when the manager is closed.
    virtual void CloseManager() = 0;

    // The source the system prefers; kFailure when there is none.
    virtual Result GetDefault(SourceIdentity& out) = 0;
    // The sources one by one: kSuccess with the next, kEndOfList after the
    // last (at once when there is none), kFailure when the manager is closed.
    virtual Result GetFirst(SourceIdentity& out) = 0;
    virtual Result GetNext(SourceIdentity& out) = 0;

    // Opens the source named in source (the default one when its name is
    // empty) and fills in the rest of its identity; kFailure when no such
    // source opens. The source already open stays open, disabled, with the
    // options it was given.
    virtual Result OpenSource(SourceIdentity& source) = 0;
    // Disables an enabled source first; kFailure when none is open.
    virtual Result CloseSource() = 0;

    // How many pages one enabling transfers: -1 all the source holds.
    virtual Result SetTransferCount(int count) = 0;
    // Starts a batch. With showInterface the options procedure runs first
    // (when one is given); its OK starts the batch and hands kTransferReady
    // to the event handler, its Cancel hands kCloseRequested. Without it the
    // batch starts at once with kTransferReady.
    virtual Result Enable(bool showInterface) = 0;
    // Ends the batch; the source stays open.
    virtual Result Disable() = 0;

    // Resolution and depth of the page about to come; kFailure when the
    // source could not start it (the reason in LastError).
    virtual Result GetImageInfo(ImageInfo& out) = 0;
    // The page as a packed bitmap: kTransferDone; kCancel when it was
    // cancelled; kFailure when the source failed on the way; kEndOfList
    // when the batch holds no further page.
    virtual Result NativeTransfer(Dib& out) = 0;
    // After kTransferDone: pending = the pages still to come (-1 some, of a
    // count unknown; 0 the batch is over).
    virtual Result EndTransfer(int& pending) = 0;
    // Drops the pages still to come; pending = 0.
    virtual Result ResetPending(int& pending) = 0;

    // The source's own words on its last failure; "" when none.
    virtual std::string LastError() const = 0;

    // Where events go; runs inside Enable, so it should only note the event
    // for the user's event loop.
    virtual void SetEventHandler(std::function<void(SourceEvent)> handler) = 0;
    // The options dialog: edits the model and answers true for OK.
    virtual void SetOptionsProcedure(std::function<bool(OptionsModel&)>) {}
    // Runs between the slices of a page, with the bytes of the page
    // received so far and those it will have (0 while its length is not
    // known, as with a hand scanner).
    virtual void SetBetweenSlices(std::function<void(std::uint64_t received, std::uint64_t expected)>) {}
    // Cancels the page coming in (from a Cancel button run between slices).
    virtual void Cancel() {}

    // The open source's options as the options dialog shows them.
    virtual OptionsModel Options() { return {}; }
    // Sets each entry of model that differs from the source's value; false
    // when the source refuses one (the others stay set).
    virtual bool ApplyOptions(const OptionsModel&) { return false; }
    // Sets any option of the open source by its name, the value written as
    // text ("yes", "150", "Color"); false when it has no such option or
    // refuses the value.
    virtual bool SetOption(const std::string&, const std::string&) { return false; }
};

// The desktop's scanners through SANE.
std::unique_ptr<SourceManager> NewSaneSourceManager();

// "Automatic Document Feeder", "ADF", "ADF Duplex": a source of this name
// holds a stack of pages; any other (a flatbed, a film adapter) one page.
bool IsFeederSource(const std::string& sourceName);

}  // namespace vq::scan
