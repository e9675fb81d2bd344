// A page's Contents, Resources and Annots: read, changed and announced; the
// cached content object shared by its holders and written back; files saved
// after the changes, read by qpdf and poppler.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "core/as/CVqASStm.h"
#include "core/pde/CVqPDEContent.h"
#include "core/pde/CVqPDEText.h"
#include "tests/core/as/ReportSupport.h"
#include "tests/core/pd/PageTestSupport.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/TempDir.h"

namespace {

using vqtest::LastReport;
using vqtest::RaisedCode;
using vqtest::Output;
using vqtest::Succeeds;

// The code a refused argument raises; where a test cares just that a call fails, it compares
// RaisedCode with 0 instead.
constexpr ASErrorCode kBadParameter = 0x40000003;

using PageContents = vqtest::PDPagesTest;

ASAtom NameAtom(const char* name) { return VqASAtomFromString(name); }


// Runs both programs once to see that they start. Where a test asks this after its in-memory
// checks, the skip leaves the results of those checks standing.
bool HaveTools() { return Succeeds("qpdf --version") && Succeeds("pdftotext -v"); }

// Object 1 catalog, 2 the root with the Resources every page inherits (font
// F1, Helvetica, object 3), then one page per text, each drawing its text
// with F1.
std::string InheritedFontFile(const std::vector<std::string>& texts)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // Page i is object 10 + 2i and its stream 11 + 2i, so two texts give pages 10 and 12 with
    // streams 11 and 13. The loop that writes the pages uses the same formula; change both
    // together or Kids will point at the wrong objects.
    for (std::size_t i = 0; i < texts.size(); ++i)
        kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(texts.size()) +
                    " /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> >>");
    b.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int page = static_cast<int>(10 + 2 * i);
        // The page has neither MediaBox nor Resources of its own, so both have to be found through
        // Parent.
        b.Object(page, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) + " 0 R >>");
        // The text goes into a PDF literal string unescaped, so the texts passed in must not hold
        // a backslash or unbalanced parentheses.
        b.Stream(page + 1, "", "BT /F1 24 Tf 72 700 Td (" + texts[i] + ") Tj ET");
    }
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// A new stream in doc holding `bytes`.
CosObj NewStream(CosDoc doc, const std::string& bytes)
{
    VqASStm source = new CVqASStm(bytes.data(), static_cast<ASInt64>(bytes.size()));
    source->Seek(0, 1);
    const CosObj stream =
        VqCosInitializeStream(doc, 1, source, 0, 0, CosObj{}, CosObj{}, static_cast<ASInt32>(bytes.size()));
    // The source is closed once the Cos stream has been made from it, so the caller has just the
    // Cos object to deal with.
    VqASStmClose(source);
    return stream;
}

CosObj FontDict(CosDoc doc, const char* baseFont)
{
    // The font is an indirect object (the 1) and its values are direct (the 0), so a resources
    // dictionary can refer to it by object number.
    const CosObj font = VqCosNewDict(doc, 1, 3);
    VqCosDictPut(font, NameAtom("Type"), VqCosNewName(doc, 0, NameAtom("Font")));
    VqCosDictPut(font, NameAtom("Subtype"), VqCosNewName(doc, 0, NameAtom("Type1")));
    VqCosDictPut(font, NameAtom("BaseFont"), VqCosNewName(doc, 0, NameAtom(baseFont)));
    return font;
}

// Page change notifications (10) and rewrites (36), as text.
struct Changes {
    // One line for each notification, in order of arrival; the tests compare the whole list, so an
    // extra, lost or swapped notification fails them.
    std::vector<std::string> seen;
    // The page a 36 is expected for. A test that looks for "36:P" has to set it before the change,
    // or the line reads "36:?".
    PDPage page = nullptr;
};
// Logs code, page range and error: "10:8:0-0:0" is code 8 for page 0 with no error. The document
// is left out.
void DidChange(PDDoc, std::uintptr_t code, std::intptr_t first, std::intptr_t last, std::uintptr_t error, void* data)
{
    static_cast<Changes*>(data)->seen.push_back("10:" + std::to_string(code) + ":" + std::to_string(first) + "-" +
                                                std::to_string(last) + ":" + std::to_string(error));
}
void Rewritten(std::uintptr_t page, std::uintptr_t flag, void* data)
{
    auto* c = static_cast<Changes*>(data);
    c->seen.push_back(std::string("36:") + (page == reinterpret_cast<std::uintptr_t>(c->page) ? "P" : "?") + ":" +
                      std::to_string(flag));
}
// The position is logged as the caller gave it, not as the index it leads to, so -1 and -2 appear
// in the text.
void WillAddAnnot(std::uintptr_t, std::intptr_t at, CosObj annot, void* data)
{
    static_cast<Changes*>(data)->seen.push_back("21:" + std::to_string(at) + ":" +
                                                std::to_string(VqCosObjGetID(annot)));
}
void AddedAnnot(std::uintptr_t, CosObj annot, std::uintptr_t error, void* data)
{
    static_cast<Changes*>(data)->seen.push_back("22:" + std::to_string(VqCosObjGetID(annot)) + ":" +
                                                std::to_string(error));
}
// Comes before the removal is tried, so a position that turns out not to exist is logged here too;
// the 24 that follows then carries the error.
void WillRemoveAnnot(std::uintptr_t, std::intptr_t at, void* data)
{
    static_cast<Changes*>(data)->seen.push_back("23:" + std::to_string(at));
}
void RemovedAnnot(std::uintptr_t, std::intptr_t at, std::uintptr_t error, void* data)
{
    static_cast<Changes*>(data)->seen.push_back("24:" + std::to_string(at) + ":" + std::to_string(error));
}

