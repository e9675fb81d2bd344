// The link appearance tab's logic and the link undo steps over the
// recording host, on links.pdf made by Ghostscript: what the tab shows of
// each link, what each change writes (its own entries only) and that Undo
// and Redo give each look back exactly; deleted links coming back at their
// places; files saved and read back by qpdf.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Links/LinkAppearanceTab.h"
#include "plugins/V5Links/LinkUndo.h"
#include "tests/plugins/LinksFixture.h"

namespace plugintest {
// Named, so that its using-directives stay out of the other tests of a
// unity build.
namespace linkappearancetest {

using namespace vq::hft;
using namespace v5links;

class LinkAppearance : public LinksTest {
protected:
    void SetUp() override
    {
        LinksTest::SetUp();
        doc.Make();
        // A fatal failure in SetUp keeps googletest from running the test body, so the tests can
        // fetch fixture links without checking for the document first.
        ASSERT_TRUE(doc.Made()) << "Ghostscript made no links.pdf";
    }

    // Googletest builds a new fixture object for each test, and SetUp makes the document again, so
    // changes to links in one test do not reach the next.
    LinksDoc doc;
};

// Joins the links' rectangles in page order, so comparing two results checks the number of links
// and their order as well as their positions.
std::string Rects(const LinksDoc& doc)
{
    std::string out;
    for (ASInt32 i = 0; i < doc.Count(); ++i)
        out += (i ? " " : "") + Entry(doc.Link(i), "Rect");
    return out;
}

TEST_F(LinkAppearance, TabShowsEachLinksLook)
{
    // Thickness 0, 1 and 2 stand for widths 1, 2 and 3, and -1 for a width the tab has no choice
    // for, such as 4 or 0. Line style 0 is solid, 1 dashed and 2 underlined; link type 1 is the
    // invisible rectangle. A colour part of 0.5 is 127.5 of 255 and shows as 127.
    struct Case {
        const char* name;
        int link;
        LinkAppearanceFields fields;
        bool underline;
        bool styleEnabled;
    } cases[] = {
        {"solid 1 blue invert", kUriLink, {0, 1, 0, 0, {0, 0, 255}}, false, true},
        {"Border dashes, width 2, outline", kGoToLink, {0, 2, 1, 1, {255, 0, 0}}, false, true},
        {"width 4: no thickness; 0.5 shows as 127", kGoToRLink, {0, 3, -1, 0, {0, 127, 0}}, false, true},
        {"width 0: invisible, style controls off", kNamedLink, {1, 0, -1, 0, {0, 0, 0}}, false, false},
        {"no H shows what a click does", kEmptyUriLink, {0, 1, 0, 0, {0, 0, 0}}, false, true},
        {"BS S /D", kStyledLink, {0, 2, 2, 1, {255, 0, 0}}, false, true},
        {"BS S /U", kUnderlinedLink, {0, 2, 1, 2, {0, 0, 255}}, true, true},
    };
    LinkAppearancePresenter tab;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A tab that showed another link first: nothing of it stays.
        tab.EditFields() = LinkAppearanceFields{1, 3, 2, 2, {9, 9, 9}};
        tab.LoadFromAnnot(doc.Link(c.link));
        const LinkAppearanceFields& f = tab.Fields();
        EXPECT_EQ(f.linkType, c.fields.linkType);
        EXPECT_EQ(f.highlight, c.fields.highlight);
        EXPECT_EQ(f.thickness, c.fields.thickness);
        EXPECT_EQ(f.lineStyle, c.fields.lineStyle);
        EXPECT_EQ(f.color, c.fields.color);
        EXPECT_EQ(tab.Underline(), c.underline);
        EXPECT_TRUE(tab.Enabled().linkType);
        EXPECT_EQ(tab.Enabled().style, c.styleEnabled);
    }
    // The last link loaded left both controls on, so it is this call, with true, that turns them
    // off.
    tab.EnableControls(true);
    EXPECT_FALSE(tab.Enabled().linkType);
    EXPECT_FALSE(tab.Enabled().style);
}

// Each kind of change on each fixture link: the change writes its own
// entries and no other, is one "modify link" group, and Undo and Redo give
// the look before and after back exactly. The file saved at the end passes
// qpdf, which reads the last look of every link.
TEST_F(LinkAppearance, EachChangeWritesItsOwnEntriesAndUndoRedoRestoreThem)
{
    // The four changes build on each other: each ends redone, so after the last one a link is red,
    // has the push highlight, and is dashed at width 3. The checks after the loops rely on that
    // sum.
    struct Change {
        const char* name;
        LinkAppearanceChangeKind kind;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*set)(LinkAppearanceFields&);
        std::vector<std::string> keys;  // the entries it may change
    } changes[] = {
        {"colour red", kLinkChangeColor, [](LinkAppearanceFields& f) { f.color = {255, 0, 0}; }, {"C"}},
        {"highlight push", kLinkChangeHighlight, [](LinkAppearanceFields& f) { f.highlight = 3; }, {"H"}},
        {"dashed", kLinkChangeLineStyle, [](LinkAppearanceFields& f) { f.lineStyle = 1; }, {"Border", "BS"}},
        {"thick", kLinkChangeBorder,
         [](LinkAppearanceFields& f) {
             // One fixture link has width 0 and loads as invisible. Asking for a visible rectangle
             // here is what lets the saved file show width 3 for all links.
             f.linkType = 0;
             f.thickness = 2;
         },
         {"Border", "BS"}},
    };
    LinkAppearancePresenter tab;
    for (int link = 0; link < kFixtureLinkCount; ++link) {
        for (const Change& c : changes) {
            SCOPED_TRACE("link " + std::to_string(link) + ": " + c.name);
            const CosObj annot = doc.Link(link);
            // Loading again before each change makes the tab start from what the previous change
            // left in the link, so that the one field set below is the only difference.
            tab.LoadFromAnnot(annot);
            const std::string before = Look(annot);
            // Holds the entries this change must leave alone, as key, space and value. For a
            // colour change these are Border, BS and H.
            std::vector<std::string> others;
            for (const char* key : {"Border", "BS", "H", "C"})
                if (std::find(c.keys.begin(), c.keys.end(), std::string(key)) == c.keys.end())
                    others.push_back(std::string(key) + " " + Entry(annot, key));
            const std::string rect = Entry(annot, "Rect");
            const std::string action = Entry(annot, "A");
            // The destination is compared as an object further down, where the other entries are
            // compared as text.
            const CosObj dest = VqCosDictGet(annot, Atom("Dest"));
            c.set(tab.EditFields());
            // Counted anew each time because the host keeps groups in its list after an undo; the
            // change must add exactly one.
            const std::size_t groups = State().undoGroups.size();
            ASSERT_TRUE(tab.ApplyChange(c.kind));
            ASSERT_EQ(State().undoGroups.size(), groups + 1);
            EXPECT_EQ(State().undoGroups.back().title, "modify link");
            EXPECT_EQ(State().undoGroups.back().steps.size(), 1u);
            const std::string after = Look(annot);
            for (const std::string& other : others) {
                // The key ends at the first space, while the value may hold more of them: "Border
                // [0 0 1]" gives "Border".
                const std::string key = other.substr(0, other.find(' '));
                EXPECT_EQ(key + " " + Entry(annot, key.c_str()), other) << "an entry of another kind";
            }
            EXPECT_EQ(Entry(annot, "Rect"), rect);
            EXPECT_EQ(Entry(annot, "A"), action);
            EXPECT_TRUE(VqCosObjEqual(VqCosDictGet(annot, Atom("Dest")), dest));

            ASSERT_TRUE(UndoLastGroup());
            EXPECT_EQ(Look(annot), before);
            // Besides testing redo, this leaves the change in place for the next one to build on.
            ASSERT_TRUE(RedoLastGroup());
            EXPECT_EQ(Look(annot), after);
        }
    }
    // What the changes wrote, for links that show the faults of writing
    // every control: no H for a link without one, width 5 kept.
    EXPECT_EQ(Entry(doc.Link(kGoToLink), "Border"), "[0 0 3 [3 2]]") << "its own dashes kept";
    // A link with no dash pattern of its own gets [3] when it is made dashed, while the link above
    // keeps its [3 2].
    EXPECT_EQ(Entry(doc.Link(kUriLink), "Border"), "[0 0 3 [3]]");

