// Page editing: creating, inserting, deleting and moving pages against a plain
// list, the notifications of each operation, thumbnails, and the contents,
// resources and annotation arrays of a page, checked by outside readers.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "core/as/CVqASStm.h"
#include "core/cos/CVqCosObj.h"
#include "core/pde/CVqPDEContent.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/PageTestSupport.h"

namespace {

using vqtest::LastReport;
using vqtest::PageTreeFile;
using vqtest::RaisedCode;
using vqtest::WalkKids;

constexpr ASErrorCode kBadParameter = 0x40000003;
// Raised by a deletion whose range is reversed or runs past the last page; the other refusals in
// these tests raise kBadParameter.
constexpr ASErrorCode kBadPageRange = 0x40030048;

using PageEdit = vqtest::PDPagesTest;

// Left, top, right, bottom: 612 by 792 points with the origin at the lower left.
ASFixedRect Letter() { return ASFixedRect{0, 792 * ASFixedOne, 612 * ASFixedOne, 0}; }


// Every notification of the page operations, as text: the document shows as
// D, a page as P, an annotation as its object number, an insertion record as
// its afterPage, end page and error.
class Listener {
public:
    Listener(PDDoc doc, PDPage page = nullptr) : doc_(doc), page_(page)
    {
        using Proc = VqAVNotificationProc;
        // The handler is chosen by how many words the type sends before the user data: type 1
        // sends five, so it gets W5. A handler of the wrong length would take a word for the data
        // pointer.
        const std::pair<int, Proc> handlers[] = {
            {1, reinterpret_cast<Proc>(&W5)},   {2, reinterpret_cast<Proc>(&W6)},
            {5, reinterpret_cast<Proc>(&W4)},   {6, reinterpret_cast<Proc>(&W5)},
            {7, reinterpret_cast<Proc>(&W3)},   {8, reinterpret_cast<Proc>(&W4)},
            {9, reinterpret_cast<Proc>(&W4)},   {10, reinterpret_cast<Proc>(&W5)},
            {11, reinterpret_cast<Proc>(&W1)},  {20, reinterpret_cast<Proc>(&W1)},
            {23, reinterpret_cast<Proc>(&W2)},  {24, reinterpret_cast<Proc>(&W3)},
            {36, reinterpret_cast<Proc>(&W2)},  {56, reinterpret_cast<Proc>(&Record)},
            {57, reinterpret_cast<Proc>(&Record)}, {21, reinterpret_cast<Proc>(&WillAddAnnot)},
            {22, reinterpret_cast<Proc>(&AddedAnnot)}, {25, reinterpret_cast<Proc>(&CreatedAnnot)},
        };
        registrations_.reserve(std::size(handlers));
        for (const auto& [type, proc] : handlers)
            registrations_.push_back({this, type, proc});
        registry_ = CVqCoreApp::Instance().GetNotifications();
        // The address of the vector's element is the user data. All elements are in place by now;
        // adding one later could move them and leave the registry with stale pointers. Copying is
        // deleted for the same reason.
        for (Registration& r : registrations_)
            EXPECT_TRUE(registry_->Register(r.type, this, r.proc, &r));
    }
    ~Listener()
    {
        // The same four values as at registration, element address included.
        for (Registration& r : registrations_)
            registry_->Unregister(r.type, this, r.proc, &r);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::vector<std::string> seen;

private:
    using W = std::uintptr_t;
    // Serves as user data, because a handler is not told which type it was called for; the type
    // leads the logged line.
    struct Registration {
        Listener* owner;
        int type;
        VqAVNotificationProc proc;
    };

    // Addresses differ from run to run, so the known ones become letters. Other words are shown
    // signed, which lets an afterPage of -2 read as "-2" and not as a huge number.
    std::string Word(W w) const
    {
        if (w == reinterpret_cast<W>(doc_))
            return "D";
        // Without the null check, a listener made without a page would show every 0 as P.
        if (page_ && w == reinterpret_cast<W>(page_))
            return "P";
        return std::to_string(static_cast<std::intptr_t>(w));
    }
    // Joins the type and the words with colons: type 1 with the document, 1, 0, 0 and 0 becomes
    // "1:D:1:0:0:0".
    static void Log(void* data, const std::vector<W>& words)
    {
        const auto* r = static_cast<Registration*>(data);
        std::string line = std::to_string(r->type);
        for (W w : words)
            line += ":" + r->owner->Word(w);
        r->owner->seen.push_back(line);
    }
    static void W1(W a, void* d) { Log(d, {a}); }
    static void W2(W a, W b, void* d) { Log(d, {a, b}); }
    static void W3(W a, W b, W c, void* d) { Log(d, {a, b, c}); }
    static void W4(W a, W b, W c, W e, void* d) { Log(d, {a, b, c, e}); }
    static void W5(W a, W b, W c, W e, W f, void* d) { Log(d, {a, b, c, e, f}); }
    static void W6(W a, W b, W c, W e, W f, W g, void* d) { Log(d, {a, b, c, e, f, g}); }
    // The word is a pointer to a record, so its fields are logged and not its address. The suffix
    // ":bad" makes the comparison fail when the record has the wrong size or document.
    static void Record(W rec, void* data)
    {
        const auto* r = static_cast<Registration*>(data);
        const auto* p = reinterpret_cast<const PDPageInsertionRec*>(rec);
        const bool sound = p->size == sizeof(PDPageInsertionRec) && p->targetDoc == r->owner->doc_;
        r->owner->seen.push_back(std::to_string(r->type) + ":" + std::to_string(p->afterPage) + ":" +
                                 std::to_string(p->endSourcePage) + ":" + std::to_string(p->error) +
                                 (sound ? "" : ":bad"));
    }
    // An annotation comes as a CosObj by value, not as a word, so the types that carry one need
    // handlers of their own.
    static void WillAddAnnot(W page, W at, CosObj annot, void* d) { Log(d, {page, at, VqCosObjGetID(annot)}); }
    static void AddedAnnot(W page, CosObj annot, W error, void* d) { Log(d, {page, VqCosObjGetID(annot), error}); }
    static void CreatedAnnot(CosObj annot, W page, void* d) { Log(d, {VqCosObjGetID(annot), page}); }

    PDDoc doc_;
    PDPage page_;
    CVqNotificationManagement* registry_ = nullptr;
    std::vector<Registration> registrations_;
};

// Object numbers stay with a page when it moves, so the list shows order and identity at once.
std::vector<ASUns32> PageIds(PDDoc doc)
{
    std::vector<ASUns32> ids;
    for (ASInt32 i = 0; i < VqPDDocGetNumPages(doc); ++i)
        ids.push_back(VqCosObjGetID(VqPDDocGetPageObjByNum(doc, i)));
    return ids;
}

// Random creations, insertions, deletions and moves, each checked against a
// list of page object numbers, and at the end against a walk of the Kids.
TEST_F(PageEdit, CreateInsertDeleteAndMoveFollowAPlainList)
{
    // Fixed seeds repeat the same steps on every run, and the traces name the seed and step that
    // failed.
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        PDDoc doc = Open(PageTreeFile(30, 3));
        std::vector<ASUns32> model = PageIds(doc);
        std::mt19937 rng(seed);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // An afterPage and the index it stands for: -1, -2, a page, or past
        // the last page (which appends).
        const auto after = [&](ASInt32* index) {
            const ASInt32 n = static_cast<ASInt32>(model.size());
            // One time in six each for the front, the end and a number past the end, and half the
            // time a page that exists. With no pages left the last case gives 0, which counts as
            // past the end.
            const int kind = pick(0, 5);
            const ASInt32 a = kind == 0 ? -1 : kind == 1 ? -2 : kind == 2 ? n + 3 : pick(0, std::max(n - 1, 0));
            *index = a == -1 ? 0 : (a == -2 || a >= n) ? n : a + 1;
            return a;
        };
        for (int step = 0; step < 300; ++step) {
            SCOPED_TRACE(step);
            const int op = pick(0, 3);
            const ASInt32 n = static_cast<ASInt32>(model.size());
            if (op == 0) {
                ASInt32 k = 0;
                const ASInt32 a = after(&k);
                PDPage page = VqPDDocCreatePage(doc, a, Letter());
                // The new page's own number must agree with the index worked out from the
                // afterPage.
                ASSERT_EQ(VqPDPageGetNumber(page), k);
                model.insert(model.begin() + k, VqCosObjGetID(VqPDPageGetCosObj(page)));
                VqPDPageRelease(page);
            } else if (op == 1) {
                ASInt32 k = 0;
                const ASInt32 a = after(&k);
                CosObj dict;
                // The dictionary is made first and is not in the tree yet; inserting it is the
                // step under test.
                ASSERT_TRUE(doc->GetPageTree().PrepareNewPage(&dict, Letter()));
                VqPDDocInsertCosPage(doc, a, dict);
                model.insert(model.begin() + k, VqCosObjGetID(dict));
            } else if (op == 2 && n > 0) {
                const ASInt32 first = pick(0, n - 1);
                // Takes one to four pages, cut off at the last one. If none are left, the step
                // does nothing and the lists are still compared.
                const ASInt32 last = std::min(n - 1, first + pick(0, 3));
                VqPDDocDeletePages(doc, first, last, nullptr, nullptr);
                model.erase(model.begin() + first, model.begin() + last + 1);
            } else if (op == 3 && n > 0) {
                ASInt32 k = 0;
                const ASInt32 a = after(&k);
                const ASInt32 p = pick(0, n - 1);
                VqPDDocMovePage(doc, a, p);
                const ASUns32 moved = model[p];
                model.erase(model.begin() + p);
                // k was worked out with the page still in the list. Taking it out from before k
                // shifts the target down by one: moving page 0 behind page 2 gives k = 3, and the
                // page goes in at 2.
                model.insert(model.begin() + (k > p ? k - 1 : k), moved);
            }
            // Compared after each step, so a failure points at the operation that caused it and
            // not at a later one.
            ASSERT_EQ(PageIds(doc), model);
        }
        std::vector<ASUns32> walked;
        // Reads the order from the Kids arrays themselves, to catch a tree that disagrees with
        // what the lookup by number returns.
        ASSERT_TRUE(WalkKids(PagesRoot(doc), walked));
        EXPECT_EQ(walked, model);
    }
}

// Each operation's notifications, in order; arguments are refused before
// anyone hears of a change.
TEST_F(PageEdit, EachOperationAnnouncesItselfAndBadArgumentsAnnounceNothing)
{
    // An operation, the lines it should log and the code it should raise; 0 means that it raises
    // nothing.
    struct Row {
        const char* name;
        std::function<void(PDDoc)> op;
        std::vector<std::string> expected;
        ASErrorCode code;
    };
    // Uses EXPECT because a lambda that returns a value cannot use ASSERT.
    const auto newDict = [](PDDoc doc) {
        CosObj dict;
        EXPECT_TRUE(doc->GetPageTree().PrepareNewPage(&dict, Letter()));
        return dict;
    };
    // In the moves, 5 and 6 carry the afterPage, the page and the index where it ends up: page 2
    // moved to the front logs -1, 2 and 0. Inserting a dictionary sends a 2 that creating a page
    // does not. The refused rows expect an empty list.
    const Row rows[] = {
        {"create after page 1",
         [](PDDoc doc) { VqPDPageRelease(VqPDDocCreatePage(doc, 1, Letter())); },
         {"1:D:1:0:0:0", "57:1:0:0", "9:D:0:1:1", "56:1:0:0", "10:D:0:1:1:0", "11:D"},
         0},
        {"create with afterPage -3", [](PDDoc doc) { VqPDDocCreatePage(doc, -3, Letter()); }, {}, kBadParameter},
        {"insert a page dictionary after the last",
         [&](PDDoc doc) { VqPDDocInsertCosPage(doc, -2, newDict(doc)); },
         {"1:D:-2:0:0:1", "57:-2:1:0", "9:D:0:-2:1", "2:D:-2:0:0:1:0", "56:-2:1:0", "10:D:0:-2:5:0", "11:D"},
         0},
        {"insert with afterPage -5", [&](PDDoc doc) { VqPDDocInsertCosPage(doc, -5, newDict(doc)); }, {},
         kBadParameter},
        {"insert a dictionary that is no page",
         [](PDDoc doc) { VqPDDocInsertCosPage(doc, 0, VqCosNewDict(doc->GetCosDoc(), 1, 1)); },
         {},
         kBadParameter},
        {"insert a page that is already in the tree",
         [](PDDoc doc) { VqPDDocInsertCosPage(doc, -2, VqPDDocGetPageObjByNum(doc, 1)); },
         {},
         kBadParameter},
        {"delete pages 1 to 2",
         [](PDDoc doc) { VqPDDocDeletePages(doc, 1, 2, nullptr, nullptr); },
         {"7:D:1:2", "9:D:1:1:2", "8:D:1:2:0", "10:D:1:1:4:0"},
         0},
        {"delete with lastPage below firstPage", [](PDDoc doc) { VqPDDocDeletePages(doc, 2, 1, nullptr, nullptr); },
         {}, kBadPageRange},
        {"delete past the last page", [](PDDoc doc) { VqPDDocDeletePages(doc, 3, 9, nullptr, nullptr); }, {},
         kBadPageRange},
        {"move page 0 after page 2",
         [](PDDoc doc) { VqPDDocMovePage(doc, 2, 0); },
         {"5:D:2:0:2", "9:D:3:2:0", "6:D:2:0:2:0", "10:D:3:3:0:0"},
         0},
        {"move page 2 before the first",
         [](PDDoc doc) { VqPDDocMovePage(doc, -1, 2); },
         {"5:D:-1:2:0", "9:D:3:-1:2", "6:D:-1:2:0:0", "10:D:3:0:2:0"},
         0},
        {"move a page that is not there", [](PDDoc doc) { VqPDDocMovePage(doc, 0, 4); }, {}, kBadParameter},
        {"delete thumbnails of pages without any",
         [](PDDoc doc) { VqPDDocDeleteThumbs(doc, 0, 3, nullptr, nullptr); },
         {"11:D"},
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new document for each row, so the page numbers and the tree do not depend on the rows
        // before it.
        PDDoc doc = Open(PageTreeFile(4, 2));
        const std::vector<ASUns32> before = PageIds(doc);
        Listener listener(doc);
        EXPECT_EQ(RaisedCode([&] { row.op(doc); }), row.code) << LastReport();
        EXPECT_EQ(listener.seen, row.expected);
        if (row.code != 0) {
            // A refused operation must leave the pages as they were, besides keeping silent.
            EXPECT_EQ(PageIds(doc), before);
        }
    }
    // Moves land where the afterPage says.
    PDDoc doc = Open(PageTreeFile(4, 2));
    const std::vector<ASUns32> ids = PageIds(doc);
    VqPDDocMovePage(doc, 2, 0);
    // The afterPage counts in the old order: page 0 goes behind old page 2 and ends at index 2.
    EXPECT_EQ(PageIds(doc), (std::vector<ASUns32>{ids[1], ids[2], ids[0], ids[3]}));
    // The first page of an empty document.
    PDDoc empty = Create();
    // In an empty document, appending and putting first come to the same place, index 0.
    PDPage first = VqPDDocCreatePage(empty, -2, Letter());
    EXPECT_EQ(VqPDPageGetNumber(first), 0);
    EXPECT_EQ(VqPDDocGetNumPages(empty), 1);
    VqPDPageRelease(first);
}

// What the monitor's callbacks share: the setters log their calls and keep the value, and the
// getters give it back.
struct Progress {
    std::vector<std::string> calls;
    ASInt32 duration = 0;
    ASInt32 value = 0;
};

TEST_F(PageEdit, ThumbnailsOfARangeGoWithTheirObjectsAndTheMonitorFollows)
{
    PDDoc doc = Open(PageTreeFile(3, 4));
    const CosDoc cosDoc = doc->GetCosDoc();
    const ASAtom thumbKey = VqASAtomFromString("Thumb");
    std::vector<CosObj> thumbs;
    for (ASInt32 i = 0; i < 3; ++i) {
        // Nothing reads the thumbnail as an image here, so an indirect dictionary is enough to see
        // whether key and object go.
        const CosObj thumb = VqCosNewDict(cosDoc, 1, 1);
        VqCosDictPut(VqPDDocGetPageObjByNum(doc, i), thumbKey, thumb);
        thumbs.push_back(thumb);
    }
    ASProgressMonitorRec monitor{};
    monitor.size = sizeof monitor;
    // The lambdas capture nothing, so they convert to the plain function pointers of the record;
    // their state comes in through data.
    monitor.setDuration = [](ASInt32 d, void* data) {
        auto* p = static_cast<Progress*>(data);
        p->duration = d;
        p->calls.push_back("duration " + std::to_string(d));
    };
    monitor.setCurrValue = [](ASInt32 v, void* data) {
        auto* p = static_cast<Progress*>(data);
        p->value = v;
        p->calls.push_back("value " + std::to_string(v));
    };
    monitor.getDuration = [](void* data) { return static_cast<Progress*>(data)->duration; };
    monitor.getCurrValue = [](void* data) { return static_cast<Progress*>(data)->value; };

    // A monitor of the wrong size is refused before anything changes.
    ASProgressMonitorRec wrong = monitor;
    // An odd size cannot be that of a record made up of pointers, so it is wrong on every
    // platform.
    wrong.size = 32 + 1;
    Progress progress;
    EXPECT_EQ(RaisedCode([&] { VqPDDocDeleteThumbs(doc, 0, 1, &wrong, &progress); }), kBadParameter);
    EXPECT_EQ(LastReport(), "Bad progress monitor in function VqPDDocDeleteThumbs.");
    // The thumbnail of page 0, the first in the range, is still there, so the monitor was checked
    // before the work began.
    EXPECT_EQ(VqCosDictKnown(VqPDDocGetPageObjByNum(doc, 0), thumbKey), 1);

    VqPDDocDeleteThumbs(doc, 0, 1, &monitor, &progress);
    // Two pages give a duration of 2 and the values 0 to 2. The refused call was given the same
    // Progress, so the exact list also shows that it reported nothing.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"duration 2", "value 0", "value 1", "value 2"}));
    EXPECT_EQ(VqCosDictKnown(VqPDDocGetPageObjByNum(doc, 0), thumbKey), 0);
    EXPECT_EQ(VqCosDictKnown(VqPDDocGetPageObjByNum(doc, 1), thumbKey), 0);
    EXPECT_EQ(VqCosDictKnown(VqPDDocGetPageObjByNum(doc, 2), thumbKey), 1);
    CosObj gone;
    // Taking the key off the page is not enough. The old reference must either fail to resolve or
    // resolve to null.
    EXPECT_FALSE(CosObjResolve(thumbs[0], &gone) && !CosObjIsNull(gone));  // the object went too
    // Page 2 was outside the range, so its thumbnail object is still a dictionary.
    EXPECT_EQ(VqCosObjGetType(thumbs[2]), CosDict);

    // Deleting pages reports through the monitor the same way.
    progress = Progress{};
    // The log was emptied first, since the callbacks append to it. The range is pages 1 and 2,
    // which leaves page 0 as the single page.
    VqPDDocDeletePages(doc, 1, 2, &monitor, &progress);
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"duration 2", "value 0", "value 1", "value 2"}));
    EXPECT_EQ(VqPDDocGetNumPages(doc), 1);
}

}  // namespace