// Listens from its construction to the end of its scope. The tests put it in a block of its own so
// that setup and later checks stay out of the list. The Changes it is given must outlive it,
// because the handlers write through that pointer.
class Watch {
public:
    explicit Watch(Changes* changes) : changes_(changes)
    {
        registry_ = CVqCoreApp::Instance().GetNotifications();
        for (const Entry& e : kEntries)
            EXPECT_TRUE(registry_->Register(e.type, this, e.proc, changes_));
    }
    ~Watch()
    {
        // Unregister is given the same four values as Register, which identify the registration; a
        // handler left behind would write to a Changes that has gone.
        for (const Entry& e : kEntries)
            registry_->Unregister(e.type, this, e.proc, changes_);
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    struct Entry {
        int type;
        VqAVNotificationProc proc;
    };
    // Pairs a notification type with its handler. The cast hides the real parameter lists from the
    // compiler, so a handler must take just what its type sends, followed by the user data.
    static inline const Entry kEntries[] = {
        {10, reinterpret_cast<VqAVNotificationProc>(&DidChange)},
        {36, reinterpret_cast<VqAVNotificationProc>(&Rewritten)},
        {21, reinterpret_cast<VqAVNotificationProc>(&WillAddAnnot)},
        {22, reinterpret_cast<VqAVNotificationProc>(&AddedAnnot)},
        {23, reinterpret_cast<VqAVNotificationProc>(&WillRemoveAnnot)},
        {24, reinterpret_cast<VqAVNotificationProc>(&RemovedAnnot)},
    };
    Changes* changes_;
    CVqNotificationManagement* registry_;
};

// The constructor does the saving, and the other methods run outside tools on the file at that
// path. Making a second one for the same path saves again.
class Saved {
public:
    Saved(PDDoc doc, const std::string& path) : path_(path)
    {
        VqASPathName name =
            VqASFileSysCreatePathName(nullptr, VqAtom(VqPredefinedAtom::Cstring), path.c_str(), nullptr);
        VqPDDocSaveWithFlags(doc, kPDSaveFull, name, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, name);
    }
    // The path is put between single quotes for the shell, so it must not contain one itself.
    bool Checks() const { return Succeeds("qpdf --check '" + path_ + "'"); }
    std::string Text(int page) const
    {
        std::string out;
        // Pages count from 0 here and from 1 in pdftotext, so page 1 becomes "-f 2 -l 2", which
        // extracts that page alone. The final "-" sends the text to standard output.
        const std::string n = std::to_string(page + 1);
        out = Output("pdftotext -f " + n + " -l " + n + " '" + path_ + "' -");
        return out;
    }

private:
    std::string path_;
};

// The fault this mends: a page that inherits its Resources used to get an
// empty dictionary of its own and lose its font.
TEST_F(PageContents, APageThatInheritsItsResourcesKeepsThemWhenItGetsAFont)
{
    // The second page inherits the same Resources and is left alone, so it shows whether a change
    // to the first leaks into the shared dictionary.
    PDDoc doc = Open(InheritedFontFile({"Old text", "Other page"}));
    const CosDoc cosDoc = doc->GetCosDoc();
    PDPage page = VqPDDocAcquirePage(doc, 0);
    const CosObj rootResources = VqPDPageGetResources(page);
    EXPECT_EQ(VqCosObjGetType(rootResources), CosDict);
    // The page dictionary has no Resources key although a dictionary was just returned for it, so
    // that dictionary came from the root.
    EXPECT_EQ(VqCosDictKnown(VqPDPageGetCosObj(page), NameAtom("Resources")), 0);

    Changes changes;
    {
        Watch watch(&changes);
        VqPDPageAddResource(page, "Font", "F2", FontDict(cosDoc, "Times-Roman"));
        const CosObj added = NewStream(cosDoc, "BT /F2 24 Tf 72 600 Td (New text) Tj ET");
        // The old stream goes first and the new one second, so the page draws both. Setting the
        // new stream alone would drop the old text.
        const CosObj both = VqCosNewArray(cosDoc, 0, 2);
        VqCosArrayInsert(both, 0, VqPDPageGetContents(page));
        VqCosArrayInsert(both, 1, added);
        VqPDPageSetContents(page, both);
    }
    // One announcement from each call, both for page 0: code 6 for the added resource and code 8
    // for the new Contents.
    EXPECT_EQ(changes.seen, (std::vector<std::string>{"10:6:0-0:0", "10:8:0-0:0"}));

    // The page has F1 and F2; the root and the other page only F1.
    const CosObj own = VqPDPageGetResources(page);
    const CosObj fonts = VqCosDictGet(own, NameAtom("Font"));
    EXPECT_EQ(VqCosDictKnown(fonts, NameAtom("F1")), 1);
    EXPECT_EQ(VqCosDictKnown(fonts, NameAtom("F2")), 1);
    // The page had to take a copy before F2 went in; writing into the inherited dictionary would
    // have given F2 to the other page as well.
    EXPECT_EQ(VqCosDictKnown(VqCosDictGet(rootResources, NameAtom("Font")), NameAtom("F2")), 0);

    // Resources of another document are copied in; removing one leaves the
    // category in place; removing from a page without Resources of its own
    // changes nothing.
    const CosDoc other = VqCosDocCreate(0);
    const CosObj foreign = FontDict(other, "Courier");
    VqPDPageAddResource(page, "Font", "F3", foreign);
    // The variable fonts was read before F3 was added, so finding F3 through it shows that a page
    // with Resources of its own is changed in place and not copied again.
    const CosObj f3 = VqCosDictGet(fonts, NameAtom("F3"));
    // A font referred to across documents could not be saved, so the entry has to belong to the
    // page's document and keep its values, here BaseFont Courier.
    EXPECT_EQ(VqCosObjGetDoc(f3), cosDoc);
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(f3, NameAtom("BaseFont"))), NameAtom("Courier"));
    VqCosDocClose(other);
    VqPDPageRemoveResource(page, "Font", "F3");
    EXPECT_EQ(VqCosDictKnown(fonts, NameAtom("F3")), 0);
    PDPage second = VqPDDocAcquirePage(doc, 1);
    // Page 1 still inherits. Removing F1 through it must not reach the root's dictionary, from
    // which both pages got the font.
    VqPDPageRemoveResource(second, "Font", "F1");
    EXPECT_EQ(VqCosDictKnown(VqCosDictGet(rootResources, NameAtom("Font")), NameAtom("F1")), 1);
    EXPECT_EQ(RaisedCode([&] { VqPDPageAddResource(page, "Font", nullptr, foreign); }), kBadParameter);
    EXPECT_EQ(RaisedCode([&] { VqPDPageAddResource(page, "Font", "F4", CosObj{}); }), kBadParameter);
    VqPDPageRelease(second);
    VqPDPageRelease(page);

    if (!HaveTools())
        GTEST_SKIP() << "qpdf or pdftotext missing";
    const Saved saved(doc, dir_.str() + "/fonts.pdf");
    EXPECT_TRUE(saved.Checks());
    // Old text is drawn with F1 and New text with F2, so finding both needs the two streams as
    // well as the two fonts in the saved page.
    const std::string text = saved.Text(0);
    EXPECT_NE(text.find("Old text"), std::string::npos) << text;
    EXPECT_NE(text.find("New text"), std::string::npos) << text;
    EXPECT_NE(saved.Text(1).find("Other page"), std::string::npos);
}