    std::string said;
    const std::string saved = doc.Save("changed.pdf");
    ASSERT_TRUE(QpdfPasses(saved, &said)) << said;
    const auto annots = QpdfObjects(saved).PageAnnots();
    ASSERT_EQ(annots.size(), static_cast<std::size_t>(kFixtureLinkCount));
    for (int link = 0; link < kFixtureLinkCount; ++link) {
        SCOPED_TRACE("saved link " + std::to_string(link));
        const auto& e = annots[static_cast<std::size_t>(link)];
        // Values come back as JSON text, so a name still has its quotes around it.
        EXPECT_EQ(e.at("/H"), "\"/P\"");
        EXPECT_EQ(e.at("/C"), "[1.0,0.0,0.0]");
        const auto bs = JsonEntries(e.at("/BS"));
        EXPECT_EQ(bs.at("/S"), "\"/D\"");
        EXPECT_EQ(bs.at("/W"), "3");
        // Only the seven characters up to the width are compared, because the dash array after
        // them differs between links, [3 2] on one and [3] on another.
        EXPECT_EQ(e.at("/Border").substr(0, 7), "[0,0,3,");
    }
}

TEST_F(LinkAppearance, AColourChangeKeepsWidthAndAddsNoHighlight)
{
    LinkAppearancePresenter tab;
    // These links would show a colour change that writes too much: the width of 4 on kGoToRLink
    // appears in the tab as -1 and could not be written back from it, and kEmptyUriLink has no H
    // although the tab shows a highlight for it.
    for (int link : {kWideLink, kEmptyUriLink, kGoToRLink}) {
        SCOPED_TRACE(link);
        const CosObj annot = doc.Link(link);
        const std::string border = Entry(annot, "Border");
        const std::string h = Entry(annot, "H");
        tab.LoadFromAnnot(annot);
        tab.EditFields().color = {0, 255, 0};
        ASSERT_TRUE(tab.ApplyChange(kLinkChangeColor));
        EXPECT_EQ(Entry(annot, "C"), "[0 1 0]");
        EXPECT_EQ(Entry(annot, "Border"), border);
        EXPECT_EQ(Entry(annot, "H"), h);
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(Entry(annot, "H"), h) << "undo leaves no H behind";
    }
    EXPECT_EQ(Entry(doc.Link(kEmptyUriLink), "H"), "absent");
}

