// Editing bookmarks over the recording host, on the file Ghostscript writes
// from the outline fixture: each edit is saved, read back by qpdf and
// compared; one Undo gives the original outline exactly and Redo the
// edited one again. Titles keep their bytes; the drop rules; errors of the
// core leave steps only for what happened.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include <nlohmann/json.hpp>

#include "plugins/V5Bookmarks/BookmarkProperties.h"
#include "plugins/V5Bookmarks/BookmarkUndo.h"
#include "tests/plugins/BookmarksFixture.h"
#include "tests/support/CommandOutput.h"

namespace {

using namespace bookmarkstest;
using json = nlohmann::json;
namespace fs = std::filesystem;
using S = std::vector<std::string>;

// One outline item as qpdf reads it from a saved file.
struct OutlineRow {
    // The root's own row has depth -1 and the top-level items have depth 0, so OutlineShape can
    // leave the root out while a comparison of whole rows still covers its Count.
    int depth;
    std::string title;  // qpdf's form: "u:" text, or "b:" hex bytes
    std::string count;  // "-" without Count
    std::string c, f;   // JSON of the entries, "-" without
    // Page references become page numbers, so two saves compare equal even where the page objects
    // are numbered differently.
    std::string target; // Dest and A, page references as page numbers
    bool operator==(const OutlineRow&) const = default;
};
// Lets a failed comparison print readable rows, one per item, instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const OutlineRow& r)
{
    // The root's depth of -1 is raised to 0 before the cast. Otherwise it would turn into a huge
    // unsigned length for the indent string.
    return o << std::string(2 * static_cast<std::size_t>(std::max(0, r.depth)), ' ') << r.title << " Count=" << r.count << " C=" << r.c << " F=" << r.f
             << " " << r.target;
}

// The outline root's Count first (depth -1), then every item depth first.
std::vector<OutlineRow> QpdfOutline(const fs::path& pdf)
{
    // Output that is not JSON gives no rows rather than an exception, because the parser is called
    // with exceptions off. A caller that expects items then fails on its comparison.
    std::vector<OutlineRow> rows;
    const json all =
        json::parse(vqtest::CommandOutput("qpdf --json --json-key=qpdf '" + pdf.string() + "'"), nullptr, false);
    if (all.is_discarded())
        return rows;
    // qpdf's JSON holds a header at index 0 and the object table at index 1. The table's keys are
    // "trailer" and "obj:N G R".
    const json& objects = all["qpdf"][1];
    const std::regex ref("\\d+ \\d+ R");
    // Follows one reference: "12 0 R" is looked up as "obj:12 0 R". A reference to an absent
    // object gives null, and any value that is not a reference comes back unchanged.
    auto deref = [&](const json& v) -> json {
        if (v.is_string() && std::regex_match(v.get<std::string>(), ref)) {
            const std::string key = "obj:" + v.get<std::string>();
            return objects.contains(key) ? objects[key]["value"] : json();
        }
        return v;
    };
    const json root = deref(objects["trailer"]["value"]["/Root"]);
    std::map<std::string, int> pages;
    // Walks the page tree in reading order and numbers its leaves. The right side of the
    // assignment is evaluated before the map gains the new key, so the first page gets 0 + 1 = 1.
    std::function<void(const json&)> kids = [&](const json& node) {
        const json n = deref(node);
        if (n.contains("/Kids")) {
            for (const json& k : n["/Kids"])
                kids(k);
        } else if (node.is_string()) {
            pages[node.get<std::string>()] = static_cast<int>(pages.size()) + 1;
        }
    };
    kids(root["/Pages"]);
    // Replaces references by what they point to, so that object numbers don't enter the
    // comparison. Pages are tested first, or a destination would expand into the whole page
    // dictionary: ["3 0 R", "/Fit"] becomes ["page 1", "/Fit"] when 3 0 R is the first page. Both
    // references and containers add to the depth, and from depth 4 on a reference stays as text,
    // which ends cycles.
    std::function<json(const json&, int)> norm = [&](const json& v, int depth) -> json {
        if (v.is_string() && pages.count(v.get<std::string>()))
            return "page " + std::to_string(pages[v.get<std::string>()]);
        if (v.is_string() && std::regex_match(v.get<std::string>(), ref) && depth < 4)
            return norm(deref(v), depth + 1);
        if (v.is_object() || v.is_array()) {
            json out = v;
            for (auto& e : out)
                e = norm(e, depth + 1);
            return out;
        }
        return v;
    };
    // An absent entry gives "-", which no JSON dump can equal, so a row tells "no Count" from
    // "Count 0".
    auto entry = [&](const json& item, const char* key) {
        return item.contains(key) ? norm(item[key], 0).dump() : std::string("-");
    };
    if (!root.contains("/Outlines"))
        return rows;
    const json outlines = deref(root["/Outlines"]);
    rows.push_back({-1, "root", entry(outlines, "/Count"), "-", "-", ""});
    // One set serves the whole walk. An item met twice, through a looping Next or First, ends its
    // chain instead of repeating forever.
    std::set<std::string> met;
    std::function<void(const json&, int)> walk = [&](const json& first, int depth) {
        // A missing First or Next arrives here as JSON null, which is not a string, so it ends the
        // chain.
        for (json at = first; at.is_string() && met.insert(at.get<std::string>()).second;) {
            const json item = deref(at);
            rows.push_back({depth, item.value("/Title", std::string("-")), entry(item, "/Count"), entry(item, "/C"),
                            entry(item, "/F"), entry(item, "/Dest") + " " + entry(item, "/A")});
            // Children are walked before Next is followed. The rows therefore come out in the
            // order in which a fully opened outline is read.
            if (item.contains("/First"))
                walk(item["/First"], depth + 1);
            at = item.contains("/Next") ? item["/Next"] : json();
        }
    };
    walk(outlines.value("/First", json()), 0);
    return rows;
}

// Titles with their Counts, indented by depth ("Introduction 3").
S OutlineShape(const std::vector<OutlineRow>& rows)
{
    // The first two characters of a title are qpdf's "u:" or "b:" mark and are cut off. An item
    // without Count gets no number, so "u:Scope" at depth 1 becomes "  Scope".
    S out;
    for (const OutlineRow& r : rows)
        if (r.depth >= 0)
            out.push_back(std::string(2 * r.depth, ' ') + r.title.substr(2) + (r.count == "-" ? "" : " " + r.count));
    return out;
}
// The pointer refers into the given rows and is good only as long as they are. The result is null
// when no text title matches, and titles that qpdf gives as "b:" bytes are not found.
const OutlineRow* RowOf(const std::vector<OutlineRow>& rows, const std::string& title)
{
    for (const OutlineRow& r : rows)
        if (r.title == "u:" + title)
            return &r;
    return nullptr;
}

class BookmarkEdit : public Bookmarks {
protected:
    // The file is made anew for each test in its own folder. A fatal failure here, such as gs
    // being absent, keeps the test body from running.
    void SetUp() override
    {
        Bookmarks::SetUp();
        const std::string ps = std::string(VQ_TEST_FIXTURES) + "/bookmarks/outline.ps";
        ASSERT_TRUE(vqtest::CommandSucceeds("gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -sOutputFile='" +
                                            (dir.path() / "gs.pdf").string() + "' '" + ps + "'"));
        ASSERT_EQ(bookmarks::Init(), 1);
    }
    void TearDown() override
    {
        // The undo groups go first, while what the base fixture set up is still there.
        FreeUndoGroups();
        Bookmarks::TearDown();
    }
    // A fresh copy of Ghostscript's file, active, with its tree shown.
    CBookmarkTree* Open(std::unique_ptr<OutlineDoc>& doc)
    {
        // The caller's pointer owns the document and must outlive the work on the tree. Earlier
        // trees are removed from the pane before the new one is shown, so a loop over cases starts
        // each time with a tree built for its own copy.
        doc = std::make_unique<OutlineDoc>(dir.path() / "gs.pdf");
        State().activePDDoc = doc->pd;
        Pane().RemoveAll();
        return Pane().ShowDocumentTree(State().activeDoc);
    }
    // A copy of the document as it now is, which qpdf checks and reads.
    std::vector<OutlineRow> Saved(PDDoc pd)
    {
        // The counter gives each save its own file name, so saves within a test never overwrite
        // one another. Saving as a copy leaves the open document on its present file, and further
        // edits and undos continue there.
        const fs::path path = dir.path() / ("saved" + std::to_string(++saves) + ".pdf");
        const VqASPathName name = vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"),
                                                                     path.c_str(), nullptr);
        vq::hft::VqPDDocSaveWithFlags(pd, kPDSaveCopy, name, nullptr, nullptr, nullptr);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        // A non-fatal check, since the fatal kind cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(vqtest::CommandSucceeds("qpdf --check '" + path.string() + "'")) << path;
        last = path;
        return QpdfOutline(path);
    }
    static Item Find(const CBookmarkTree& tree, const std::string& label) { return Bookmarks::Find(tree, label); }
    // The model's drag of an item into another's row or beside it.
    Item Drag(CBookmarkTree& tree, const std::string& what, const std::string& onto, multitree::DropPlace place)
    {
        // The drop place is set directly, so no row heights or pointer positions matter. It has to
        // be set before the drag passes over the target and the item is dropped. The result is
        // null when the drop is refused.
        tree.DragOutOfItem(Find(tree, what), true);
        tree.SetDropPlace(place);
        tree.DragOver(Find(tree, onto));
        return tree.DropDragged();
    }

