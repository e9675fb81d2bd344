#pragma once
// One optimisation of an opened core document, steered by the keys of a
// preference section (OptimizeSettings.h): removes annotations, form
// widgets, links, bookmarks, JavaScript, file attachments, thumbnails and
// named destinations as chosen, unembeds fonts, downsamples images, and
// saves the document in full without its unreferenced objects. Each pass
// catches its own failures and stores its message; the others still run.
// A counting run first adds up the steps of every pass, so the status
// bar's progress has a known length.

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "Libraries/ZURid/Utilities/pdf/CBPDoc.h"
#include "core/hft/VqTypes.h"
#include "plugins/Shared/CNamedDestList.h"
#include "plugins/Velto5_Optimizer/CImageXObjectList.h"

namespace optimizer {

// Save flags of the copy: a full save that drops unreferenced objects into
// a compact file (object streams, a cross-reference stream, Flate wherever
// it makes a stream smaller), and the same with the linearize bit (which
// the core ignores).
inline constexpr ASUns16 kOptimizeSaveFlags = 33 | kPDSaveCompressed;
inline constexpr ASUns16 kOptimizeLinearizedSaveFlags = 37 | kPDSaveCompressed;

// How deep the bookmark walk goes; deeper items are kept as they are.
inline constexpr int kMaxBookmarkDepth = 256;

class COptimizer {
public:
    // Neither the section nor the document is owned.
    COptimizer(ASCab section, PDDoc doc);
    // Removes the second name the input's bytes were kept under.
    ~COptimizer();
    COptimizer(const COptimizer&) = delete;
    COptimizer& operator=(const COptimizer&) = delete;

    // Every pass and the save; true when all succeeded.
    bool Run();
    // The save step (also called by the driver once more). A copy that
    // came out larger than its input while no pass removed anything is
    // given the input's bytes again: optimising never makes a file larger
    // unless the user's removals did.
    bool Save();
    // Whether a pass removed something (images replaced by smaller samples
    // do not count: they only make the file smaller).
    bool Removed() const { return mRemoved; }
    // The last failure's message; "" when none.
    const std::string& GetErrorText() const { return mError; }
    // The step total of the last counting run.
    ASInt32 GetStepTotal() const { return mTotal; }

    // The passes, each answering its success.
    bool RemoveAnnotations();
    bool CleanBookmarks();
    bool UnembedFonts();
    bool RemoveJavaScript();
    bool RemoveAttachments();
    bool RemoveThumbnails();
    bool RemoveNamedDests();
    bool DownsampleImages();

    // Whether a link or a bookmark stays, judged by its action or its
    // destination (item is its dictionary). A check that fails keeps it.
    bool CheckItem(CosObj item);
    // Whether an action stays: false for an invalid action, for JavaScript
    // when that goes, and for a go-to that leads nowhere when invalid items
    // go; a check that fails keeps it.
    bool CheckAction(PDAction action);

private:
    bool Key(const char* key) const;
    // Moves the progress on by steps (or adds them to the total while
    // counting).
    void Advance(ASInt32 steps = 1, bool notify = true);
    void Fail(ASUns32 message);
    bool CheckDestination(CosObj dest);
    bool CheckBookmark(PDBookmark bookmark, int depth, bool isRoot);
    void RemoveOutlines();
    // Takes every name that something in the document goes to out of the
    // list of named destinations, so only unused ones remain.
    void MarkReferencedNames();
    void MarkTarget(CosObj target);
    // Keeps the input's bytes under a second name beside path, before the
    // first save replaces them.
    void KeepInput(const std::string& path);
    void RestoreIfLarger(const std::string& path);

    ASCab mSection;
    PDDoc mDoc;
    CBPDoc mWrapper;
    ASProgressMonitor mMonitor = nullptr;
    void* mMonitorData = nullptr;
    std::string mError;
    bool mCounting = false;
    bool mBatch = false;
    ASInt32 mTotal = 0;
    ASInt32 mCurrent = 0;
    // The bookmarks met in the current walk, so a looping outline ends.
    std::set<ASUns32> mVisited;
    // The named destinations nothing uses, while only unused ones go.
    std::unique_ptr<CNamedDestList> mNamedDests;
    CImageXObjectList mImages;
    bool mImagesCollected = false;
    bool mRemoved = false;
    // The input's bytes under a second name, and their count.
    std::string mKeptInput;
    std::uintmax_t mInputBytes = 0;
};

}  // namespace optimizer