TEST_F(LinkAppearance, BorderAndLineStyleCases)
{
    LinkAppearancePresenter tab;
    {
        SCOPED_TRACE("visible rectangle with no thickness chosen: thin");
        const CosObj annot = doc.Link(kNamedLink);
        tab.LoadFromAnnot(annot);
        // Width 0 matches no choice, so the tab has no thickness to offer when the rectangle
        // becomes visible; the change must then fall back to width 1.
        ASSERT_EQ(tab.Fields().thickness, -1);
        tab.EditFields().linkType = 0;
        ASSERT_TRUE(tab.ApplyChange(kLinkChangeBorder));
        EXPECT_EQ(Entry(annot, "Border"), "[0 0 1]");
        // Applying also refreshes the tab's own fields, from -1 to 0, so the next edit can go on
        // without loading the link again.
        EXPECT_EQ(tab.Fields().thickness, 0) << "the tab shows Thin";
        EXPECT_TRUE(tab.Enabled().style);
        // Invisible is written as width 0, which also turns the style controls off.
        tab.EditFields().linkType = 1;
        ASSERT_TRUE(tab.ApplyChange(kLinkChangeBorder));
        EXPECT_EQ(Entry(annot, "Border"), "[0 0 0]");
        EXPECT_FALSE(tab.Enabled().style);
    }
    {
        SCOPED_TRACE("a width-4 link keeps its width through a line style change");
        const CosObj annot = doc.Link(kGoToRLink);
        tab.LoadFromAnnot(annot);
        tab.EditFields().lineStyle = 1;
        ASSERT_TRUE(tab.ApplyChange(kLinkChangeLineStyle));
        // The tab holds -1 for this width, so the 4 has to come from the link itself.
        EXPECT_EQ(Entry(annot, "Border"), "[0 0 4 [3]]");
    }
    {
        SCOPED_TRACE("underline on a link without BS, undone and redone");
        const CosObj annot = doc.Link(kUriLink);
        const std::string before = Look(annot);
        tab.LoadFromAnnot(annot);
        tab.EditFields().lineStyle = 2;
        ASSERT_TRUE(tab.ApplyChange(kLinkChangeLineStyle));
        // The new BS takes its W of 1 from the width the link already had.
        EXPECT_EQ(Entry(annot, "BS"), "<< /S /U /Type /Border /W 1 >>");
        EXPECT_TRUE(tab.Underline());
        const std::string after = Look(annot);
        // A thickness change keeps the underline.
        tab.EditFields().thickness = 1;
        ASSERT_TRUE(tab.ApplyChange(kLinkChangeBorder));
        EXPECT_EQ(Entry(annot, "BS"), "<< /S /U /Type /Border /W 2 >>");
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(Look(annot), after);
        // Undoing leaves the group in the host's list. Dropping the thickness group here makes the
        // next undo, and the redo after it, act on the underline group.
        State().undoGroups.pop_back();
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(Look(annot), before);
        EXPECT_EQ(Entry(annot, "BS"), "absent");
        ASSERT_TRUE(RedoLastGroup());
        EXPECT_EQ(Look(annot), after);
        // Solid afterwards writes the border again, which replaces BS.
        tab.LoadFromAnnot(annot);
        tab.EditFields().lineStyle = 0;
        ASSERT_TRUE(tab.ApplyChange(kLinkChangeLineStyle));
        // W is 1 and not 2 because the thickness change was undone and its group dropped; the redo
        // brought back the underline alone.
        EXPECT_EQ(Entry(annot, "BS"), "<< /S /S /Type /Border /W 1 >>");
        EXPECT_FALSE(tab.Underline());
    }
}