    vqtest::TempDir dir{"vq-bookmark-edit"};
    fs::path last;
    int saves = 0;
};

constexpr multitree::DropPlace kInto = multitree::DropPlace::Into;
constexpr multitree::DropPlace kBefore = multitree::DropPlace::Before;
constexpr multitree::DropPlace kAfter = multitree::DropPlace::After;

// A positive Count is an open item's number of visible descendants, a negative one marks a closed
// item. "Introduction 3" counts Scope, Chapter by name and the umlaut title, but nothing below the
// closed chapter, whose -2 stands for its two direct children. The umlaut literal is split because
// "b" and "e" are hex digits and would be read as part of the escape.
const S kGsOutline = {"Introduction 3", "  Scope", "  Chapter by name -2", "    Section four -1", "      Deep five",
                     "    Section six", "  \xC3\x9C" "berblick", "Links 2", "  Web site", "  Other file", "Next page",
                     "Last page"};

TEST_F(BookmarkEdit, EachEditSavesAsExpectedAndOneUndoGivesTheOriginalBack)
{
    // The edit runs on a fresh tree and must leave exactly one undo group holding the given number
    // of steps. The shape covers titles and Counts; the optional check looks at entries the shape
    // does not show, such as C and F.
    struct Case {
        const char* what;
        std::function<void(CBookmarkTree&)> edit;
        S shape;  // the edited outline's titles and Counts
        std::function<void(const std::vector<OutlineRow>&)> check = nullptr;
        int steps = 1;
    };
    // Stands in for the properties sheet: it binds a presenter to the titled bookmark, and the
    // choice made on it is the edit. The title must be in the tree, as the item found is used
    // without a test for null.
    auto presenter = [this](CBookmarkTree& tree, const std::string& title) {
        auto p = std::make_shared<BookmarkPropertiesPresenter>();
        p->SetBookmark(CBookmarkTree::DataOf(Find(tree, title))->bookmark);
        return p;
    };
    const Case cases[] = {
        {"new after the caret",
         [&](CBookmarkTree& t) {
             // The new bookmark becomes the next sibling of the selected one, so the parent's
             // Count rises from 3 to 4.
             t.SelectItem(Find(t, "Scope"));
             t.NewBookmark({});
             EXPECT_TRUE(t.Editing());
             EXPECT_EQ(t.EditItem(), Find(t, "Untitled")) << "the editor opens on the new item";
         },
         {"Introduction 4", "  Scope", "  Untitled", "  Chapter by name -2", "    Section four -1", "      Deep five",
          "    Section six", "  \xC3\x9C" "berblick", "Links 2", "  Web site", "  Other file", "Next page",
          "Last page"}},
        {"delete of a first child with its subtree",
         [&](CBookmarkTree& t) {
             // Seven bookmarks vanish here, the item and its six descendants, yet the deletion is
             // a single step.
             t.SelectItem(Find(t, "Introduction"));
             t.DeleteSelected();
         },
         {"Links 2", "  Web site", "  Other file", "Next page", "Last page"}},
        {"three selected deleted in one group",
         [&](CBookmarkTree& t) {
             t.SelectItem(Find(t, "Scope"));
             // Setting the state bit adds to the selection made by SelectItem instead of replacing
             // it. The three bookmarks have two parents, so both Counts drop: Introduction from 3
             // to 1 and Links from 2 to 1.
             t.SetItemState(Find(t, "\xC3\x9C" "berblick"), multitree::kSelectedBit, multitree::kSelectedBit);
             t.SetItemState(Find(t, "Web site"), multitree::kSelectedBit, multitree::kSelectedBit);
             t.DeleteSelected();
         },
         {"Introduction 1", "  Chapter by name -2", "    Section four -1", "      Deep five", "    Section six",
          "Links 1", "  Other file", "Next page", "Last page"},
         nullptr, 3},
        {"move as a child", [&](CBookmarkTree& t) { EXPECT_NE(Drag(t, "Last page", "Scope", kInto), nullptr); },
         {"Introduction 3", "  Scope 1", "    Last page", "  Chapter by name -2", "    Section four -1",
          "      Deep five", "    Section six", "  \xC3\x9C" "berblick", "Links 2", "  Web site", "  Other file",
          "Next page"}},
        {"move as the next sibling", [&](CBookmarkTree& t) { EXPECT_NE(Drag(t, "Web site", "Scope", kAfter), nullptr); },
         {"Introduction 4", "  Scope", "  Web site", "  Chapter by name -2", "    Section four -1", "      Deep five",
          "    Section six", "  \xC3\x9C" "berblick", "Links 1", "  Other file", "Next page", "Last page"}},
        {"colour", [&](CBookmarkTree& t) { presenter(t, "Scope")->ColourChosen(255, 0, 0); }, kGsOutline,
         [](const std::vector<OutlineRow>& rows) { EXPECT_EQ(RowOf(rows, "Scope")->c, "[1.0,0.0,0.0]"); }},
        {"style bold and italic", [&](CBookmarkTree& t) { presenter(t, "Scope")->StyleChosen(3); }, kGsOutline,
         [](const std::vector<OutlineRow>& rows) { EXPECT_EQ(RowOf(rows, "Scope")->f, "3"); }},
        {"Automatic is black", [&](CBookmarkTree& t) { presenter(t, "Introduction")->AutomaticChosen(); }, kGsOutline,
         [](const std::vector<OutlineRow>& rows) { EXPECT_EQ(RowOf(rows, "Introduction")->c, "[0.0,0.0,0.0]"); }},
        {"delete all over closed branches",
         [&](CBookmarkTree&) {
             // Answers the confirmation with yes. The nine steps match the nine items outside the
             // closed branch: twelve in all, less the three below "Chapter by name".
             State().confirm = true;
             DeleteAllBookmarksCommand();
         },
         {}, nullptr, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Groups left by the case before would upset the count of one group checked below.
        FreeUndoGroups();
        std::unique_ptr<OutlineDoc> doc;
        CBookmarkTree* tree = Open(doc);
        ASSERT_NE(tree, nullptr);
        const std::vector<OutlineRow> original = Saved(doc->pd);
        // Confirms that Ghostscript wrote the outline the cases are built on, so a difference
        // there is not taken for a failed edit.
        ASSERT_EQ(OutlineShape(original), kGsOutline);

        c.edit(*tree);
        ASSERT_EQ(State().undoGroups.size(), 1u);
        EXPECT_EQ(State().undoGroups[0].steps.size(), static_cast<std::size_t>(c.steps));
        const std::vector<OutlineRow> edited = Saved(doc->pd);
        EXPECT_EQ(OutlineShape(edited), c.shape);
        if (c.check)
            c.check(edited);

        // Undo and Redo are compared by whole rows, including the root's Count, colours, styles
        // and targets, and not just by shape.
        ASSERT_TRUE(UndoLastGroup());
        EXPECT_EQ(Saved(doc->pd), original);
        ASSERT_TRUE(RedoLastGroup());
        EXPECT_EQ(Saved(doc->pd), edited);
        // The tree follows: after a last Undo it shows the first item again.
        ASSERT_TRUE(UndoLastGroup());
        // Matters most after the deletion of everything, when the tree had no items left and must
        // build its first one again.
        ASSERT_NE(tree->GetRoot(), nullptr);
        EXPECT_EQ(tree->GetRoot()->label, "Introduction");
    }
}

TEST_F(BookmarkEdit, TheFirstBookmarkOfAnEmptyOutlineIsAChildOfTheRoot)
{
    // The catalog has no Outlines entry, so there is neither an item to insert beside nor a
    // selected one.
    OutlineDoc doc("", {});
    State().activePDDoc = doc.pd;
    CBookmarkTree* tree = Pane().ShowDocumentTree(State().activeDoc);
    const CosObj added = tree->NewBookmark({});
    ASSERT_NE(vq::hft::VqCosObjGetType(added), CosNull);
    const CosObj root = vq::hft::VqPDDocGetBookmarkRoot(doc.pd);
    EXPECT_TRUE(vq::hft::VqCosObjEqual(vq::hft::VqPDBookmarkGetParent(added), root));
    ASSERT_NE(tree->GetRoot(), nullptr);
    EXPECT_EQ(tree->GetRoot()->label, "Untitled");
    EXPECT_EQ(OutlineShape(Saved(doc.pd)), (S{"Untitled"}));
    ASSERT_TRUE(UndoLastGroup());
    // Both sides must be empty again: the tree has no item and the document's bookmark root has no
    // children.
    EXPECT_EQ(tree->GetRoot(), nullptr);
    EXPECT_FALSE(vq::hft::VqPDBookmarkHasChildren(root));
    ASSERT_TRUE(RedoLastGroup());
    // Redo links the very same object again, so the handle taken before the Undo still names the
    // bookmark.
    EXPECT_TRUE(vq::hft::VqCosObjEqual(vq::hft::VqPDBookmarkGetParent(added), root));
    EXPECT_EQ(OutlineShape(Saved(doc.pd)), (S{"Untitled"}));
}

TEST_F(BookmarkEdit, RenameKeepsEveryCharacterAndUndoGivesTheOldBytesBack)
{
    // The length is given because the text holds zero bytes. Without it the string would end after
    // the first two bytes.
    const std::string utf16("\xFE\xFF\x00\xDC\x00\x62\x00\x65\x00\x72", 10);  // "Über"
    // The objects are numbered from 20, so the root is 20 and the items are 21 and 22. Octal 200
    // is byte 0x80, the bullet in PDFDocEncoding, which the tree shows as the UTF-8 bytes E2 80
    // A2.
    OutlineDoc doc("/Outlines 20 0 R",
                   {"<< /Type /Outlines /First 21 0 R /Last 22 0 R /Count 2 >>",
                    "<< /Title (\\200 bullet) /Parent 20 0 R /Next 22 0 R >>",
                    "<< /Title <FEFF00DC006200650072> /Parent 20 0 R /Prev 21 0 R >>"});
    State().activePDDoc = doc.pd;
    CBookmarkTree* tree = Pane().ShowDocumentTree(State().activeDoc);
    const CosObj bullet = doc.Item({"First"});
    const CosObj uber = doc.Item({"First", "Next"});
    ASSERT_EQ(TitleBytes(bullet), "\x80 bullet");
    ASSERT_EQ(TitleBytes(uber), utf16);

    // Not every character fits PDFDocEncoding: UTF-16BE, whole.
    const std::string typed = "\xC3\x9C" "berblick \xE7\xAB\xA0";  // "Überblick 章"
    tree->SelectItem(Find(*tree, "\xE2\x80\xA2 bullet"));
    ASSERT_TRUE(tree->StartRename());
    tree->CommitRename(typed);
    EXPECT_FALSE(tree->Editing());
    // One character outside PDFDocEncoding puts the whole title into UTF-16BE, which begins with
    // the byte order mark FE FF.
    EXPECT_EQ(TitleBytes(bullet).substr(0, 2), "\xFE\xFF");
    EXPECT_EQ(tree->GetRoot()->label, typed) << "the item follows the change notice";
    // Called for its file, which is then read by a second program, so the new title is not judged
    // by qpdf alone.
    Saved(doc.pd);
    EXPECT_NE(vqtest::CommandOutput("mutool show '" + last.string() + "' outline").find(typed), std::string::npos);
    // Every character fits: PDFDocEncoding.
    tree->SelectItem(Find(*tree, "\xC3\x9C" "ber"));
    ASSERT_TRUE(tree->StartRename());
    tree->CommitRename("Caf\xC3\xA9");
    // The title was UTF-16BE before. The encoding follows from the new text and not from the old
    // form, so the accented letter is the single byte E9.
    EXPECT_EQ(TitleBytes(uber), "Caf\xE9");
    // Empty text and Escape change nothing.
    ASSERT_TRUE(tree->StartRename());
    tree->CommitRename("");
    ASSERT_TRUE(tree->StartRename());
    tree->CancelRename();
    // Two groups for the two real renames; the empty and the cancelled one added none.
    EXPECT_EQ(State().undoGroups.size(), 2u);

    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(TitleBytes(uber), utf16);
    // An undone group stays at the end of the list, where Redo would find it. Taking it off by
    // hand lets the next Undo reach the first rename.
    State().undoGroups.pop_back();
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(TitleBytes(bullet), "\x80 bullet");
    EXPECT_EQ(tree->GetRoot()->label, "\xE2\x80\xA2 bullet");
}

TEST_F(BookmarkEdit, TheHostsAddBookmarkKeepsTheWholeTitle)
{
    std::unique_ptr<OutlineDoc> doc;
    CBookmarkTree* tree = Open(doc);
    ASSERT_EQ(PublishBookmarkServices(), 1);
    // Fetches the service through the published table, as another plug-in would, rather than
    // calling the function directly.
    auto add = reinterpret_cast<BookmarkAddFromHostProc>(vq::hft::Slot(kBookmarkServicesEntry, kBookmarkAddFromHostSel));
    tree->SelectItem(Find(*tree, "Last page"));
    // An empty title is passed as a null pointer with length 0 and becomes "Untitled". The long
    // one shows that nothing is cut at 255 characters, UTF-8 is turned into PDFDocEncoding where
    // it fits, and text that already begins with FE FF is stored byte for byte.
    struct Case {
        std::string given;
        std::string stored;
    } cases[] = {
        {"", "Untitled"},
        {std::string(300, 'x'), std::string(300, 'x')},
        {"Caf\xC3\xA9", "Caf\xE9"},
        {std::string("\xFE\xFF\x03\xB1", 4), std::string("\xFE\xFF\x03\xB1", 4)},
    };
    for (const Case& c : cases) {
        const CosObj added = add(State().activeDoc, c.given.empty() ? nullptr : c.given.data(),
                                 static_cast<ASInt32>(c.given.size()));
        ASSERT_NE(vq::hft::VqCosObjGetType(added), CosNull);
        EXPECT_EQ(TitleBytes(added), c.stored);
    }
    EXPECT_EQ(State().undoGroups.size(), 4u);
    EXPECT_TRUE(NavigationPaneShown("VqBookmarks"));
    EXPECT_EQ(Find(*tree, std::string(300, 'x'))->label.size(), 300u);
}

TEST_F(BookmarkEdit, DropRules)
{
    // For a refused drop the last two fields give the place the bookmark already had. Moving into
    // the own parent is refused, while dropping before or after the parent lifts the bookmark one
    // level: Scope goes from Introduction to the root.
    struct Case {
        const char* what;
        const char* dragged;
        const char* onto;
        multitree::DropPlace place;
        bool beeps;
        const char* parentAfter;    // the dragged bookmark's parent title ("" the root)
        const char* previousAfter;  // its previous sibling's title ("" none)
    } cases[] = {
        {"into a row: last child", "Scope", "Links", kInto, false, "Links", "Other file"},
        {"a row's lower quarter: next sibling", "Scope", "Links", kAfter, false, "", "Links"},
        {"a row's upper quarter: previous sibling", "Scope", "Links", kBefore, false, "", "Introduction"},
        {"before the first of all", "Links", "Introduction", kBefore, false, "", ""},
        {"before a first child", "\xC3\x9C" "berblick", "Scope", kBefore, false, "Introduction", ""},
        {"into its own descendant", "Introduction", "Scope", kInto, true, "", ""},
        {"beside its own descendant", "Introduction", "Scope", kAfter, true, "", ""},
        {"into its parent", "Scope", "Introduction", kInto, true, "Introduction", ""},
        {"after its parent", "Scope", "Introduction", kAfter, false, "", "Introduction"},
        {"before its parent", "Scope", "Introduction", kBefore, false, "", ""},
        {"onto itself", "Links", "Links", kInto, true, "", "Introduction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreeUndoGroups();
        std::unique_ptr<OutlineDoc> doc;
        CBookmarkTree* tree = Open(doc);
        int beeps = 0;
        tree->beep = [&] { ++beeps; };
        // A long title travels whole.
        const std::string longTitle(300, 'L');
        // The title is set in the document and not through the tree, so it makes no undo group.
        // The next lookup by the long title also needs the row to have followed the change.
        vq::hft::VqPDBookmarkSetTitle(CBookmarkTree::DataOf(Find(*tree, c.dragged))->bookmark, longTitle.data(), 300);
        const std::string dragged = longTitle;
        const CosObj bookmark = CBookmarkTree::DataOf(Find(*tree, dragged))->bookmark;
        // In the case of an item dropped onto itself the target has just been renamed too, so it
        // must be looked up by the long title.
        const std::string onto = c.onto == std::string(c.dragged) ? dragged : c.onto;
        const Item moved = Drag(*tree, dragged, onto, c.place);
        // A refusal shows in three ways together: one beep, a null result and no undo group.
        EXPECT_EQ(beeps, c.beeps ? 1 : 0);
        EXPECT_EQ(moved == nullptr, c.beeps);
        EXPECT_EQ(State().undoGroups.size(), c.beeps ? 0u : 1u);
        const CosObj parent = vq::hft::VqPDBookmarkGetParent(bookmark);
        const CosObj prev = vq::hft::VqPDBookmarkGetPrev(bookmark);
        // The root's title reads as empty, which matches the empty text used below for a tree item
        // without a parent. The outline and the tree can thus be held to the same expected value.
        const std::string parentTitle = DecodeTitle(TitleBytes(parent));
        EXPECT_EQ(parentTitle, c.parentAfter);
        EXPECT_EQ(vq::hft::VqCosObjGetType(prev) == CosNull ? "" : DecodeTitle(TitleBytes(prev)), c.previousAfter);
        const Item item = Find(*tree, dragged);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->label.size(), 300u);
        EXPECT_EQ(tree->GetParent(item) ? tree->GetParent(item)->label : "", parentTitle);
        if (moved) {
            EXPECT_EQ(vq::hft::VqCosObjGetType(CBookmarkTree::DataOf(moved)->bookmark), CosDict);
            ASSERT_TRUE(UndoLastGroup());
            // Of the bookmarks that really move, Links comes from the top level and the others are
            // children of Introduction.
            const std::string home = std::string(c.dragged) == "Links" ? "" : "Introduction";
            EXPECT_EQ(DecodeTitle(TitleBytes(vq::hft::VqPDBookmarkGetParent(bookmark))), home);
        }
    }
    // Back at its own place, after its previous or before its next
    // sibling: no step.
    for (const multitree::DropPlace place : {kAfter, kBefore}) {
        // Links stands between Introduction and Next page, so both drops leave it where it is. The
        // drop still counts as accepted, with an item returned, but there is nothing to undo.
        FreeUndoGroups();
        std::unique_ptr<OutlineDoc> doc;
        CBookmarkTree* tree = Open(doc);
        EXPECT_NE(Drag(*tree, "Links", place == kAfter ? "Introduction" : "Next page", place), nullptr);
        EXPECT_TRUE(State().undoGroups.empty());
    }

    // Into a closed branch: it holds its children, read from the outline,
    // and the dropped one last, never the placeholder.
    FreeUndoGroups();
    std::unique_ptr<OutlineDoc> doc;
    CBookmarkTree* tree = Open(doc);
    const Item closed = Find(*tree, "Chapter by name");
    ASSERT_NE(closed, nullptr);
    // The case needs a branch whose children have not been read yet; with a loaded one it would
    // prove nothing about the placeholder.
    ASSERT_FALSE(CBookmarkTree::DataOf(closed)->loaded);
    ASSERT_NE(Drag(*tree, "Next page", "Chapter by name", kInto), nullptr);
    EXPECT_EQ(State().undoGroups.size(), 1u);
    const Item branch = Find(*tree, "Chapter by name");
    S children;
    for (Item i = tree->GetChild(branch); i; i = tree->GetNextSibling(i))
        children.push_back(i->label);
    EXPECT_EQ(children, (S{"Section four", "Section six", "Next page"}));
    // Opening the branch afterwards must not read the children a second time, which would list
    // them twice.
    tree->Expand(branch, true);
    children.clear();
    for (Item i = tree->GetChild(branch); i; i = tree->GetNextSibling(i))
        children.push_back(i->label);
    EXPECT_EQ(children, (S{"Section four", "Section six", "Next page"}));
}

// A full save under a new name reopens the document on a new Cos
// document: the tree goes on following every change, undo and redo there.
TEST_F(BookmarkEdit, AfterAFullSaveTheTreeFollowsEachChangeUndoAndRedo)
{
    std::unique_ptr<OutlineDoc> doc;
    CBookmarkTree* tree = Open(doc);
    const CosDoc before = vq::hft::VqPDDocGetCosDoc(doc->pd);
    const fs::path as = dir.path() / "saved-as.pdf";
    const VqASPathName name = vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"),
                                                                 as.c_str(), nullptr);
    vq::hft::VqPDDocSaveWithFlags(doc->pd, kPDSaveFull, name, nullptr, nullptr, nullptr);
    vq::hft::VqASFileSysReleasePath(nullptr, name);
    // The rest of the test depends on this: handles and notices now belong to another Cos document
    // than the one the tree was first built on.
    ASSERT_NE(vq::hft::VqPDDocGetCosDoc(doc->pd), before) << "reopened on the saved file";
    ASSERT_NE(Find(*tree, "Scope"), nullptr);

    FreeUndoGroups();
    tree->SelectItem(Find(*tree, "Scope"));
    tree->DeleteSelected();
    // The tree is not told by the test; the row can go only if the tree still reacts to changes in
    // the reopened document.
    EXPECT_EQ(Find(*tree, "Scope"), nullptr) << "the row goes with its bookmark";
    tree->SelectItem(Find(*tree, "Links"));
    ASSERT_TRUE(tree->StartRename());
    tree->CommitRename("Sites");
    EXPECT_NE(Find(*tree, "Sites"), nullptr) << "the row shows the new title";
    ASSERT_EQ(State().undoGroups.size(), 2u);

    ASSERT_TRUE(UndoLastGroup());
    EXPECT_NE(Find(*tree, "Links"), nullptr);
    ASSERT_TRUE(RedoLastGroup());
    EXPECT_NE(Find(*tree, "Sites"), nullptr);
    EXPECT_EQ(Find(*tree, "Links"), nullptr);
    // Drops the rename's group so that the deletion is the last one. The rename itself stays in
    // effect, which doesn't matter to the checks on Scope.
    State().undoGroups.pop_back();
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_NE(Find(*tree, "Scope"), nullptr) << "the row comes back with its bookmark";
    ASSERT_TRUE(RedoLastGroup());
    EXPECT_EQ(Find(*tree, "Scope"), nullptr);
}