TEST_F(PageContents, ContentsAreSetAndRemovedWithTheirNotifications)
{
    PDDoc doc = Open(InheritedFontFile({"One"}));
    PDPage page = VqPDDocAcquirePage(doc, 0);
    // Removing Contents takes the key off the page, not the stream out of the document, so this
    // object can be put back later.
    const CosObj old = VqPDPageGetContents(page);
    EXPECT_EQ(VqCosObjGetType(old), CosStream);
    Changes changes;
    {
        Watch watch(&changes);
        VqPDPageRemoveContents(page);
        VqPDPageRemoveContents(page);  // nothing there: still announced
        VqPDPageSetContents(page, old);
    }
    // Code 9 stands for a removal and 8 for a set. The second removal logs the same line as the
    // first, with error 0.
    EXPECT_EQ(changes.seen, (std::vector<std::string>{"10:9:0-0:0", "10:9:0-0:0", "10:8:0-0:0"}));
    EXPECT_EQ(VqCosObjEqual(VqPDPageGetContents(page), old), 1);
    EXPECT_EQ(RaisedCode([&] { VqPDPageGetContents(nullptr); }), kBadParameter);
    VqPDPageRelease(page);
}

TEST_F(PageContents, AnnotationsGoInAtTheirPositionsAndOutWithNotifications)
{
    PDDoc doc = Open(InheritedFontFile({"One", "Two"}));
    PDPage page = VqPDDocAcquirePage(doc, 0);
    const CosObj dict = VqPDPageGetCosObj(page);
    EXPECT_EQ(VqPDPageGetNumAnnots(page), 0);
    // A page without Annots counts 0 annotations, and asking for index 0 raises. The exact code is
    // not fixed here, just that there is one.
    EXPECT_NE(RaisedCode([&] { VqPDPageGetAnnot(page, 0); }), 0);

    // The fields run left, top, right, bottom, so this is x 10 to 40 and y 20 to 50.
    ASFixedRect rect{10 * ASFixedOne, 50 * ASFixedOne, 40 * ASFixedOne, 20 * ASFixedOne};
    Changes changes;
    changes.page = page;
    std::vector<CosObj> annots;
    {
        Watch watch(&changes);
        annots.push_back(VqPDPageAddNewAnnot(page, -1, NameAtom("Text"), &rect));  // the first: a new array
        // The first annotation makes the Annots array, and it has to be an indirect object, not
        // one written inside the page dictionary.
        EXPECT_EQ(VqCosObjIsIndirect(VqCosDictGet(dict, NameAtom("Annots"))), 1);
        // Creating makes the dictionary without putting it on the page, so these three calls leave
        // no 21 or 22 in the list.
        annots.push_back(VqPDPageCreateAnnot(page, NameAtom("Square"), &rect));
        annots.push_back(VqPDPageCreateAnnot(page, NameAtom("Circle"), &rect));
        annots.push_back(VqPDPageCreateAnnot(page, NameAtom("Line"), &rect));
        // A position of -2 appends, -1 puts the annotation first, and n puts it behind the one now
        // at n. The bracketed lists give the annots indexes in page order after each step.
        VqPDPageAddAnnot(page, -2, annots[1]);  // [0 1]
        VqPDPageAddAnnot(page, 0, annots[2]);   // [0 2 1]
        VqPDPageAddAnnot(page, -1, annots[3]);  // [3 0 2 1]
        VqPDPageRemoveAnnot(page, 2);           // [3 0 1]
        // Three annotations are left, so 7 is out of range. The call raises, but both the 23 and
        // the 24 have been sent by then.
        EXPECT_NE(RaisedCode([&] { VqPDPageRemoveAnnot(page, 7); }), 0);
    }
    const auto id = [&](int i) { return std::to_string(VqCosObjGetID(annots[static_cast<std::size_t>(i)])); };
    // The failed removal is announced with the Cos layer's error.
    const std::vector<std::string> expected = {
        "21:-1:" + id(0), "22:" + id(0) + ":0", "21:-2:" + id(1), "22:" + id(1) + ":0", "21:0:" + id(2),
        "22:" + id(2) + ":0", "21:-1:" + id(3), "22:" + id(3) + ":0", "23:2",  "24:2:0", "23:7"};
    // Four additions and one removal give ten lines, and the failed removal two more: eleven
    // expected exactly, plus the last one checked on its own.
    ASSERT_EQ(changes.seen.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(changes.seen.begin(), changes.seen.end() - 1), expected);
    // The last line is compared by its start, because its error number belongs to the Cos layer;
    // the next check makes sure it is not 0.
    EXPECT_EQ(changes.seen.back().rfind("24:7:", 0), 0u);
    EXPECT_NE(changes.seen.back(), "24:7:0");

    EXPECT_EQ(VqPDPageGetNumAnnots(page), 3);
    // The order is now [3 0 1], so annots[3] is at 0 and annots[1] at 2.
    EXPECT_EQ(VqPDPageGetAnnotIndex(page, annots[3]), 0);
    EXPECT_EQ(VqPDPageGetAnnotIndex(page, annots[1]), 2);
    EXPECT_EQ(VqPDPageGetAnnotIndex(page, annots[2]), -1);  // removed, still in the document
    EXPECT_EQ(VqCosObjGetType(annots[2]), CosDict);
    // The same annotation may be listed twice: the order becomes [3 0 1 3], and the index lookup
    // gives the first match.
    VqPDPageAddAnnot(page, -2, annots[3]);
    EXPECT_EQ(VqPDPageGetAnnotIndex(page, annots[3]), 0);  // the first of two
    EXPECT_EQ(VqCosObjEqual(VqPDPageGetAnnot(page, 3), annots[3]), 1);

    // The dictionary: Rect as given (not normalised), P the page.
    const CosObj a = annots[0];
    EXPECT_EQ(VqCosNameValue(VqCosDictGet(a, NameAtom("Subtype"))), NameAtom("Text"));
    // A Rect array runs left, bottom, right, top, unlike ASFixedRect. Entry 1 is therefore the
    // bottom, 20, and entry 3 the top, 50.
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(VqCosDictGet(a, NameAtom("Rect")), 1)), rect.bottom);
    EXPECT_EQ(VqCosFixedValue(VqCosArrayGet(VqCosDictGet(a, NameAtom("Rect")), 3)), rect.top);
    EXPECT_EQ(VqCosObjEqual(VqCosDictGet(a, NameAtom("P")), dict), 1);

    // Refused before anyone hears of it.
    changes.seen.clear();
    {
        Watch watch(&changes);
        // Below -2 a position has no meaning and is refused.
        EXPECT_EQ(RaisedCode([&] { VqPDPageAddAnnot(page, -3, annots[2]); }), kBadParameter);
        const CosDoc other = VqCosDocCreate(0);
        const CosObj foreign = VqCosNewDict(other, 1, 1);
        // An annotation of another document is refused, where VqPDPageAddResource copies a foreign
        // resource in.
        EXPECT_EQ(RaisedCode([&] { VqPDPageAddAnnot(page, -2, foreign); }), kBadParameter);
        VqCosDocClose(other);
        EXPECT_EQ(RaisedCode([&] { VqPDPageCreateAnnot(page, NameAtom("Text"), nullptr); }), kBadParameter);
        EXPECT_EQ(RaisedCode([&] { VqPDPageCreateAnnot(nullptr, NameAtom("Text"), &rect); }), kBadParameter);
    }
    EXPECT_TRUE(changes.seen.empty());
    VqPDPageRelease(page);

    if (!HaveTools())
        GTEST_SKIP() << "qpdf or pdftotext missing";
    const Saved saved(doc, dir_.str() + "/annots.pdf");
    EXPECT_TRUE(saved.Checks());
}

