// The optimizer's checks of links, bookmarks and named destinations, and
// its image pass: which go-to targets count as invalid, which names count
// as used, the size and the pixels an image is sampled to, the form that
// replaces it, forms that reach themselves, and what outside readers make
// of the copies.

#include "plugins/Shared/CActionMaker.h"
#include "plugins/Shared/CNamedDestList.h"
#include "plugins/Velto5_Optimizer/CImageXObjectList.h"
#include "tests/plugins/OptimizerFixture.h"
#include "tests/support/Bounded.h"

namespace plugintest {
namespace optimizer_test {

// The decoded data of a stream, as the core reads it.
std::string StreamData(CosObj stream)
{
    std::string data;
    const VqASStm stm = VqCosStreamOpenStm(stream, 2);
    char buffer[4096];
    // Each chunk is appended with its byte count, so zero bytes in image data are kept; a read of
    // nothing ends the loop.
    for (ASUns32 n; (n = VqASStmRead(buffer, 1, sizeof buffer, stm)) > 0;)
        data.append(buffer, n);
    VqASStmClose(stm);
    return data;
}

// The entries of page index's own XObject resources.
CosObj PageXObject(PDDoc doc, ASInt32 index, const char* name)
{
    // The page is held only for the lookup. Callers go on using the returned object after its
    // release, and close the document only when they have finished with it.
    const PDPage page = VqPDDocAcquirePage(doc, index);
    const CosObj found = Get(Get(Get(VqPDPageGetCosObj(page), "Resources"), "XObject"), name);
    VqPDPageRelease(page);
    return found;
}

// ---- Links, bookmarks and named destinations -----------------------------

// Three pages; the first holds one link per row, told apart by Contents;
// the Dests tree names "known" (page 2) and "unused" (page 3).
std::string LinkRowsPdf(const std::vector<std::string>& links)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 5 0 R >> >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>");
    b.Object(5, "<< /Names [(known) [11 0 R /Fit] (unused) [12 0 R /Fit]] >>");
    std::string annots;
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Links are numbered from 100 up, clear of the fixed objects 1 to 12; the link at index 3
        // becomes object 103.
        const int n = 100 + static_cast<int>(i);
        annots += std::to_string(n) + " 0 R ";
        // Rows start at 700 and step down by 20 with a height of 15, so the rectangles do not
        // overlap: the second spans 680 to 695.
        const int y = 700 - 20 * static_cast<int>(i);
        b.Object(n, "<< /Type /Annot /Subtype /Link /Rect [72 " + std::to_string(y) + " 300 " +
                        std::to_string(y + 15) + "] /Border [0 0 0] /Contents (" + std::to_string(i) + ") " +
                        links[i] + " >>");
    }
    // Written after the loop, once annots holds the references to all links.
    b.Object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
    b.Object(11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.Object(12, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// The Contents of the links on the first page.
std::set<std::string> LinkRows(const std::string& path)
{
    // Tests look rows up by index, so the order of the annotations left in the copy does not
    // matter.
    std::set<std::string> rows;
    const PDDoc doc = OpenDoc(path);
    if (!doc)
        return {"does not open"};
    const PDPage page = VqPDDocAcquirePage(doc, 0);
    const CosObj annots = Get(VqPDPageGetCosObj(page), "Annots");
    for (ASInt32 i = 0; VqCosObjGetType(annots) == CosArray && i < VqCosArrayLength(annots); ++i)
        rows.insert(StringOf(Get(VqCosArrayGet(annots, i), "Contents")));
    VqPDPageRelease(page);
    VqPDDocClose(doc);
    return rows;
}

// A row's position in the table is also the Contents of its link, which ties each expectation to
// the annotation found in the copy. The document has three pages, indexes 0 to 2, so a target of
// [3 /Fit] lies just past the end.
TEST_F(OptimizerTest, OnlyLinksThatLeadNowhereGoWhenInvalidOnesAreAsked)
{
    const struct {
        const char* name;
        // Raw dictionary entries, put as they are into the link annotation, so a row can hold an
        // action, a destination or neither.
        const char* link;
        bool kept;              // with links removed only when invalid
        bool keptWithoutScript;  // the same, and JavaScript removed
    } rows[] = {
        {"go-to the first page", "/A << /S /GoTo /D [10 0 R /Fit] >>", true, true},
        {"go-to the last page", "/A << /S /GoTo /D [12 0 R /XYZ 0 792 0] >>", true, true},
        {"go-to the page after the last", "/A << /S /GoTo /D [3 /Fit] >>", false, false},
        {"go-to page -1", "/A << /S /GoTo /D [-1 /Fit] >>", false, false},
        {"go-to a known name", "/A << /S /GoTo /D (known) >>", true, true},
        {"go-to a known name object", "/A << /S /GoTo /D /known >>", true, true},
        {"go-to an unknown name", "/A << /S /GoTo /D (nowhere) >>", false, false},
        {"web address", "/A << /S /URI /URI (https://example.com/) >>", true, true},
        {"JavaScript", "/A << /S /JavaScript /JS (app.alert\\(1\\)) >>", true, false},
        {"another file's page", "/A << /S /GoToR /F (other.pdf) /D [40 /Fit] >>", true, true},
        {"destination without action", "/Dest [11 0 R /Fit]", true, true},
        {"destination to an unknown name", "/Dest (nowhere)", false, false},
        {"no target at all", "", false, false},
    };
    std::vector<std::string> links;
    for (const auto& r : rows)
        links.push_back(r.link);
    const std::string source = (dir.path() / "links.pdf").string();
    std::ofstream(source, std::ios::binary) << LinkRowsPdf(links);
    // Both rounds start from the same source, so the second differs only in the JavaScript key.
    for (const bool script : {false, true}) {
        SCOPED_TRACE(script ? "JavaScript removed too" : "invalid links only");
        // A fresh section keeps keys of one round out of the next, whatever the order of the
        // rounds.
        VqASCabDestroy(section);
        section = VqASCabNew();
        // With both keys set, only links without a valid target go. The web address and the link
        // to another file must stay, though neither leads to a page of this document.
        Keys({kKeyRemoveLinks, kKeyRemoveInvalid});
        if (script)
            Keys({kKeyRemoveJavaScript});
        const std::string copy = (dir.path() / "links_opt.pdf").string();
        ASSERT_TRUE(OptimizeCopy(source, copy));
        const std::set<std::string> kept = LinkRows(copy);
        // A count of 1 means the link survived. Checking all rows catches links wrongly removed as
        // well as links wrongly kept.
        for (std::size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(kept.count(std::to_string(i)) == 1, script ? rows[i].keptWithoutScript : rows[i].kept)
                << rows[i].name;
    }
}

// Names used only by the open action, by a bookmark with children, by a
// link without an action, by a link to another file, or given as a name
// object all count as used; only the name nothing goes to leaves the tree,
// and the catalog's Dests dictionary of old files is left as it is.
TEST_F(OptimizerTest, OnlyTheNamedDestinationNothingUsesGoes)
{
    // Each name in the tree except "unused" has exactly one user of a different sort. If the
    // search for users overlooked one sort, the name belonging to it would be missing from the
    // result.
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 5 0 R >> /Dests 6 0 R /Outlines 20 0 R"
                " /OpenAction << /S /GoTo /D (open) >> >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>");
    b.Object(5, "<< /Names [(asname) [11 0 R /Fit] (destlink) [11 0 R /Fit] (open) [10 0 R /Fit]"
                " (parent) [11 0 R /Fit] (remote) [10 0 R /Fit] (unused) [11 0 R /Fit]] >>");
    // The older place for named destinations, a plain dictionary in the catalog. Nothing in the
    // document goes to "old", yet it is expected to stay.
    b.Object(6, "<< /old [10 0 R /Fit] >>");
    b.Object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [30 0 R 31 0 R 32 0 R] >>");
    b.Object(11, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    b.Object(20, "<< /Type /Outlines /First 21 0 R /Last 21 0 R /Count 2 >>");
    // This bookmark has both a destination and a child, so its own name must be counted and not
    // just those of items without children.
    b.Object(21, "<< /Title (Parent) /Parent 20 0 R /Dest (parent) /First 22 0 R /Last 22 0 R /Count 1 >>");
    b.Object(22, "<< /Title (Child) /Parent 21 0 R /Dest [10 0 R /Fit] >>");
    b.Object(30, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest (destlink) >>");
    b.Object(31, "<< /Type /Annot /Subtype /Link /Rect [0 20 10 30] /A << /S /GoToR /F (self.pdf) /D (remote) >> >>");
    b.Object(32, "<< /Type /Annot /Subtype /Link /Rect [0 40 10 50] /A << /S /GoTo /D /asname >> >>");
    b.Section("/Root 1 0 R");
    const std::string source = (dir.path() / "names.pdf").string();
    std::ofstream(source, std::ios::binary) << b.Bytes();
    // Links and bookmarks are switched on together with the invalid key, so they are examined too;
    // as all their targets are valid, none of them may go.
    Keys({kKeyRemoveNamedDest, kKeyRemoveInvalid, kKeyRemoveLinks, kKeyRemoveBmk});
    const std::string copy = (dir.path() / "names_opt.pdf").string();
    ASSERT_TRUE(OptimizeCopy(source, copy));

    const PDDoc doc = OpenDoc(copy);
    ASSERT_NE(doc, nullptr);
    // The copy is read through the shared list class, which covers the name tree and the catalog's
    // dictionary together.
    CNamedDestList names(doc);
    ASSERT_TRUE(names.Load());
    std::vector<std::string> left;
    // The suffix marks entries from the catalog's dictionary, so the comparison shows where a name
    // was found. Being a vector, it fixes the order as well: the tree's names first, then "old".
    for (int i = 0; i < names.GetCount(); ++i)
        left.push_back(names.GetName(i) + (names.IsInTree(i) ? "" : " (catalog)"));
    EXPECT_EQ(left, (std::vector<std::string>{"asname", "destlink", "open", "parent", "remote", "old (catalog)"}));
    // Every go-to of the copy still reaches its page.
    const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
    // Page indexes count from zero: "open" names object 10, the first page, and "parent" names
    // object 11, the second.
    EXPECT_EQ(CActionMaker::DestPageIndex(doc, Get(Get(catalog, "OpenAction"), "D")), 0);
    EXPECT_EQ(CActionMaker::DestPageIndex(doc, Get(Get(Get(catalog, "Outlines"), "First"), "Dest")), 1);
    const PDPage page = VqPDDocAcquirePage(doc, 0);
    const CosObj annots = Get(VqPDPageGetCosObj(page), "Annots");
    // Must hold before the indexes below are used: entries 0 and 2 are objects 30 and 32 only
    // while all three links remain. Entry 1 is not resolved here, since its destination belongs to
    // another file.
    ASSERT_EQ(VqCosArrayLength(annots), 3);
    EXPECT_EQ(CActionMaker::DestPageIndex(doc, Get(VqCosArrayGet(annots, 0), "Dest")), 1);
    EXPECT_EQ(CActionMaker::DestPageIndex(doc, Get(Get(VqCosArrayGet(annots, 2), "A"), "D")), 1);
    VqPDPageRelease(page);
    VqPDDocClose(doc);
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + copy + "'"));
}

// Sets three outcomes apart: no action at all, an action whose target resolves, and one that leads
// to no page of this document.
TEST_F(OptimizerTest, TheActionMakerSaysWhereAnActionGoesAndByWhichName)
{
    const std::string source = (dir.path() / "maker.pdf").string();
    // No links are needed; the document serves for its three pages and the two names in its tree.
    std::ofstream(source, std::ios::binary) << LinkRowsPdf({});
    const PDDoc doc = OpenDoc(source);
    ASSERT_NE(doc, nullptr);
    const CosDoc cos = VqPDDocGetCosDoc(doc);
    {
        // Without an action the maker is not valid, yet it reports page index 0. The index alone
        // therefore cannot tell a missing action from a go-to to the first page; IsValid can.
        CActionMaker none;
        none.SetDocument(doc);
        EXPECT_FALSE(none.IsValid());
        EXPECT_EQ(none.GetDestPageIndex(), 0);
        EXPECT_EQ(none.GetDestName(), "");
        // A bare name, as a string or a name object, is its own name.
        for (const CosObj bare : {VqCosNewString(cos, 0, "known", 5), VqCosNewName(cos, 0, A("known"))}) {
            // SetAction takes the bare destination here instead of an action dictionary, and the
            // name must come out the same for both object types.
            none.SetAction(bare);
            EXPECT_EQ(none.GetDestName(), "known");
            EXPECT_EQ(CActionMaker::DestPageIndex(doc, bare), 1);
        }
    }
    CActionMaker maker;
    maker.SetDocument(doc);
    ASSERT_TRUE(maker.CreateNamedGoTo("known"));
    EXPECT_TRUE(maker.IsValid());
    EXPECT_EQ(maker.GetDestPageIndex(), 1);
    EXPECT_EQ(maker.GetDestName(), "known");
    // Creating the action succeeds although the tree lacks the name. Only the page index of -1
    // shows that it leads nowhere.
    ASSERT_TRUE(maker.CreateNamedGoTo("nowhere"));
    EXPECT_EQ(maker.GetDestPageIndex(), -1);
    // A web address is an action without a page, so it shares the index -1 with an unresolved
    // name.
    ASSERT_TRUE(maker.CreateURIAction("https://example.com/"));
    EXPECT_EQ(maker.GetDestPageIndex(), -1);
    EXPECT_EQ(maker.GetDestName(), "");
    VqPDDocClose(doc);
}

// ---- Images ---------------------------------------------------------------

TEST(OptimizerImageSizes, EachImageIsSampledToThePercentOfItsSize)
{
    // The factor is a fraction of each side. A factor of 0 is taken as 0.01, so 1000 by 600
    // becomes 10 by 6. A side of 50 at 0.01 would be half a pixel and is raised to 1, while 333 at
    // 0.5 is 166.5 and is cut to 166.
    const struct {
        const char* name;
        double width, height, factor;
        ASInt32 newWidth, newHeight;
    } cases[] = {
        {"half", 1000, 600, 0.5, 500, 300},
        {"a quarter", 2000, 1500, 0.25, 500, 375},
        {"none asked: one hundredth", 1000, 600, 0, 10, 6},
        {"below a pixel: one", 50, 50, 0.01, 1, 1},
        {"odd sizes truncate", 333, 201, 0.5, 166, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASInt32 w = 0;
        ASInt32 h = 0;
        optimizer::CImageXObjectList::SampledSize(c.width, c.height, c.factor, w, h);
        EXPECT_EQ(w, c.newWidth);
        EXPECT_EQ(h, c.newHeight);
    }
}

// An RGB image of w x h pixels whose pixel (x, y) is (x * 60, y * 60, 200),
// uncompressed.
std::string GridPixels(int w, int h)
{
    // Neighbouring pixels differ by 60, so a sample taken one column off shows at once. Values
    // wrap at 256, as column 5 gives 300 - 256 = 44, but repeat only after 64 columns, so the 40
    // used by the sampling test are all distinct.
    std::string data;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            data += std::string{static_cast<char>(x * 60 % 256), static_cast<char>(y * 60 % 256),
                                static_cast<char>(200)};
    return data;
}

// A smooth RGB picture of w x h pixels.
std::string GradientPixels(int w, int h)
{
    // Dividing by the width and height stretches the ramp over any size. At 200 wide the last
    // column is 199 * 255 / 200 = 253, so the top value 255 is not reached.
    std::string data;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            data += std::string{static_cast<char>(x * 255 / w), static_cast<char>(y * 255 / h),
                                static_cast<char>(128)};
    return data;
}

// Pages 1 and 2 share one resource dictionary naming Im1; page 3 draws Fm1,
// which draws Fm2, which draws Im1 and the CCITT image Im2.
std::string ImagesPdf(int width, int height)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [10 0 R 12 0 R 14 0 R] /Count 3 >>");
    // One resource object used by two pages, so replacing Im1 in it must serve both and must not
    // happen twice.
    b.Object(3, "<< /XObject << /Im1 20 0 R >> >>");
    b.Stream(20, "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                     std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
             GradientPixels(width, height));
    // Eight rows of white in Group 4: each row is one vertical-mode code.
    b.Stream(21, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1"
                 " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 8 /Rows 8 >>",
             std::string("\xFF\x00\x10\x01", 4));
    // Fm1 holds no image of its own. Im1 is reached from page 3 only through two levels of form
    // resources.
    b.Stream(22, "/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /XObject << /Fm2 23 0 R >> >>",
             "/Fm2 Do");
    // The resources name both images, while the content paints Im1.
    b.Stream(23, "/Type /XObject /Subtype /Form /BBox [0 0 200 200]"
                 " /Resources << /XObject << /Im1 20 0 R /Im2 21 0 R >> >>",
             "q 200 0 0 200 0 0 cm /Im1 Do Q");
    // An image fills the unit square, so this matrix spreads it over the whole page of 200 by 200
    // points.
    const std::string draw = "q 200 0 0 200 0 0 cm /Im1 Do Q";
    b.Object(10, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 3 0 R /Contents 11 0 R >>");
    b.Stream(11, "", draw);
    b.Object(12, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 3 0 R /Contents 13 0 R >>");
    b.Stream(13, "", draw);
    b.Object(14, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Fm1 22 0 R >> >>"
                 " /Contents 15 0 R >>");
    b.Stream(15, "", "/Fm1 Do");
    b.Section("/Root 1 0 R");
    return b.Bytes();
}

// Follows one image through three ways of reaching it: two pages that share their resources and a
// form nested in a form. All of them must end at the same replacement object.
TEST_F(OptimizerTest, AnImageIsReplacedEverywhereByOneFormPaintingItsSample)
{
    const std::string source = (dir.path() / "images.pdf").string();
    std::ofstream(source, std::ios::binary) << ImagesPdf(200, 120);
    // Fifty percent applies to each side, so 200 by 120 becomes 100 by 60, a quarter of the
    // pixels.
    VqASCabPutInt(section, optimizer::kKeyCompressionPercent, 50);
    // The sample of half the pixels falls below 72 pixels per inch on the
    // page, which the settings allow here by name.
    VqASCabPutInt(section, optimizer::kKeyMinimumResolution, 0);
    const std::string copy = (dir.path() / "images_opt.pdf").string();
    ASSERT_TRUE(OptimizeCopy(source, copy));

    const PDDoc doc = OpenDoc(copy);
    ASSERT_NE(doc, nullptr);
    const CosObj first = PageXObject(doc, 0, "Im1");
    const CosObj second = PageXObject(doc, 1, "Im1");
    ASSERT_EQ(VqCosObjGetType(first), CosStream);
    // Equal object IDs prove that both pages reach one object and not two equal copies.
    EXPECT_EQ(VqCosObjGetID(first), VqCosObjGetID(second)) << "one form for both pages";
    const CosObj form = VqCosStreamDict(first);
    EXPECT_EQ(std::string(VqASAtomGetString(VqCosNameValue(Get(form, "Subtype")))), "Form");
    // The form adds no matrix in its content, so the scale the page sets before drawing Im1 places
    // the sample just as it placed the image.
    EXPECT_EQ(StreamData(first), "/VqIm0 Do");
    EXPECT_EQ(VqCosObjGetType(Get(form, "FormType")), CosInteger);
    const CosObj sampled = Get(Get(Get(form, "Resources"), "XObject"), "VqIm0");
    ASSERT_EQ(VqCosObjGetType(sampled), CosStream);
    EXPECT_EQ(VqCosIntegerValue(Get(VqCosStreamDict(sampled), "Width")), 100);
    EXPECT_EQ(VqCosIntegerValue(Get(VqCosStreamDict(sampled), "Height")), 60);
    // Counts decoded bytes, three for each RGB pixel: 100 * 60 * 3 = 18000. This holds whichever
    // filter the sample is stored with.
    EXPECT_EQ(StreamData(sampled).size(), 100u * 60u * 3u);

    // Inside the form inside the form: the same replacement; the CCITT
    // image, which cannot be sampled, as it was.
    const CosObj fm1 = PageXObject(doc, 2, "Fm1");
    const CosObj fm2 = Get(Get(Get(VqCosStreamDict(fm1), "Resources"), "XObject"), "Fm2");
    const CosObj innerImages = Get(Get(VqCosStreamDict(fm2), "Resources"), "XObject");
    EXPECT_EQ(VqCosObjGetID(Get(innerImages, "Im1")), VqCosObjGetID(first));
    const CosObj ccitt = Get(innerImages, "Im2");
    EXPECT_EQ(std::string(VqASAtomGetString(VqCosNameValue(Get(VqCosStreamDict(ccitt), "Subtype")))), "Image");
    EXPECT_EQ(VqCosIntegerValue(Get(VqCosStreamDict(ccitt), "Width")), 8);
    VqPDDocClose(doc);

    // Outside readers: a sound file, smaller, drawing what the input draws
    // at a resolution where the sample is not enlarged.
    EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + copy + "'"));
    EXPECT_LT(fs::file_size(copy), fs::file_size(source));
    // At 36 pixels per inch a page of 200 points is 100 pixels wide, the same as the sample.
    for (int p = 1; p <= 3; ++p) {
        vqtest::RgbImage was;
        vqtest::RgbImage now;
        ASSERT_TRUE(vqtest::RenderPage(source, p, 36, (dir.path() / "src").string(), &was));
        ASSERT_TRUE(vqtest::RenderPage(copy, p, 36, (dir.path() / "copy").string(), &now));
        // Up to one pixel in fifty may differ, which leaves room for small differences from
        // sampling: 200 of the 10000 pixels of a page 100 pixels square.
        EXPECT_LE(vqtest::DifferingPixels(now, was), was.width * was.height / 50) << "page " << p;
    }
}

// At the full percentage there must be no form in place of the image, and the decoded bytes must
// match, not just the size.
TEST_F(OptimizerTest, AtOneHundredPercentImagesAndResourcesStayAsTheyWere)
{
    const std::string source = (dir.path() / "whole.pdf").string();
    std::ofstream(source, std::ios::binary) << ImagesPdf(40, 30);
    VqASCabPutInt(section, optimizer::kKeyCompressionPercent, 100);
    const std::string copy = (dir.path() / "whole_opt.pdf").string();
    ASSERT_TRUE(OptimizeCopy(source, copy));
    // The source was copied before the run, so it still holds the input and can be compared side
    // by side with the result.
    const PDDoc before = OpenDoc(source);
    const PDDoc after = OpenDoc(copy);
    ASSERT_TRUE(before && after);
    const CosObj was = PageXObject(before, 0, "Im1");
    const CosObj now = PageXObject(after, 0, "Im1");
    EXPECT_EQ(std::string(VqASAtomGetString(VqCosNameValue(Get(VqCosStreamDict(now), "Subtype")))), "Image");
    EXPECT_EQ(StreamData(now), StreamData(was));
    EXPECT_EQ(VqCosIntegerValue(Get(VqCosStreamDict(now), "Width")), 40);
    VqPDDocClose(before);
    VqPDDocClose(after);
}

// Compares pixel by pixel, so a sample made by averaging neighbours, or shifted by one, would fail
// even though its size is right.
TEST_F(OptimizerTest, ThePixelsOfASampleAreThoseAtTheScaledPositions)
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Im1 5 0 R >> >>"
                " /Contents 4 0 R >>");
    // 40 pixels over 10 points: 288 pixels per inch, 144 once sampled.
    b.Stream(4, "", "q 10 0 0 10 0 0 cm /Im1 Do Q");
    b.Stream(5, "/Type /XObject /Subtype /Image /Width 40 /Height 40 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             GridPixels(40, 40));
    b.Section("/Root 1 0 R");
    const std::string source = (dir.path() / "grid.pdf").string();
    std::ofstream(source, std::ios::binary) << b.Bytes();
    // The resulting 144 pixels per inch stay above 72, so the percentage alone decides the size:
    // 20 by 20.
    VqASCabPutInt(section, optimizer::kKeyCompressionPercent, 50);
    const std::string copy = (dir.path() / "grid_opt.pdf").string();
    ASSERT_TRUE(OptimizeCopy(source, copy));

    const std::string prefix = (dir.path() / "sample").string();
    // An outside program extracts the image, so the pixels are checked without relying on the
    // core's own decoding.
    ASSERT_TRUE(vqtest::CommandSucceeds("pdfimages '" + copy + "' '" + prefix + "'"));
    const std::string ppm = ReadBytes(prefix + "-000.ppm");
    const std::string header = "P6\n20 20\n255\n";
    // Stops the test when the size or format is wrong; the comparison below cuts off exactly this
    // many bytes.
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    // Target column j takes source column 2j, row i source row 2i.
    std::string expected;
    // Steps of two pick the source positions. Target column 5 takes source column 10, whose red
    // value is 600 % 256 = 88.
    for (int y = 0; y < 40; y += 2)
        for (int x = 0; x < 40; x += 2)
            expected += std::string{static_cast<char>(x * 60 % 256), static_cast<char>(y * 60 % 256),
                                    static_cast<char>(200)};
    EXPECT_EQ(ppm.substr(header.size()), expected);
}


// Noise: pixels that no codec shrinks much.
std::string NoisePixels(int w, int h, int components)
{
    std::string data;
    // A fixed start gives the same noise on each run, so file sizes do not vary between runs. It
    // must not be zero, as shifts and exclusive ors would then yield only zeros.
    unsigned x = 2463534242u;
    for (int i = 0; i < w * h * components; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Only the low byte of each step is kept, one for each colour component.
        data += static_cast<char>(x);
    }
    return data;
}

// One case of the resolution test: the image to build, how the page draws it, and what the copy
// must then show.
struct ImageRow {
    const char* name;
    // The image: Width, Height, the other entries and its data.
    int width, height;
    // Appended to the image dictionary as written, so a row can add a filter or a soft mask beside
    // its colour space.
    std::string entries;
    std::string data;
    // The placement drawn ("" draws nothing), and the settings.
    std::string draw;
    int minimumPpi;  // -1: the settings name none
    // The width on the page of the copy, and whether a form replaced it.
    int expectedWidth;
    bool sampled;
    // Zero means that the row makes no claim about a mask, and the check is skipped.
    int expectedMaskWidth = 0;
    // Used both to write the page's resources and to find the image again in the copy; draw has to
    // use the same name.
    std::string resource = "Im";  // the image's name in the page's resources
};

// The width of what the page draws under /Im (the sample inside its form
// when one replaced the image), and of its soft mask.
void DrawnImage(const std::string& path, bool* sampled, int* width, int* maskWidth, const std::string& name = "Im")
{
    // Returns nothing because the fatal assertions inside need a void function. When one fails,
    // only this function ends and the caller's results may keep their starting values, so callers
    // initialise them first.
    const PDDoc doc = OpenDoc(path);
    ASSERT_NE(doc, nullptr);
    CosObj image = PageXObject(doc, 0, name.c_str());
    ASSERT_EQ(VqCosObjGetType(image), CosStream);
    CosObj dict = VqCosStreamDict(image);
    *sampled = std::string(VqASAtomGetString(VqCosNameValue(Get(dict, "Subtype")))) == "Form";
    // Width and mask belong to the image, not to the form around it, so the sample is fetched from
    // the form's own resources first.
    if (*sampled) {
        image = Get(Get(Get(dict, "Resources"), "XObject"), "VqIm0");
        dict = VqCosStreamDict(image);
    }
    *width = VqCosIntegerValue(Get(dict, "Width"));
    // Zero stands for an image without a soft mask.
    const CosObj mask = Get(dict, "SMask");
    *maskWidth = VqCosObjGetType(mask) == CosStream ? VqCosIntegerValue(Get(VqCosStreamDict(mask), "Width")) : 0;
    VqPDDocClose(doc);
}

// Resolution is pixels over the size drawn, with 72 points to the inch. 300 pixels on 72 points
// are halved to 150, but 100 pixels stop at 72 because 50 would fall below the default minimum. An
// image already at 72 is kept unless the settings name a lower figure.
TEST_F(OptimizerTest, ImagesKeepTheirResolutionOnThePageAndAreReplacedOnlyBySmallerSamples)
{
    const std::string rgb = "/ColorSpace /DeviceRGB /BitsPerComponent 8";
    const std::string lowJpeg = (dir.path() / "low.jpg").string();
    // Such a low quality leaves very few bytes for 400 by 400 pixels, so a sample of half the size
    // can still take more room than the original and must be rejected.
    ASSERT_TRUE(vqtest::CommandSucceeds("convert -size 400x400 plasma:fractal -seed 7 -quality 5 '" + lowJpeg + "'"));
    // The name has 140 characters. Its row expects the same sample as the first one, so the name's
    // length must not keep the placement from being found.
    const std::string longName = "Im" + std::string(138, 'g');
    // In the row with two placements, 200 pixels cover 20 points and then 150. The larger sets the
    // limit: 150 points at 72 pixels per inch need 150 pixels, not 100. That placement is also
    // rotated, with zeros on the matrix diagonal, so its size has to come from the other two
    // entries.
    const std::vector<ImageRow> rows = {
        {"300 ppi: half the pixels", 300, 300, rgb, GradientPixels(300, 300), "q 72 0 0 72 0 0 cm /Im Do Q", -1, 150,
         true},
        {"100 ppi: no fewer than 72 ppi", 100, 100, rgb, GradientPixels(100, 100), "q 72 0 0 72 0 0 cm /Im Do Q", -1,
         72, true},
        {"72 ppi: kept", 32, 32, rgb, NoisePixels(32, 32, 3), "q 32 0 0 32 0 0 cm /Im Do Q", -1, 32, false},
        {"72 ppi with a lower figure named", 32, 32, rgb, NoisePixels(32, 32, 3), "q 32 0 0 32 0 0 cm /Im Do Q", 36,
         16, true},
        {"the largest of two placements counts", 200, 200, rgb, GradientPixels(200, 200),
         "q 20 0 0 20 0 0 cm /Im Do Q q 0 -150 150 0 0 400 cm /Im Do Q", -1, 150, true},
        {"drawn by no content: kept", 300, 300, rgb, GradientPixels(300, 300), "", -1, 300, false},
        {"a sample larger than the original: kept", 400, 400, rgb + " /Filter /DCTDecode", ReadBytes(lowJpeg),
         "q 96 0 0 96 0 0 cm /Im Do Q", -1, 400, false},
        {"its soft mask sampled with it", 300, 300, rgb + " /SMask 6 0 R", GradientPixels(300, 300),
         "q 72 0 0 72 0 0 cm /Im Do Q", -1, 150, true, 150},
        {"named beyond what an atom holds: placed all the same", 300, 300, rgb, GradientPixels(300, 300),
         "q 72 0 0 72 0 0 cm /" + longName + " Do Q", -1, 150, true, 0, longName},
    };
    // Set once for all rows, since only the minimum resolution changes between them.
    VqASCabPutInt(section, optimizer::kKeyCompressionPercent, 50);
    for (const ImageRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The section lives on through the loop, so a row without a figure has to remove the one
        // set by the row before it; otherwise the 36 would carry over.
        if (row.minimumPpi >= 0)
            VqASCabPutInt(section, optimizer::kKeyMinimumResolution, row.minimumPpi);
        else
            VqASCabRemove(section, optimizer::kKeyMinimumResolution);
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /" + row.resource +
                        " 5 0 R >> >> /Contents 4 0 R >>");
        b.Stream(4, "", row.draw);
        b.Stream(5,
                 "/Type /XObject /Subtype /Image /Width " + std::to_string(row.width) + " /Height " +
                     std::to_string(row.height) + " " + row.entries,
                 row.data);
        // Written for each row, though only the row whose entries name object 6 uses it as a soft
        // mask. It has the size of that row's image, so both are expected to shrink to 150.
        b.Stream(6, "/Type /XObject /Subtype /Image /Width 300 /Height 300 /ColorSpace /DeviceGray /BitsPerComponent 8",
                 NoisePixels(300, 300, 1));
        b.Section("/Root 1 0 R");
        const std::string source = (dir.path() / "image.pdf").string();
        std::ofstream(source, std::ios::binary) << b.Bytes();
        const std::string copy = (dir.path() / "image_opt.pdf").string();
        ASSERT_TRUE(OptimizeCopy(source, copy));
        bool sampled = false;
        int width = 0;
        int maskWidth = 0;
        DrawnImage(copy, &sampled, &width, &maskWidth, row.resource);
        EXPECT_EQ(sampled, row.sampled);
        EXPECT_EQ(width, row.expectedWidth);
        if (row.expectedMaskWidth) {
            EXPECT_EQ(maskWidth, row.expectedMaskWidth);
        }
        // Equality is allowed because rows whose image is kept may gain nothing, but no row may
        // make the file larger.
        EXPECT_LE(fs::file_size(copy), fs::file_size(source));
        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + copy + "'"));
    }
}