TEST_F(BookmarkEdit, UndoOfANewBookmarkWhileItsTitleIsTypedClosesTheEditor)
{
    std::unique_ptr<OutlineDoc> doc;
    CBookmarkTree* tree = Open(doc);
    tree->SelectItem(Find(*tree, "Next page"));
    // The command opens the title editor on the new item, and the Undo comes while it is still
    // open.
    NewBookmarkCommand();
    ASSERT_TRUE(tree->Editing());
    ASSERT_NE(Find(*tree, "Untitled"), nullptr);
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_FALSE(tree->Editing());
    EXPECT_EQ(Find(*tree, "Untitled"), nullptr);
    ASSERT_TRUE(RedoLastGroup());
    EXPECT_NE(Find(*tree, "Untitled"), nullptr);
    // Redo brings the bookmark back but does not resume the typing.
    EXPECT_FALSE(tree->Editing());
}

// The core's unlink, refusing its second call.
int gUnlinks = 0;
// The replacement goes into a function table as a plain function pointer and cannot carry data, so
// the counter and the original entry are globals.
HFTProc gCoreUnlink = nullptr;
void RefuseSecondUnlink(CosObj bookmark)
{
    // The count rises before the test: the first call passes, the second throws, and the third
    // passes again.
    if (++gUnlinks == 2)
        throw CVqException::FromCode(kVqErrBadParameter);
    reinterpret_cast<void (*)(CosObj)>(gCoreUnlink)(bookmark);
}

