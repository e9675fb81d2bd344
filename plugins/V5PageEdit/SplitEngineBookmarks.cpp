/*
 * Splits a document at the pages its bookmarks point to, each part named after the title of the
 * bookmark that starts it. Run checks for an outline, lets Prepare work out the plan, then writes
 * from the working copy and commits the parts. ComputeParts fills mEntries by walking the outline;
 * the page mapping, paths and writing all derive from that list, so they need it first. An entry
 * holds only its start page, and its end follows from the next entry, which is why the list must
 * stay sorted with one entry per page.
 */
#include "plugins/V5PageEdit/SplitEngineBookmarks.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysPdfText.h"
#include "plugins/V5PageEdit/Fragment.h"
#include "plugins/V5PageEdit/PageEditGlobal.h"

namespace pageedit {

using namespace vq::hft;

namespace {

constexpr std::size_t kNameCharacters = 50;
// The 50 characters kept from a title plus the four of ".PDF".
constexpr std::size_t kNameLimit = 54;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The byte length of the first n characters of UTF-8 text.
std::size_t CharactersPrefix(const std::string& text, std::size_t n)
{
    // Bytes of the form 10xxxxxx continue a character, so each step takes a lead byte and its
    // followers, and a cut never splits a character. Text shorter than n gives its full size.
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < n; ++count) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

std::size_t CharacterCount(const std::string& text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// name with n appended before its ".pdf" ending, the name shortened (between
// characters) so that the whole stays within limit characters.
std::string AppendNumber(const std::string& name, long n, std::size_t limit)
{
    std::string stem = name;
    std::string ending;
    SplitPdfExtension(stem, &ending);
    const std::string number = std::to_string(n);
    if (CharacterCount(stem) + number.size() + ending.size() > limit) {
        // With a limit of 54, a stem of 50 characters, the number 2 and ".PDF" would make 55, so
        // 49 characters of the stem stay. The comparison comes first because the unsigned
        // subtraction would wrap for a tiny limit.
        const std::size_t keep = limit > number.size() + ending.size() ? limit - number.size() - ending.size() : 0;
        stem.resize(CharactersPrefix(stem, keep));
    }
    return stem + number + ending;
}

}  // namespace

std::string BookmarkFileName(const std::string& titleBytes)
{
    // Conversion comes before the cut so that whole characters are counted, and the ending is
    // added after it so that a long title can't push it out.
    std::string name = vq::sys::PdfTextToUtf8(titleBytes);
    name.resize(CharactersPrefix(name, kNameCharacters));
    MakeFileNameSafe(name, true, true);
    return name + ".PDF";
}

// The first holder of a name keeps it and later ones are numbered from 2, ignoring case.
// "Chapter", "Chapter", "Chapter2" becomes "Chapter", "Chapter2", "Chapter22" in one pass, and the
// next pass finds nothing to change.
void FixDuplicateNames(std::vector<SplitEngineBookmarks::Entry>& entries, std::size_t limit)
{
    // Numbers go on until each name is unique: a renamed entry may meet a
    // name that was there already ("Chapter2" beside two "Chapter").
    for (int pass = 0; pass < 200; ++pass) {
        bool changed = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            long n = 2;
            for (std::size_t j = i + 1; j < entries.size(); ++j) {
                if (Lower(entries[j].name) != Lower(entries[i].name))
                    continue;
                entries[j].name = AppendNumber(entries[j].name, n++, limit);
                changed = true;
            }
        }
        if (!changed)
            return;
    }
    // Reached only when all 200 passes still renamed something. Here the number comes from the
    // entry's position, so the entry at index 3 gets 1003.
    std::set<std::string> taken;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!taken.insert(Lower(entries[i].name)).second)
            entries[i].name = AppendNumber(entries[i].name, static_cast<long>(i) + 1000, limit);
}

bool SplitEngineBookmarks::Run()
{
    if (!mInitialised) {
        ShowMessageBox("Engine not initialized");
        return false;
    }
    if (!HasBookmarks() || !Prepare()) {
        Cleanup();
        return false;
    }
    StartProgress();
    bool written = false;
    try {
        // Parts are only staged by WriteParts, so the commit must wait until it has succeeded for
        // all of them. An exception leaves written false, and the clean-up below still runs.
        if (OpenWorkingCopy() && PrepareWorkingCopy())
            written = WriteParts() && CommitParts();
    } catch (const CVqException&) {
        ShowErrorBox("SplitEngineBookmarks", 640, 0);
    } catch (...) {
        ShowMessageBox("Split Error");
    }
    EndProgress();
    Cleanup();
    return written;
}

bool SplitEngineBookmarks::HasBookmarks()
{
    try {
        const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(mSource));
        const CosObj outlines =
            VqCosObjGetType(root) == CosDict ? VqCosDictGet(root, VqASAtomFromString("Outlines")) : VqCosNewNull();
        // One child is enough here; whether any bookmark leads to a page is found out later, in
        // ComputeParts.
        if (VqCosObjGetType(outlines) != CosDict ||
            VqCosObjGetType(VqPDBookmarkGetFirstChild(outlines)) != CosDict) {
            ShowMessageBox("Document has no bookmarks, so you cannot split by bookmarks.");
            return false;
        }
    } catch (const CVqException&) {
        ShowErrorBox("SplitEngineBookmarks", 577, 0);
        return false;
    }
    return true;
}