// A writer standing in for the content layer's: it writes `text` on the page
// with a font in a new resources dictionary, or fails.
struct FakeWriter {
    // The settings are static because the page layer takes a plain function pointer, which leaves
    // no room for an object of its own.
    static inline std::string text = "Written";
    static inline bool fail = false;
    // Resources made in this other document fail the page change half way.
    static inline CosDoc elsewhere = nullptr;
    static inline int calls = 0;
    // Ignores the content it is given and fills bytes and resources from the settings, so a test
    // knows what the page should show whatever is cached.
    static bool Write(CVqPDEContent*, CosDoc doc, std::vector<char>* bytes, CosObj* resources)
    {
        ++calls;
        // Reports and returns false before touching either output, as a writer does that could not
        // finish.
        if (fail) {
            VQ_REPORT("The writer failed.", 0x40000001, 0);
            return false;
        }
        const std::string s = "BT /W1 10 Tf 5 100 Td (" + text + ") Tj ET";  // inside the smallest box
        bytes->assign(s.begin(), s.end());
        *resources = VqCosNewDict(elsewhere ? elsewhere : doc, 1, 1);
        // The writer succeeds here with an empty dictionary of the wrong document, so the failure
        // comes later, when the page takes the result.
        if (elsewhere)
            return true;
        const CosObj fonts = VqCosNewDict(doc, 0, 1);
        // The name W1 must match the one in the bytes above, or the text would be drawn with a
        // font the page does not have.
        VqCosDictPut(fonts, NameAtom("W1"), FontDict(doc, "Helvetica"));
        VqCosDictPut(*resources, NameAtom("Font"), fonts);
        return true;
    }
};