TEST_F(BookmarkEdit, ARefusedDeletionLeavesStepsForTheOthersOnly)
{
    std::unique_ptr<OutlineDoc> doc;
    CBookmarkTree* tree = Open(doc);
    const std::vector<OutlineRow> original = Saved(doc->pd);
    tree->SelectItem(Find(*tree, "Scope"));
    // With Scope already selected this makes three. They are deleted in outline order, so the
    // second call, the refused one, falls on Web site.
    for (const char* title : {"Web site", "Last page"})
        tree->SetItemState(Find(*tree, title), multitree::kSelectedBit, multitree::kSelectedBit);
    gUnlinks = 0;
    gCoreUnlink = RecordingHost::Get().ReplacePD(47, reinterpret_cast<HFTProc>(&RefuseSecondUnlink));
    tree->DeleteSelected();
    // Restored before the first fatal check, so a failure below can't leave the refusing function
    // in place for later tests.
    RecordingHost::Get().ReplacePD(47, gCoreUnlink);

    const auto alerts = Logged("alert ");
    ASSERT_EQ(alerts.size(), 1u);
    ASSERT_EQ(State().undoGroups.size(), 1u);
    // Two steps for the two deletions that happened. A step for the refused one would have Undo
    // insert a bookmark that was never removed.
    EXPECT_EQ(State().undoGroups[0].steps.size(), 2u);
    EXPECT_EQ(Find(*tree, "Web site") != nullptr, true) << "the refused one stays";
    EXPECT_EQ(Find(*tree, "Scope"), nullptr);
    ASSERT_TRUE(UndoLastGroup());
    EXPECT_EQ(Saved(doc->pd), original);
}