void SplitEngineBookmarks::Walk(CosObj item, int depth, std::set<ASUns32>& walked)
{
    if (VqCosObjGetType(item) != CosDict || depth > kMaxOutlineDepth)
        return;
    // Depth 0 is the outline root, which is no bookmark. Items outside the level range are not
    // processed, but their children are still visited, so a lower level of 2 skips the top titles
    // and still reaches those beneath.
    if (depth > 0 && depth >= mOptions.lowerLevel && depth <= mOptions.upperLevel)
        Process(item);
    for (CosObj child = VqPDBookmarkGetFirstChild(item); VqCosObjGetType(child) == CosDict;
         child = VqPDBookmarkGetNext(child)) {
        // An item met before (itself, an ancestor, or one whose children
        // another item shares) ends its level.
        if (VqCosObjIsIndirect(child) && !walked.insert(VqCosObjGetID(child)).second)
            break;
        Walk(child, depth + 1, walked);
    }
}

void SplitEngineBookmarks::Process(CosObj bookmark)
{
    ASInt32 page = -1;
    try {
        const PDAction action = VqPDBookmarkGetAction(bookmark);
        if (!IsGoToAction(action))
            return;
        const PDViewDest dest = ResolveDest(VqPDActionGetDest(action), mSource);
        ASAtom fit = ASAtomNull;
        ASFixedRect rect{};
        ASFixed zoom = 0;
        VqPDViewDestGetAttr(dest, &page, &fit, &rect, &zoom);
    } catch (const CVqException&) {
        // A bookmark whose destination can't be read is passed over, so it doesn't stop the split.
        // The title is read outside this try, so a failure there ends ComputeParts instead.
        return;
    }
    if (page < 0 || page >= mPageCount)
        return;
    std::string title;
    // The first call, without a buffer, asks for the length; the second fills the buffer, and the
    // title is then cut to the count it returned.
    const ASInt32 length = VqPDBookmarkGetTitle(bookmark, nullptr, 0);
    if (length > 0) {
        title.resize(static_cast<std::size_t>(length));
        title.resize(static_cast<std::size_t>(std::max<ASInt32>(0, VqPDBookmarkGetTitle(bookmark, title.data(), length))));
    }
    // Sorted by page; bookmarks of one page keep the outline's order.
    const auto at = std::upper_bound(mEntries.begin(), mEntries.end(), page,
                                     [](ASInt32 p, const Entry& e) { return p < e.page; });
    mEntries.insert(at, Entry{page, BookmarkFileName(title)});
}

bool SplitEngineBookmarks::ComputeParts()
{
    mEntries.clear();
    try {
        const CosObj root = VqCosDocGetRoot(VqPDDocGetCosDoc(mSource));
        std::set<ASUns32> walked;
        Walk(VqCosDictGet(root, VqASAtomFromString("Outlines")), 0, walked);
    } catch (const CVqException&) {
        ShowErrorBox("SplitEngineBookmarks", 600, 0);
        return false;
    }
    if (mEntries.empty()) {
        ShowMessageBox("None of the bookmarks point to pages in this file.  Cannot split by bookmarks.");
        return false;
    }
    // Pages before the first bookmark would otherwise belong to no part. In a ten-page file with
    // bookmarks to zero-based pages 3, 3 and 7, this entry takes pages 0 to 2.
    if (mEntries.front().page > 0)
        mEntries.insert(mEntries.begin(), Entry{0, "untitled.pdf"});
    // Relies on the sort by page. The first bookmark of a page in outline order survives and names
    // the part; names are made unique only afterwards, so dropped entries cause no numbering.
    mEntries.erase(std::unique(mEntries.begin(), mEntries.end(),
                               [](const Entry& a, const Entry& b) { return a.page == b.page; }),
                   mEntries.end());
    FixDuplicateNames(mEntries, kNameLimit);
    mPartCount = static_cast<ASInt32>(mEntries.size());
    return true;
}

ASInt32 SplitEngineBookmarks::PartFirstPage(std::size_t i) const
{
    // The inner max keeps the upper bound from falling below the lower one, which clamp doesn't
    // allow.
    return std::clamp(mEntries[i].page, 0, std::max(0, mPageCount - 1));
}

ASInt32 SplitEngineBookmarks::PartLastPage(std::size_t i) const
{
    // The last part runs to the end of the document, the others to the page before the next entry:
    // starts 0, 3 and 7 in ten pages give 0-2, 3-6 and 7-9.
    if (i + 1 >= mEntries.size() || mEntries[i + 1].page > mPageCount)
        return mPageCount - 1;
    return mEntries[i + 1].page - 1;
}

bool SplitEngineBookmarks::AssignPages()
{
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        for (ASInt32 page = PartFirstPage(i); page <= PartLastPage(i); ++page) {
            // Parts count from 1 and places from 0, so page 5 in a part covering pages 3 to 6 gets
            // place 2. Both maps must already have a slot for each source page.
            mPageToPart[page] = static_cast<ASInt32>(i) + 1;
            mPageToIndex[page] = page - PartFirstPage(i);
        }
    return true;
}

bool SplitEngineBookmarks::BuildPaths()
{
    std::string stem = mBasePath;
    // The base loses its ending because the entry's name brings its own: "/out/Book.pdf" and
    // "Intro.PDF" join as "/out/Book_Intro.PDF".
    SplitPdfExtension(stem, nullptr);
    // The base name and the title are joined by "_"; without a base name
    // the title alone names the part.
    if (!stem.empty() && stem.back() != '/' && stem.back() != '\\')
        stem += '_';
    for (std::size_t i = 0; i < mEntries.size(); ++i) {
        const std::string path = MakePartPath(static_cast<ASInt32>(i) + 1, stem + mEntries[i].name);
        if (path.empty())
            return false;
        mPartPaths[i] = path;
    }
    return true;
}

bool SplitEngineBookmarks::WriteParts()
{
    // Each part is a single unbroken span. The first failure ends the loop, and Run then skips the
    // commit.
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (!WritePart(static_cast<ASInt32>(i) + 1, {{PartFirstPage(i), PartLastPage(i)}}))
            return false;
    return true;
}

}  // namespace pageedit