TEST_F(LinkAppearance, TabFollowsOutsideChangesOfItsLinkButNotItsOwn)
{
    LinkAppearancePresenter tab;
    int reloads = 0;
    // The callback counts reloads, which separates a tab that refreshed itself from one whose
    // fields merely happen to match.
    tab.SetOnReload([&] { ++reloads; });
    const CosObj annot = doc.Link(kUriLink);
    tab.LoadFromAnnot(annot);

    tab.EditFields().color = {0, 255, 0};
    ASSERT_TRUE(tab.ApplyChange(kLinkChangeColor));
    EXPECT_EQ(reloads, 0) << "its own write";

    PDColorValue red{};
    red.space = 1;
    red.value[0] = ASFixedOne;
    // This writes to the link directly, without the tab and without opening an undo group, so the
    // tab can learn of it only by being notified.
    VqPDAnnotSetColor(annot, &red);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(tab.Fields().color, (LinkColor{255, 0, 0}));

    VqPDAnnotSetColor(doc.Link(kGoToLink), &red);
    EXPECT_EQ(reloads, 1) << "another link";

    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(reloads, 2) << "undo of its link";
    // The one undo group is the tab's change from blue to green. Undoing it restores the look
    // saved before that change, so the result is blue even though red was written in between.
    EXPECT_EQ(tab.Fields().color, (LinkColor{0, 0, 255}));
}

