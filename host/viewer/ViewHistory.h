#pragma once
// The application's one history of views across all open documents, as a web
// browser keeps one: each entry is a document with the page view's layout
// mode, rotation and an "XYZ" view definition of where it stood. The page
// views record into it (through RecordViewHistory); going back or forward
// brings the entry's document forward, reopening it by its path when it was
// closed, and puts its view where the entry says.
//
// An entry names the open document it was recorded from, not only its file:
// a document saved under another name is still the one its entries lead to,
// never the file it was first read from. Once the document closes, its
// entries keep the path it had then.
//
// The first view of a document is not recorded (opening a file is not a
// step to go back to), but the view a recorded change leaves is, just
// before that change, when it is not the present entry: Back after the
// first jump, or after a new window size refitted the page, returns to the
// view as it stood at the jump. Consecutive scrolls replace one another,
// and a new entry drops the entries ahead of the present one.

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

class CVqAVApp;
class CVqAVDoc;

// Why a view was recorded.
enum ViewHistoryReason : ASInt32 {
    kViewHistoryZoom = 1,
    kViewHistoryPage = 2,
    kViewHistoryScroll = 3,
    kViewHistoryDestination = 4,
    kViewHistoryLayout = 5,
    kViewHistoryRotation = 6,
    kViewHistoryActivated = 7,
};

struct ViewHistoryEntry {
    ViewHistoryEntry() = default;
    ~ViewHistoryEntry();
    ViewHistoryEntry(const ViewHistoryEntry&) = delete;
    ViewHistoryEntry& operator=(const ViewHistoryEntry&) = delete;
    // Releases the view definition held.
    void ReleaseViewDef();

    // The document while it is open; null once it closed.
    AVDoc doc = nullptr;
    // Growable: a path never gets cut, whatever its length. The document's
    // path when the entry was made, and the one it had when it closed.
    std::string path;
    ASInt32 layoutMode = 0;
    PageViewDef* viewDef = nullptr;  // owned; from the page view, fit type "XYZ"
    ASInt32 reason = 0;
    ASInt32 rotation = 0;  // degrees
};

class ViewHistory {
public:
    explicit ViewHistory(CVqAVApp& app) : mApp(app) {}
    ~ViewHistory();
    ViewHistory(const ViewHistory&) = delete;
    ViewHistory& operator=(const ViewHistory&) = delete;

    // Start-up: an empty history, recording, following documents' activation
    // (1003, recorded as reason 7) and closing (1008: forgotten, its entries
    // left with its path).
    void Start();
    // Exit: every entry freed, the notifications given back.
    void Stop();

    // Records the active document's view for reason (ViewHistoryReason).
    void Record(ASInt32 reason);
    // The view of doc is about to change, and the change will be recorded:
    // the view it stands at is kept, to go in first when the present entry
    // is not that view (nothing recorded since the document was seen, or
    // the view moved since without a record).
    void Leaving(CVqAVDoc& doc);
    bool CanGoBack() const { return !mEntries.empty() && mCurrent > 0; }
    bool CanGoForward() const { return mCurrent < Count() - 1; }
    void GoBack();
    void GoForward();

    // A document's first view has been seen once it is in the set.
    void ForgetDocument(AVDoc doc);
    // True when doc was seen; when it was not, it is now, and the answer is false.
    bool SeenDocument(AVDoc doc);

    ASInt32 Count() const { return static_cast<ASInt32>(mEntries.size()); }
    ASInt32 Current() const { return mCurrent; }
    const ViewHistoryEntry* Entry(ASInt32 index) const
    {
        return index >= 0 && index < Count() ? mEntries[static_cast<std::size_t>(index)].get() : nullptr;
    }
    bool IsRecording() const { return mRecording; }

private:
    void MoveTo(ASInt32 target);
    // Fills entry from doc's view; false when any part cannot be read.
    bool Fill(ViewHistoryEntry& entry, CVqAVDoc& doc, ASInt32 reason);
    void DropForwardEntries();
    // The entries of doc, which is closing, keep its path and lose the handle.
    void DetachEntries(AVDoc doc);
    // Appends entry (a view the history does not stand at already) and
    // makes it the present one.
    void Append(std::unique_ptr<ViewHistoryEntry> entry);
    static void OnDocumentActivated(AVDoc doc, void* clientData);
    static void OnDocumentWillClose(AVDoc doc, void* clientData);

    CVqAVApp& mApp;
    std::vector<std::unique_ptr<ViewHistoryEntry>> mEntries;
    ASInt32 mCurrent = 0;
    bool mRecording = false;
    bool mStarted = false;
    std::vector<AVDoc> mSeenDocs;
    // The view the active document's change now being made is leaving (its
    // doc says whose), until the change is recorded.
    std::unique_ptr<ViewHistoryEntry> mLeftView;
};