// Images that share one ICC profile: their samples share it too, and the
// copy holds one profile as the input did.
TEST_F(OptimizerTest, SamplesShareTheProfileTheirImagesShared)
{
    // Read from the installed Ghostscript files. When the profile is missing the test fails at the
    // next line, before it builds a document without one.
    const std::string profile = ReadBytes("/usr/share/color/icc/ghostscript/srgb.icc");
    ASSERT_FALSE(profile.empty());
    vqtest::PdfBuilder b;
    constexpr int kPages = 6;
    std::string kids;
    // Each page takes three object numbers: page, content, image. The pages are therefore 10, 13
    // and so on up to 25, clear of the profile at 5.
    for (int i = 0; i < kPages; ++i)
        kids += std::to_string(10 + 3 * i) + " 0 R ";
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    b.Stream(5, "/N 3", profile);
    for (int i = 0; i < kPages; ++i) {
        // For the third page, i = 2, this gives page 16, content 17 and image 18.
        const int n = 10 + 3 * i;
        b.Object(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im " +
                        std::to_string(n + 2) + " 0 R >> >> /Contents " + std::to_string(n + 1) + " 0 R >>");
        // 600 pixels over 144 points are 300 pixels per inch. Halved, they stay at 150, above the
        // minimum, so the images are sampled and the sharing is put to the test.
        b.Stream(n + 1, "", "q 144 0 0 144 0 0 cm /Im Do Q");
        b.Stream(n + 2, "/Type /XObject /Subtype /Image /Width 600 /Height 600 /BitsPerComponent 8"
                        " /ColorSpace [/ICCBased 5 0 R]",
                 GradientPixels(600, 600));
    }
    b.Section("/Root 1 0 R");
    const std::string source = (dir.path() / "icc.pdf").string();
    std::ofstream(source, std::ios::binary) << b.Bytes();
    VqASCabPutInt(section, optimizer::kKeyCompressionPercent, 50);
    const std::string copy = (dir.path() / "icc_opt.pdf").string();
    ASSERT_TRUE(OptimizeCopy(source, copy));
    // The dump has its streams expanded and no object streams, so dictionary entries can be
    // searched for as plain text.
    const std::string dump = vqtest::CommandOutput("qpdf --qdf --object-streams=disable '" + copy + "' - 2>/dev/null");
    std::size_t profiles = 0;
    // Moving on by one after each hit keeps find from returning the same place forever. Each
    // profile stream carries this entry, so a profile copied for each sample would raise the count
    // up to one per page.
    for (std::size_t at = 0; (at = dump.find("/N 3", at)) != std::string::npos; ++at)
        ++profiles;
    EXPECT_EQ(profiles, 1u);
    bool sampled = false;
    int width = 0;
    int maskWidth = 0;
    // Looks at the first page only, to prove that sampling took place; without it a copy with
    // untouched images would also hold a single profile.
    DrawnImage(copy, &sampled, &width, &maskWidth);
    EXPECT_TRUE(sampled);
    EXPECT_EQ(width, 300);
    EXPECT_LT(fs::file_size(copy), fs::file_size(source));
}