// The fake writer's settings and the installed writer are shared by the whole process, so the
// settings are cleared before a test and the default writer is put back after it.
class ContentBridge : public PageContents {
protected:
    void SetUp() override
    {
        FakeWriter::fail = false;
        FakeWriter::elsewhere = nullptr;
        FakeWriter::calls = 0;
    }
    void TearDown() override
    {
        CVqPDPage::SetContentWriter(CVqPDPage::DefaultContentWriter());
        // The writer goes back first, then the base class tears down, so whatever that does runs
        // with the default writer again.
        PageContents::TearDown();
    }
};

// Two acquires are matched by two releases. The cached pointer must survive the first and be gone
// after the second.
TEST_F(ContentBridge, HoldersShareOneContentAndTheLastReleaseDropsIt)
{
    PDDoc doc = Open(vqtest::PageTreeFile(2, 4));  // pages without Contents
    PDPage page = VqPDDocAcquirePage(doc, 0);
    EXPECT_EQ(VqPDPageReleasePDEContent(page, nullptr), 0);  // nothing cached
    PDEContent first = VqPDPageAcquirePDEContent(page, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(VqPDPageAcquirePDEContent(page, nullptr), first);
    // The count is of holders beyond the first: 1 means two holders, 0 means one. A test or caller
    // that reads it as the number of holders is off by one.
    EXPECT_EQ(first->GetRefCount(), 1);  // two holders
    EXPECT_EQ(VqPDPageReleasePDEContent(page, nullptr), 0);
    EXPECT_EQ(page->GetContent(), first);  // one holder left
    EXPECT_EQ(VqPDPageReleasePDEContent(page, nullptr), 0);
    EXPECT_EQ(page->GetContent(), nullptr);
    // With nothing cached, a release gives 0 again, as it did before the first acquire, so the
    // return value does not tell whether there was something to release.
    EXPECT_EQ(VqPDPageReleasePDEContent(page, nullptr), 0);
    EXPECT_EQ(RaisedCode([&] { VqPDPageAcquirePDEContent(nullptr, nullptr); }), kBadParameter);
    EXPECT_EQ(RaisedCode([&] { VqPDPageSetPDEContent(nullptr, nullptr); }), kBadParameter);
    VqPDPageRelease(page);
}

// Runs the write-back through its ways to fail, from no writer at all to a failure in the page
// change, then through two that succeed. After each failure the page must have its old Contents
// and still no Resources.
TEST_F(ContentBridge, WritingBackChangesThePageOnlyWhenEverythingIsReady)
{
    PDDoc doc = Open(InheritedFontFile({"Before"}));
    PDPage page = VqPDDocAcquirePage(doc, 0);
    const CosObj dict = VqPDPageGetCosObj(page);
    const CosObj oldContents = VqPDPageGetContents(page);
    // Acquiring parses the page's content; a page with Contents needs the
    // content parser, so the cache is filled here as a parse would fill it.
    auto* content = new CVqPDEContent;
    // From here the page has an empty content cached. Without one, the write-back would succeed
    // with nothing to do and the failures below could not happen.
    page->HoldContent(content);

    Changes changes;
    changes.page = page;
    // Declared after changes, so it is destroyed before it.
    Watch watch(&changes);
    // No writer: nothing changes, the failure is reported.
    CVqPDPage::SetContentWriter(nullptr);
    EXPECT_EQ(VqPDPageSetPDEContent(page, nullptr), 0);
    EXPECT_EQ(LastReport(), "SetPDEContent error, due the preview error.");
    // A writer that fails: nothing changes either, Contents and the page's
    // (absent) Resources included.
    CVqPDPage::SetContentWriter(&FakeWriter::Write);
    FakeWriter::fail = true;
    EXPECT_EQ(VqPDPageSetPDEContentWithFlags(page, 0), 0);
    EXPECT_TRUE(changes.seen.empty());
    EXPECT_EQ(VqCosObjEqual(VqPDPageGetContents(page), oldContents), 1);
    EXPECT_EQ(VqCosDictKnown(dict, NameAtom("Resources")), 0);

    FakeWriter::fail = false;
    // A failure while the page changes puts its old entries back.
    FakeWriter::elsewhere = VqCosDocCreate(0);
    EXPECT_EQ(VqPDPageSetPDEContentWithFlags(page, 0), 0);
    // Closed after the call and not sooner, because the resources handed to the page live in this
    // document.
    VqCosDocClose(FakeWriter::elsewhere);
    FakeWriter::elsewhere = nullptr;
    EXPECT_EQ(VqCosObjEqual(VqPDPageGetContents(page), oldContents), 1);
    EXPECT_EQ(VqCosDictKnown(dict, NameAtom("Resources")), 0);
    // The page change had begun, so it is heard of, unlike the writer's failure above; the missing
    // 36 is what tells a listener that no rewrite was completed.
    EXPECT_EQ(changes.seen, (std::vector<std::string>{"10:9:0-0:0", "10:8:0-0:0"}));  // no 36
    changes.seen.clear();

    EXPECT_EQ(VqPDPageSetPDEContentWithFlags(page, 0x160), 1);
    // The flag of the 36 follows the flags passed in: 0x160 is 0x100 + 0x40 + 0x20, without 0x10,
    // and gives 0; 0x10 gives 1.
    EXPECT_EQ(VqPDPageSetPDEContentWithFlags(page, 0x10), 1);
    EXPECT_EQ(changes.seen, (std::vector<std::string>{"10:9:0-0:0", "10:8:0-0:0", "36:P:0", "10:9:0-0:0",
                                                       "10:8:0-0:0", "36:P:1"}));
    EXPECT_EQ(page->GetContent(), content);  // the cache stays
    EXPECT_EQ(VqCosObjGetType(VqCosDictGet(VqCosDictGet(dict, NameAtom("Resources")), NameAtom("Font"))), CosDict);
    VqPDPageRelease(page);

    // With nothing cached, nothing is written or announced.
    changes.seen.clear();
    PDDoc plain = Open(vqtest::PageTreeFile(1, 4));
    PDPage other = VqPDDocAcquirePage(plain, 0);
    // Having nothing to write counts as success. The Watch is still registered here, so the empty
    // list does show that no announcement was made.
    EXPECT_EQ(VqPDPageSetPDEContent(other, nullptr), 1);
    EXPECT_TRUE(changes.seen.empty());
    VqPDPageRelease(other);

    if (!HaveTools())
        GTEST_SKIP() << "qpdf or pdftotext missing";
    const Saved saved(doc, dir_.str() + "/written.pdf");
    EXPECT_TRUE(saved.Checks());
    EXPECT_NE(saved.Text(0).find("Written"), std::string::npos);
}

// A path painted red under an extended graphics state made in the scratch
// document, and the bare rectangle it paints.
PDEPath RedBox(int x, int y, int w, int h)
{
    PDEPath path = VqPDEPathCreate();
    // The four values are the rectangle's left, bottom, width and height in points; the last two
    // arguments are unused for it.
    VqPDEPathAddSegment(path, 5, x * ASFixedOne, y * ASFixedOne, w * ASFixedOne, h * ASFixedOne, 0, 0);
    VqPDEPathSetPaintOp(path, 2);
    PDEGState gs;
    // The state is read first and then changed in two places, so the other fields keep the values
    // the new path came with.
    VqPDEElementGetGState(reinterpret_cast<PDEElement>(path), &gs, sizeof gs);
    PDEGState red = gs;
    red.fillColorSpec.space = VqPDEColorSpaceCreateFromName(NameAtom("DeviceRGB"));
    // Sets red to 1 and leaves the other components as they were, which the render check relies on
    // being 0.
    red.fillColorSpec.value.color[0] = ASFixedOne;
    const CosDoc scratch = CVqCoreApp::Instance().GetScratchCosDoc();
    const CosObj dict = VqCosNewDict(scratch, 1, 1);
    // An opacity of 1 changes nothing in the picture. The entry is there to give the state an
    // object of the scratch document, which writing back must copy into the page's document.
    VqCosDictPut(dict, NameAtom("CA"), VqCosNewFixed(scratch, 0, ASFixedOne));
    red.extGState = VqPDEExtGStateCreate(&dict);
    VqPDEElementSetGState(reinterpret_cast<PDEElement>(path), &red, sizeof red);
    // The colour space and the extended state were created here, so they are released here once
    // the path has its state. The path itself is for the caller to release.
    VqPDERelease(reinterpret_cast<PDEObject>(red.fillColorSpec.space));
    VqPDERelease(reinterpret_cast<PDEObject>(red.extGState));
    return path;
}

// The page's content acquired, a red box added, written back by the content
// layer's own writer and saved: the file checks and shows the box.
TEST_F(ContentBridge, APageEditedThroughItsContentIsWrittenBackAndRenders)
{
    PDDoc doc = Open(vqtest::PageTreeFile(2, 4));  // pages without Contents, 100 and 101 by 200
    PDPage page = VqPDDocAcquirePage(doc, 1);
    PDEContent content = VqPDPageAcquirePDEContent(page, nullptr);
    PDEPath box = RedBox(20, 20, 40, 60);
    VqPDEContentAddElem(content, CVqPDEElement::kLastIndex, reinterpret_cast<PDEElement>(box));
    // The content holds the element now, so the test gives up its own reference; the same goes for
    // the text and the font below.
    VqPDERelease(reinterpret_cast<PDEObject>(box));
    // A line of text in a standard font made in the scratch document.
    PDEFontAttributes attrs{};
    attrs.name = NameAtom("Helvetica");
    attrs.subtype = NameAtom("Type1");
    attrs.encoding = ASAtomNull;
    PDEFont font = VqPDEFontCreate(&attrs, sizeof attrs, 0, -1, nullptr, nullptr, NameAtom("WinAnsiEncoding"), nullptr, 0,
                                   0, 0);
    PDETextStateRecord state{};
    state.fontSize = 10 * ASFixedOne;
    state.hScale = 100 * ASFixedOne;
    // No scaling or turning, just a move to x 5, y 150. The box ends at y 80, so the text stands
    // clear of it.
    const ASFixedMatrix at = {ASFixedOne, 0, 0, ASFixedOne, 5 * ASFixedOne, 150 * ASFixedOne};
    PDEText text = VqPDETextCreate();
    // The 5 is the length of "Boxed" in bytes, without the closing null.
    VqPDETextAdd(text, kPDETextRun, 0, reinterpret_cast<const ASUns8*>("Boxed"), 5, font, nullptr, 0, &state,
                 sizeof state, &at, nullptr);
    VqPDEContentAddElem(content, CVqPDEElement::kLastIndex, reinterpret_cast<PDEElement>(text));
    VqPDERelease(reinterpret_cast<PDEObject>(text));
    VqPDERelease(reinterpret_cast<PDEObject>(font));
    // Has to come before the release: once the last holder lets go nothing is cached, and the call
    // would return 1 with the page unchanged.
    ASSERT_EQ(VqPDPageSetPDEContent(page, nullptr), 1);
    VqPDPageReleasePDEContent(page, nullptr);

    // Read from the page dictionary itself and not through VqPDPageGetResources, so an inherited
    // dictionary could not pass for the written one.
    const CosObj resources = VqCosDictGet(VqPDPageGetCosObj(page), NameAtom("Resources"));
    const CosObj gs0 = VqCosDictGet(VqCosDictGet(resources, NameAtom("ExtGState")), NameAtom("GS0"));
    EXPECT_EQ(VqCosObjGetDoc(gs0), doc->GetCosDoc());  // copied out of the scratch document
    VqPDPageRelease(page);

    if (!HaveTools() || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "qpdf, pdftotext or pdftoppm missing";
    const std::string path = dir_.str() + "/box.pdf";
    const Saved saved(doc, path);
    EXPECT_TRUE(saved.Checks());
    vqtest::RgbImage image;
    // The renderer counts pages from 1, so 2 is page 1 here. At 72 dots per inch a point is a
    // pixel, which makes the image 101 wide.
    ASSERT_TRUE(vqtest::RenderPage(path, 2, 72, dir_.str() + "/box", &image));
    ASSERT_EQ(image.width, 101);
    // Image rows run down and page y runs up, so y 50 on a page 200 high is row 150. The box
    // covers x 20 to 60 and y 20 to 80: x 40 is inside, x 80 outside.
    const unsigned char* inside = image.At(40, 200 - 50);
    const unsigned char* outside = image.At(80, 200 - 50);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    // White paper and the red box both have 255 in the first channel, so the second channel is the
    // one that tells them apart.
    EXPECT_EQ(outside[1], 255);
    EXPECT_NE(saved.Text(1).find("Boxed"), std::string::npos) << saved.Text(1);
}

// Every page of a large document acquired, edited, written back by the
// content layer's writer and released, then the document saved, in a child
// allowed few descriptors.
TEST_F(ContentBridge, TenThousandPagesWrittenBackStayWithinALowDescriptorLimit)
{
    // Its children end with _exit.
    const vqtest::ChildrenTempFolder children;
    if (!HaveTools() || !vqtest::HavePdftoppm())
        GTEST_SKIP() << "qpdf, pdftotext or pdftoppm missing";
    const int pages = 10000;
    const std::string path = dir_.str() + "/large.pdf";
    PDDoc doc = Open(vqtest::PageTreeFile(pages, 32));
    // Runs in the child process that EXPECT_EXIT starts, so neither the lowered limit nor the
    // changed document reaches the test process.
    const auto writeAll = [&] {
        // With 64 descriptors, even one left open per page would run out long before page 10000.
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_NOFILE, &limit);
        for (int i = 0; i < pages; ++i) {
            PDPage page = VqPDDocAcquirePage(doc, i);
            PDEContent content = VqPDPageAcquirePDEContent(page, nullptr);
            PDEPath box = RedBox(10 + i % 50, 20, 30, 40);
            VqPDEContentAddElem(content, CVqPDEElement::kLastIndex, reinterpret_cast<PDEElement>(box));
            VqPDERelease(reinterpret_cast<PDEObject>(box));
            // A failed write-back ends the child with 1, which the expected exit code 0 turns into
            // a test failure.
            if (!VqPDPageSetPDEContent(page, nullptr))
                _exit(1);
            // Both the content and the page are let go before the next page is acquired, so what
            // they hold cannot pile up over the loop.
            VqPDPageReleasePDEContent(page, nullptr);
            VqPDPageRelease(page);
        }
        // The edits exist in the child's memory alone, so the child has to save; the file is how
        // the parent gets to see them.
        const Saved saved(doc, path);
        _exit(0);
    };
    EXPECT_EXIT(writeAll(), testing::ExitedWithCode(0), "");
    // Calls qpdf directly: a Saved made here would write the parent's unedited document over the
    // child's file.
    EXPECT_TRUE(Succeeds("qpdf --check '" + path + "'"));
    // Page 9999 has its box from x 58 to 88.
    vqtest::RgbImage image;
    // Page 9999 counted from 1 is index 9998, and 9998 % 50 is 48, so its box starts at 10 + 48 =
    // 58 and is 30 wide.
    ASSERT_TRUE(vqtest::RenderPage(path, 9999, 72, dir_.str() + "/large", &image));
    // Both points are at y 40, within the box's 20 to 60; x 70 is inside it and x 50 is just to
    // its left.
    EXPECT_EQ(image.At(70, 200 - 40)[1], 0);
    EXPECT_EQ(image.At(50, 200 - 40)[1], 255);
}

}  // namespace