TEST_F(LinkAppearance, DeletedLinksComeBackAtTheirPlaces)
{
    const std::string rects = Rects(doc);
    // All three deletions go into this one group, so a single undo has to bring back every link.
    ASSERT_TRUE(VqAVDocBeginUndoGroup("delete link"));
    // The links are fetched before any is deleted, because doc.Link counts by position and a
    // deletion moves the later links up.
    const CosObj gone[] = {doc.Link(kGoToLink), doc.Link(kNamedLink), doc.Link(kEmptyUriLink)};
    for (const CosObj link : gone)
        ASSERT_TRUE(DeleteLinkWithStep(doc.page, link));
    EXPECT_EQ(doc.Count(), kFixtureLinkCount - 3);
    EXPECT_FALSE(DeleteLinkWithStep(doc.page, VqCosNewDict(VqPDDocGetCosDoc(doc.pd), 1, 1))) << "not on the page";

    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(Rects(doc), rects);
    ASSERT_TRUE(RedoLastGroup());
    EXPECT_EQ(doc.Count(), kFixtureLinkCount - 3);
    // A second undo after the redo shows that the steps can be replayed and still find the right
    // places.
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(Rects(doc), rects);

    std::string said;
    const std::string saved = doc.Save("undeleted.pdf");
    ASSERT_TRUE(QpdfPasses(saved, &said)) << said;
    const auto annots = QpdfObjects(saved).PageAnnots();
    ASSERT_EQ(annots.size(), static_cast<std::size_t>(kFixtureLinkCount));
    // Link i lies 50 lower than the one before it: link 0 spans y 690 to 715 and link 2 spans 590
    // to 615. A link restored at the wrong place would therefore show the wrong rectangle here.
    for (int i = 0; i < kFixtureLinkCount; ++i)
        EXPECT_EQ(annots[static_cast<std::size_t>(i)].at("/Rect"),
                  "[70," + std::to_string(690 - 50 * i) + ",200," + std::to_string(715 - 50 * i) + "]");
}

TEST_F(LinkAppearance, NewAndMovedLinksUndoAndRedo)
{
    ASFixedRect rect{10 * ASFixedOne, 60 * ASFixedOne, 60 * ASFixedOne, 40 * ASFixedOne};
    const CosObj fresh = VqPDAnnotGetCosObj(VqPDPageCreateAnnot(doc.page, Atom("Link"), &rect));
    VqPDPageAddAnnot(doc.page, -2, fresh);
    ASSERT_TRUE(VqAVDocBeginUndoGroup("new link"));
    // The link is already on the page when the step is added: the step records finished work and
    // acts only on undo and redo.
    ASSERT_TRUE(AddNewLinkStep(VqPDPageGetCosObj(doc.page), fresh));
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(VqPDPageGetAnnotIndex(doc.page, fresh), -1);
    ASSERT_TRUE(RedoLastGroup());
    // Indexes start at 0, so the number of fixture links is the index of one link added after
    // them.
    EXPECT_EQ(VqPDPageGetAnnotIndex(doc.page, fresh), kFixtureLinkCount) << "appended";

    const CosObj link = doc.Link(kUriLink);
    ASFixedRect old{};
    VqPDAnnotGetRect(link, &old);
    ASFixedRect moved = old;
    moved.left += 2 * ASFixedOne;
    moved.right += 2 * ASFixedOne;
    // As with the new link, the move is made first; the step then gets both rectangles, one for
    // each direction.
    VqPDAnnotSetRect(link, &moved);
    ASSERT_TRUE(VqAVDocBeginUndoGroup("move link"));
    ASSERT_TRUE(AddMoveLinkStep(link, old, moved));
    // Clears what the move itself logged, so that the list below holds the undo's repainting
    // alone.
    State().log.clear();
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(Entry(link, "Rect"), "[70 690 200 715]");
    // Grown by the border's width and two pixels: its pen lies over the edges.
    EXPECT_EQ(State().log, (std::vector<std::string>{"invalidate 67 74 203 105", "flush", "invalidate 69 74 205 105",
                                                     "flush"}))
        << "the old and the new area repainted";
    ASSERT_TRUE(RedoLastGroup());
    EXPECT_EQ(Entry(link, "Rect"), "[72 690 202 715]");
}

}  // namespace linkappearancetest
}  // namespace plugintest