// A form that draws itself, and forms nested deeper than the walk goes:
// the pass ends, and the copy is sound.
TEST_F(OptimizerTest, FormsThatReachThemselvesOrNestTooDeepEndTheImageWalk)
{
    vqtest::PdfBuilder b;
    // Eight levels past the limit, so the chain is sure to reach beyond it even if the limit is
    // changed.
    const int depth = optimizer::kMaxFormDepth + 8;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Self 6 0 R"
                " /Deep 100 0 R >> >> /Contents 4 0 R >>");
    // The page draws both: the walk of placements follows what it draws.
    b.Stream(4, "", "/Deep Do /Self Do");
    b.Stream(5, "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             GridPixels(8, 8));
    // The form names itself in its resources and draws itself twice. A walk held back by depth
    // alone would double its work with each level, 1024 visits at the tenth, so the repeat has to
    // be noticed as well.
    b.Stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /Self 6 0 R"
                " /Im 5 0 R >> >>",
             "/Self Do /Self Do");
    // Builds a chain in which form 100 + k draws form 101 + k. Only the innermost one names and
    // paints the image, so it lies deeper than the walk goes.
    for (int k = 0; k < depth; ++k) {
        const std::string inner = k + 1 < depth ? "/F " + std::to_string(101 + k) + " 0 R" : "/Im 5 0 R";
        b.Stream(100 + k, "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << " + inner +
                              " >> >>",
                 k + 1 < depth ? "/F Do" : "q 100 0 0 100 0 0 cm /Im Do Q");
    }
    b.Section("/Root 1 0 R");
    const std::string source = (dir.path() / "forms.pdf").string();
    std::ofstream(source, std::ios::binary) << b.Bytes();
    VqASCabPutInt(section, optimizer::kKeyCompressionPercent, 50);
    const std::string copy = (dir.path() / "forms_opt.pdf").string();
    // The run goes through RunBounded because the danger here is a walk that does not end. The
    // lambda returns a text naming the step that failed instead of asserting inside, and the check
    // follows outside.
    const std::string said = vqtest::RunBounded([&]() -> std::string {
        if (!OptimizeCopy(source, copy))
            return "the run failed";
        // The copy is checked only after a successful run, so a failed run is not reported as a
        // broken file.
        return vqtest::CommandSucceeds("qpdf --check '" + copy + "'") ? "" : "qpdf --check fails";
    });
    EXPECT_EQ(said, "");
}

}  // namespace optimizer_test
}  // namespace plugintest