TEST_F(BookmarkEdit, AReadOnlyDocumentOffersNoEditing)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read only" : "editable");
        // -1 has every permission bit set; the other value clears the bits worth 1, 2 and 8. It is
        // set before the document is opened.
        State().permissions = readOnly ? static_cast<ASInt32>(0xFFFFFFF4u) : -1;
        std::unique_ptr<OutlineDoc> doc;
        CBookmarkTree* tree = Open(doc);
        ShowTreeMenu(tree, Find(*tree, "Scope"), 10, 10);
        for (const char* item : {"AVBookmark:Menu:New", "AVBookmark:Menu:Rename", "AVBookmark:Menu:Delete",
                                 "AVBookmark:Menu:Properties"})
            EXPECT_EQ(MenuItemEnabled(item), !readOnly) << item;
        EXPECT_EQ(CanAddBookmark() != 0, !readOnly);
        EXPECT_EQ(CanDeleteAllBookmarks() != 0, !readOnly);
        tree->SelectItem(Find(*tree, "Scope"));
        EXPECT_EQ(tree->StartRename(), !readOnly);
        // Closes the editor opened in the editable pass, so the deletion that follows doesn't run
        // during a rename.
        tree->CancelRename();
        tree->DeleteSelected();
        EXPECT_EQ(Find(*tree, "Scope") == nullptr, !readOnly);
    }
    // On empty space only New is offered.
    State().permissions = -1;
    std::unique_ptr<OutlineDoc> doc;
    CBookmarkTree* tree = Open(doc);
    ShowTreeMenu(tree, nullptr, 10, 10);
    EXPECT_TRUE(MenuItemEnabled("AVBookmark:Menu:New"));
    EXPECT_FALSE(MenuItemEnabled("AVBookmark:Menu:Rename"));
    // The log runs through the whole test: two menus from the loop and this one.
    EXPECT_EQ(Logged("pop up AVBookmark:Menu").size(), 3u);
}

TEST_F(BookmarkEdit, PropertiesOpenTheSheetAndDeleteAllAsksFirst)
{
    std::unique_ptr<OutlineDoc> doc;
    CBookmarkTree* tree = Open(doc);
    const Item scope = Find(*tree, "Scope");
    ShowBookmarkProperties(tree, scope);
    const std::string number = ObjName(CBookmarkTree::DataOf(scope)->bookmark);
    EXPECT_EQ(LogFrom("sheet Bookmark"),
              (S{"sheet Bookmark for " + number, "sheet action tab for " + number + " key A", "sheet shown"}));
    BookmarkPropertiesPresenter presenter;
    presenter.SetBookmark(CBookmarkTree::DataOf(Find(*tree, "Introduction"))->bookmark);
    EXPECT_EQ(presenter.Colour(), 0x0000FF);
    EXPECT_EQ(presenter.Style(), 2);
    // The same presenter is bound to another bookmark, and nothing of the first one's colour or
    // style may remain.
    presenter.SetBookmark(CBookmarkTree::DataOf(scope)->bookmark);
    EXPECT_EQ(presenter.Colour(), 0);
    EXPECT_EQ(presenter.Style(), 0);
    presenter.StyleChosen(3);
    // The row takes on the new style at once, through the item handle fetched before the change.
    EXPECT_TRUE(tree->IsItemBold(scope));
    EXPECT_TRUE(tree->IsItemItalic(scope));

    // Delete All: not while a title is typed; asked, and refused.
    tree->SelectItem(scope);
    ASSERT_TRUE(tree->StartRename());
    // The command is turned away with an alert before it asks anything, since the editor still
    // holds an item that would be deleted.
    DeleteAllBookmarksCommand();
    EXPECT_EQ(Logged("alert not allowed in edit mode...").size(), 1u);
    tree->CancelRename();
    // Answers the confirmation with no: the question appears once and the outline stays.
    State().confirm = false;
    DeleteAllBookmarksCommand();
    EXPECT_EQ(Logged("confirm Are you sure you want to delete all bookmarks from this document?").size(), 1u);
    EXPECT_NE(tree->GetRoot(), nullptr);
    // The builder's overwrite: the whole outline, no step.
    const std::size_t groups = State().undoGroups.size();
    EXPECT_FALSE(DestroyOutline(nullptr));
    EXPECT_TRUE(DestroyOutline(doc->pd));
    EXPECT_EQ(State().undoGroups.size(), groups);
    EXPECT_TRUE(OutlineShape(Saved(doc->pd)).empty());
}

}  // namespace
