// The content writer over element trees built through the element API:
// golden outputs, resources named afresh per write and copied into the
// target document, clips and extended graphics states as q/Q levels.

#include "core/pde/CVqPDEContentWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "core/app/CVqCoreApp.h"
#include "core/as/CVqASStm.h"
#include "core/as/CVqAtomManagement.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEContent.h"
#include "core/pde/CVqPDEElement.h"
#include "core/pde/CVqPDEPath.h"
#include "core/pde/CVqPDEText.h"
#include "tests/support/RaisedCode.h"

// Builds small element trees, runs the content writer over them and compares the bytes and
// resource dictionaries that come out. The fixture makes a document and a content per test; Add
// hands elements over to a content, Edit changes their graphics state, and Write runs a fresh
// writer and returns its bytes. Reference counts run through all of it: helpers return handles
// that the content already owns, so a test that takes an element out again has to acquire it
// first. The application must be initialized before documents, atoms or elements are made. The
// text tests extend the fixture with two fonts and a helper that turns run descriptions into text
// elements.
extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

// Whole numbers to 16.16 fixed point, so F(3) is 0x30000. Arguments must lie within -32768 to
// 32767 or the product overflows; fractions are written raw in the tests, as 0x8000 for 0.5.
constexpr ASFixed F(int n) { return n * ASFixedOne; }
ASAtom A(const char* name) { return VqASAtomFromString(name); }

class PDEContentWriter : public testing::Test {
public:
    // GoogleTest runs this once per suite, and the derived text fixture counts as a suite of its
    // own, so the application is started and terminated again for it.
    static void SetUpTestSuite() { ASSERT_EQ(InitializeApp(), 1); }
    static void TearDownTestSuite() { TerminateApp(); }
    void SetUp() override
    {
        doc_ = VqPDDocCreate();
        cosDoc_ = VqPDDocGetCosDoc(doc_);
        content_ = VqPDEContentCreate();
    }
    // Releases whatever content_ points to at the end, which in the table-driven tests is the
    // content of the last case rather than the one made in SetUp.
    void TearDown() override
    {
        VqPDERelease(VqPDEObjectOf(content_));
        VqPDDocClose(doc_);
    }

    // Appends an element to the content, which then holds it alone.
    template <class Handle>
    Handle Add(Handle element, PDEContent to = nullptr)
    {
        VqPDEContentAddElem(to ? to : content_, CVqPDEElement::kLastIndex, reinterpret_cast<PDEElement>(element));
        // Drops the creator's reference. The returned handle is therefore borrowed: it stays
        // usable for later edits only while the content keeps the element.
        VqPDERelease(VqPDEObjectOf(element));
        return element;
    }

    // Segment type 5 is a rectangle taking x, y, width and height; the last two arguments are
    // unused. The default paint operator 2 comes out as "f". The caller owns the returned path and
    // usually passes it straight to Add.
    static PDEPath Rect(int x, int y, int w, int h, ASInt32 paint = 2)
    {
        PDEPath path = VqPDEPathCreate();
        VqPDEPathAddSegment(path, 5, F(x), F(y), F(w), F(h), 0, 0);
        VqPDEPathSetPaintOp(path, paint);
        return path;
    }

    // Changes an element's record through the table; the element then holds
    // the only references to the objects `change` made.
    static void Edit(PDEElement element, const std::function<void(PDEGState&)>& change)
    {
        // The untouched copy is kept so that objects put in by `change` can be told apart from
        // those the element already had.
        PDEGState before;
        VqPDEElementGetGState(element, &before, sizeof before);
        PDEGState gs = before;
        change(gs);
        VqPDEElementSetGState(element, &gs, sizeof gs);
        // The reference-counted fields that a change may replace. An object placed in a field not
        // listed here would keep the reference made for it and leak.
        const auto fields = [](const PDEGState& g) {
            return std::vector<PDEObject>{VqPDEObjectOf(g.extGState),
                                          VqPDEObjectOf(g.fillColorSpec.space),
                                          VqPDEObjectOf(g.fillColorSpec.value.pattern),
                                          VqPDEObjectOf(g.fillColorSpec.value.deviceNColors),
                                          VqPDEObjectOf(g.strokeColorSpec.space),
                                          VqPDEObjectOf(g.strokeColorSpec.value.pattern),
                                          VqPDEObjectOf(g.strokeColorSpec.value.deviceNColors)};
        };
        // Objects that were there before are skipped, since `change` made no reference to them. A
        // new object is released once for each field it appears in, so a lambda that installs a
        // shared object must acquire it first.
        const std::vector<PDEObject> old = fields(before);
        for (PDEObject o : fields(gs))
            if (o && std::find(old.begin(), old.end(), o) == old.end())
                VqPDERelease(o);
    }
    // Spares callers the cast. The inner call cannot recurse: for a PDEElement and a std::function
    // both overloads match exactly, and the non-template one wins.
    template <class Handle>
    static void Edit(Handle element, const std::function<void(PDEGState&)>& change)
    {
        Edit(reinterpret_cast<PDEElement>(element), change);
    }

    // The dictionary is indirect and has the one given entry; value is raw fixed point, so 0x8000
    // stands for 0.5. Passing `in` puts it in another document, which forces the writer to copy
    // it. The caller owns the returned state.
    PDEExtGState NewExtGState(const char* key, ASFixed value, CosDoc in = nullptr)
    {
        const CosDoc doc = in ? in : cosDoc_;
        const CosObj dict = VqCosNewDict(doc, 1, 1);
        VqCosDictPut(dict, A(key), VqCosNewFixed(doc, 0, value));
        return VqPDEExtGStateCreate(&dict);
    }

    std::string Write(CosObj* resources = nullptr, PDEContent content = nullptr)
    {
        // A new writer per call, so resource names start again from zero. The checks are EXPECT
        // because a fatal ASSERT cannot be used in a function that returns a value.
        CVqPDEContentWriter writer;
        EXPECT_TRUE(writer.Init(content ? content : content_, doc_));
        EXPECT_TRUE(writer.Write(0, nullptr, nullptr));
        if (resources)
            *resources = writer.Resources();
        return writer.Bytes();
    }

    // "Kind/Name" for every entry of a resources dictionary.
    static std::set<std::string> Names(CosObj resources)
    {
        // The callbacks are plain functions without captures, so the names and the current kind
        // travel through the void pointer. The outer callback sets kind before it walks the
        // sub-dictionary, where the inner one reads it.
        struct Walk {
            std::set<std::string> names;
            std::string kind;
        } walk;
        VqCosObjEnum(
            resources,
            [](CosObj key, CosObj sub, void* data) -> ASBool {
                auto* w = static_cast<Walk*>(data);
                w->kind = VqASAtomGetString(VqCosNameValue(key));
                VqCosObjEnum(
                    sub,
                    [](CosObj name, CosObj, void* d) -> ASBool {
                        auto* in = static_cast<Walk*>(d);
                        in->names.insert(in->kind + "/" + VqASAtomGetString(VqCosNameValue(name)));
                        // A true result keeps the enumeration going; the tests that expect several
                        // names in one category depend on it.
                        return 1;
                    },
                    w);
                return 1;
            },
            &walk);
        return walk.names;
    }

    PDDoc doc_ = nullptr;
    CosDoc cosDoc_ = nullptr;
    PDEContent content_ = nullptr;
};

TEST_F(PDEContentWriter, NumbersNamesAndStringsFollowTheOutputConventions)
{
    CVqPDEContentWriter writer;
    ASSERT_TRUE(writer.Init(content_, doc_));
    // The shortest decimal that reads back as the value: 6554 is what 0.1
    // reads as, and a reader in doubles takes 0.10001 as more than a tenth.
    for (ASFixed v : {0x00008000, static_cast<ASFixed>(0xFFFF0000), 0, F(12), F(-3), 6554, -0x14000, 1, 0x7FFFFFFF})
        writer.WriteFixed(v);
    // Five decimals are the limit: one raw unit is 1/65536, about 0.0000153, and gives 0.00002,
    // while -0x14000 is -81920/65536, exactly -1.25. A space follows each number, so operands can
    // be written one after another.
    EXPECT_EQ(writer.Bytes(), "0.5 -1 0 12 -3 0.1 -1.25 0.00002 32767.99998 ");

    CVqPDEContentWriter names;
    ASSERT_TRUE(names.Init(content_, doc_));
    names.WriteName("Span");
    names.WriteName("A B#(x)/%\x80");
    // Space, delimiters, the number sign itself and the byte 0x80 become # and two hex digits,
    // while plain letters stay. The leading slash and the trailing space come from the writer.
    EXPECT_EQ(names.Bytes(), "/Span /A#20B#23#28x#29#2F#25#80 ");

    CVqPDEContentWriter strings;
    ASSERT_TRUE(strings.Init(content_, doc_));
    // Eleven bytes including a NUL, hence sizeof minus one instead of a string length. Line ends
    // need escapes because a PDF reader turns a raw carriage return in a literal string into a
    // line feed.
    const char bytes[] = "a(b)\\c\r\n\x80\0z";
    strings.WriteEscapedBytes(bytes, sizeof bytes - 1);
    // Five bytes gain a backslash, so 11 become 16; 0x80 and NUL pass through raw. The explicit
    // length keeps the comparison from stopping at the NUL.
    EXPECT_EQ(strings.Bytes(), std::string("a\\(b\\)\\\\c\\r\\n\x80\0z", 16));
}

TEST_F(PDEContentWriter, GoldenOutputsWriteOnlyWhatChanges)
{
    const ASAtom rgb = VqAtom(VqPredefinedAtom::DeviceRGB);
    // build receives the fixture as a pointer because the lambdas do not capture it, yet need its
    // Add and its current content.
    struct Case {
        const char* name;
        std::function<void(PDEContentWriter*)> build;
        std::string expected;
    };
    const Case cases[] = {
        {"empty content", [](PDEContentWriter*) {}, ""},
        {"a path in the initial state", [](PDEContentWriter* t) { t->Add(Rect(10, 10, 100, 50)); },
         "10 10 100 50 re\nf\n"},
        {"a red rectangle",
         [&](PDEContentWriter* t) {
             // Only the red component is set; green and blue keep the zeros of the initial state.
             // A device space goes out as the single operator rg and needs no resource name.
             PDEPath p = t->Add(Rect(10, 10, 100, 50));
             Edit(p, [&](PDEGState& gs) {
                 gs.fillColorSpec.space = VqPDEColorSpaceCreateFromName(rgb);
                 gs.fillColorSpec.value.color[0] = F(1);
             });
         },
         "1 0 0 rg\n10 10 100 50 re\nf\n"},
        {"stroke only, join before cap, intent, dash once",
         [&](PDEContentWriter* t) {
             // Both paths get equal settings, but join, cap, intent and dash are already in force
             // for the second and are left out there. Each pass creates its own colour space
             // object, which is why RG alone repeats.
             for (int i = 0; i < 2; ++i) {
                 PDEPath p = t->Add(Rect(0, 0, 5, 5, 1));
                 Edit(p, [&](PDEGState& gs) {
                     PDEColorSpace space = VqPDEColorSpaceCreateFromName(rgb);
                     gs.strokeColorSpec.space = space;
                     gs.strokeColorSpec.value.color[2] = F(1);
                     gs.lineCap = 1;
                     gs.lineJoin = 2;
                     gs.renderIntent = A("Perceptual");
                     // Two lengths, 3 on and 2 off, with the phase left at zero, give "[3 2 ]0 d".
                     gs.dash.count = 2;
                     gs.dash.lengths[0] = F(3);
                     gs.dash.lengths[1] = F(2);
                 });
             }
         },
         // The second path's space is another object: its colour is written again.
         "0 0 1 RG\n2 j\n1 J\n/Perceptual ri\n[3 2 ]0 d\n0 0 5 5 re\nS\n0 0 1 RG\n0 0 5 5 re\nS\n"},
        {"painting operators",
         [](PDEContentWriter* t) {
             // Pins the mapping from paint operator numbers to PDF operators: 0 to 5 are n, S, f,
             // B, f* and B*.
             for (ASInt32 op : {0, 1, 2, 3, 4, 5})
                 t->Add(Rect(0, 0, 1, 1, op));
             // Segments are added after the path has joined the content, which works because Add
             // returns the very object the content holds. Types 0, 2, 3, 4, 1 and 6 become m, c,
             // v, y, l and h, and unused coordinates are not written.
             PDEPath curve = t->Add(VqPDEPathCreate());
             VqPDEPathAddSegment(curve, 0, F(1), F(2), 0, 0, 0, 0);
             VqPDEPathAddSegment(curve, 2, F(1), F(2), F(3), F(4), F(5), F(6));
             VqPDEPathAddSegment(curve, 3, F(1), F(2), F(3), F(4), 0, 0);
             VqPDEPathAddSegment(curve, 4, F(1), F(2), F(3), F(4), 0, 0);
             VqPDEPathAddSegment(curve, 1, F(7), F(8), 0, 0, 0, 0);
             VqPDEPathAddSegment(curve, 6, 0, 0, 0, 0, 0, 0);
             VqPDEPathSetPaintOp(curve, 2);
             t->Add(VqPDEPathCreate());  // no segments: nothing at all
         },
         "0 0 1 1 re\nn\n0 0 1 1 re\nS\n0 0 1 1 re\nf\n0 0 1 1 re\nB\n0 0 1 1 re\nf*\n0 0 1 1 re\nB*\n"
         "1 2 m\n1 2 3 4 5 6 c\n1 2 3 4 v\n1 2 3 4 y\n7 8 l\nh\nf\n"},
        {"matrices relative to the current one",
         [](PDEContentWriter* t) {
             // Element matrices are absolute, while cm multiplies onto the current matrix. The
             // second path thus needs m2 times the inverse of m1: the scale cancels to 1 and the
             // shift is (120 - 100) / 2 = 10.
             const ASFixedMatrix m1 = {F(2), 0, 0, F(2), F(100), F(50)};
             const ASFixedMatrix m2 = {F(2), 0, 0, F(2), F(120), F(50)};
             VqPDEElementSetMatrix(reinterpret_cast<PDEElement>(t->Add(Rect(0, 0, 1, 1))), &m1);
             VqPDEElementSetMatrix(reinterpret_cast<PDEElement>(t->Add(Rect(0, 0, 1, 1))), &m2);
         },
         "2 0 0 2 100 50 cm\n0 0 1 1 re\nf\n1 0 0 1 10 0 cm\n0 0 1 1 re\nf\n"},
        {"a matrix without an inverse in a level of its own",
         [](PDEContentWriter* t) {
             // The determinant is 1*0 - 0*1 = 0, so no later cm could undo this matrix. It is
             // written inside q/Q, and the following path needs no cm after the Q.
             const ASFixedMatrix flat = {F(1), 0, F(1), 0, 0, 0};
             VqPDEElementSetMatrix(reinterpret_cast<PDEElement>(t->Add(Rect(0, 0, 1, 1))), &flat);
             t->Add(Rect(2, 2, 1, 1));
         },
         "q\n1 0 1 0 0 0 cm\n0 0 1 1 re\nf\nQ\n2 2 1 1 re\nf\n"},
        {"one extended graphics state shared by two paths, then a path without it",
         [](PDEContentWriter* t) {
             PDEExtGState gs = t->NewExtGState("ca", 0x8000);
             for (int i = 0; i < 2; ++i) {
                 // One reference per pass, for Edit to release again; the release after the loop
                 // gives up the one from creation. Neighbouring paths that name the same state
                 // share one level, and Q is what takes the state away for the third path.
                 VqPDEAcquire(VqPDEObjectOf(gs));
                 Edit(t->Add(Rect(0, 0, 1, 1)), [&](PDEGState& g) { g.extGState = gs; });
             }
             VqPDERelease(VqPDEObjectOf(gs));
             t->Add(Rect(2, 2, 1, 1));
         },
         "q\n/GS0 gs\n0 0 1 1 re\nf\n0 0 1 1 re\nf\nQ\n2 2 1 1 re\nf\n"},
        {"a group's content inside q/Q, then a marked sequence",
         [](PDEContentWriter* t) {
             PDEGroup group = t->Add(VqPDEGroupCreate());
             PDEContent inner = VqPDEContentCreate();
             t->Add(Rect(1, 1, 1, 1), inner);
             // The group takes its own reference to the inner content, so the test's reference can
             // go right after this call.
             VqPDEGroupSetContent(group, inner);
             VqPDERelease(VqPDEObjectOf(inner));
             // Properties given as a dictionary are named through the resources: the sequence
             // opens with /Prop0 BDC, not with the dictionary inline.
             const CosObj props = VqCosNewDict(t->cosDoc_, 1, 1);
             VqCosDictPut(props, A("MCID"), VqCosNewInteger(t->cosDoc_, 0, 3));
             PDEContainer span = t->Add(VqPDEContainerCreate(A("Span"), &props, 0));
             PDEContent spanContent = VqPDEContentCreate();
             t->Add(Rect(2, 2, 1, 1), spanContent);
             VqPDEContainerSetContent(span, spanContent);
             VqPDERelease(VqPDEObjectOf(spanContent));
             t->Add(VqPDEPlaceCreate(A("Tag One"), nullptr, 0));
             // Without properties the opening operator is BMC. The begin and end group elements
             // added next contribute no bytes to the expected output.
             t->Add(VqPDEBeginContainerCreate(A("Artifact"), nullptr, 0));
             t->Add(VqPDEBeginGroupCreate());
             t->Add(VqPDEEndGroupCreate());
         },
         "q\n1 1 1 1 re\nf\nQ\n/Span /Prop0 BDC\n2 2 1 1 re\nf\nEMC\n/Tag#20One MP\n/Artifact BMC\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh content per case keeps elements from piling up, and content_ still owns exactly
        // one reference for TearDown to release.
        VqPDERelease(VqPDEObjectOf(content_));
        content_ = VqPDEContentCreate();
        c.build(this);
        const std::string written = Write();
        EXPECT_EQ(written, c.expected);
    }
}

TEST_F(PDEContentWriter, ColoursByFamilyNameTheirSpacesAndPatterns)
{
    // The stream's data is just the word "profile". The case relies on the component count N of 3
    // and on the stream's object ID, which is compared at the end of the loop.
    const CosObj profileDict = VqCosNewDict(cosDoc_, 0, 1);
    VqCosDictPut(profileDict, A("N"), VqCosNewInteger(cosDoc_, 0, 3));
    VqASStm bytes = VqASMemStmOpen("profile", 7);
    bytes->Seek(0, 1);
    const CosObj profile = VqCosInitializeStream(cosDoc_, 1, bytes, 0, 0, profileDict, CosObj{}, 7);
    VqASStmClose(bytes);
    // A direct array, so the writer has to give it an object number before it can serve as a
    // resource.
    const CosObj icc = VqCosNewArray(cosDoc_, 0, 2);
    VqCosArrayPut(icc, 0, VqCosNewName(cosDoc_, 0, A("ICCBased")));
    VqCosArrayPut(icc, 1, profile);
    // Highest index 7 means 8 entries, and with 3 bytes per DeviceRGB entry the lookup string
    // needs 24 bytes.
    const CosObj indexed = VqCosNewArray(cosDoc_, 0, 4);
    VqCosArrayPut(indexed, 0, VqCosNewName(cosDoc_, 0, A("Indexed")));
    VqCosArrayPut(indexed, 1, VqCosNewName(cosDoc_, 0, A("DeviceRGB")));
    VqCosArrayPut(indexed, 2, VqCosNewInteger(cosDoc_, 0, 7));
    VqCosArrayPut(indexed, 3, VqCosNewString(cosDoc_, 0, "abcdefghijklmnopqrstuvwx", 24));
    const CosObj patternDict = VqCosNewDict(cosDoc_, 1, 1);
    VqCosDictPut(patternDict, A("PatternType"), VqCosNewInteger(cosDoc_, 0, 2));

    struct Case {
        const char* name;
        std::function<void(PDEGState&)> set;
        std::string expected;
    };
    const Case cases[] = {
        {"ICCBased with three values",
         [&](PDEGState& gs) {
             // A space built from an array is selected by resource name with cs, and its values
             // follow with scn. The third value is left at zero, which gives "1 0.5 0 scn". Edit
             // releases the new space once the element holds it.
             gs.fillColorSpec.space = VqPDEColorSpaceCreateFromCosObj(&icc);
             gs.fillColorSpec.value.color[0] = F(1);
             gs.fillColorSpec.value.color[1] = 0x8000;
         },
         "/CS0 cs 1 0.5 0 scn\n"},
        {"Indexed",
         [&](PDEGState& gs) {
             // An Indexed colour is a single value, the index, and is set with sc rather than scn.
             gs.fillColorSpec.space = VqPDEColorSpaceCreateFromCosObj(&indexed);
             gs.fillColorSpec.value.color[0] = F(5);
         },
         "/CS0 cs 5 sc\n"},
        {"a coloured pattern",
         [&](PDEGState& gs) {
             // Pattern is selected by its own name, without a CS entry; the pattern object is what
             // gets the name P0. The two spaces before scn are part of the expected bytes, as no
             // colour values stand between name and operator.
             gs.fillColorSpec.space = VqPDEColorSpaceCreateFromName(A("Pattern"));
             gs.fillColorSpec.value.pattern = VqPDEPatternCreate(&patternDict);
         },
         "/Pattern cs /P0  scn\n"},
        {"CMYK stroke",
         [&](PDEGState& gs) {
             // The path is only filled, yet the changed stroke colour is written as well: the
             // writer follows the state and does not ask whether the painting operator uses it.
             gs.strokeColorSpec.space = VqPDEColorSpaceCreateFromName(A("DeviceCMYK"));
             gs.strokeColorSpec.value.color[3] = F(1);
         },
         "0 0 0 1 K\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqPDERelease(VqPDEObjectOf(content_));
        content_ = VqPDEContentCreate();
        Edit(Add(Rect(0, 0, 1, 1)), c.set);
        CosObj resources;
        EXPECT_EQ(Write(&resources), c.expected + "0 0 1 1 re\nf\n");
        // A direct space gets a number of its own and shares what it names.
        if (VqCosDictKnown(resources, A("ColorSpace"))) {
            const CosObj cs0 = VqCosDictGet(VqCosDictGet(resources, A("ColorSpace")), A("CS0"));
            EXPECT_EQ(VqCosObjIsIndirect(cs0), 1);
            if (c.name == std::string("ICCBased with three values")) {
                // Equal IDs show that the new indirect array still refers to the existing profile
                // stream instead of a duplicate of it.
                EXPECT_EQ(VqCosObjGetID(VqCosArrayGet(cs0, 1)), VqCosObjGetID(profile));
            }
        }
    }
}

TEST_F(PDEContentWriter, ClipsBecomeLevelsThatCloseWhenAnElementNoLongerNamesThem)
{
    // Members in their own space: the second clip path is drawn under its matrix.
    PDEPath p1 = Rect(0, 0, 300, 400, 0);
    // Paint operator 0 makes the members end in "n", so they set the clip without leaving marks.
    PDEPath p2 = Rect(10, 10, 20, 20, 0);
    PDEPath p3 = Rect(5, 5, 5, 5, 0);
    // Modify operator 2 selects the even-odd clip W*; the other members come out with W.
    p3->SetModifyOp(2);
    const ASFixedMatrix twice = {F(2), 0, 0, F(2), 0, 0};
    VqPDEElementSetMatrix(reinterpret_cast<PDEElement>(p2), &twice);
    // The same path may be a member of several clips. The returned clip carries a reference the
    // caller must release.
    const auto clipOf = [](std::initializer_list<PDEPath> members) {
        PDEClip clip = VqPDEClipCreate();
        for (PDEPath m : members)
            VqPDEClipAddElem(clip, CVqPDEElement::kLastIndex, reinterpret_cast<PDEElement>(m));
        return clip;
    };
    PDEClip c12 = clipOf({p1, p2});
    PDEClip c1 = clipOf({p1});
    PDEClip c13 = clipOf({p1, p3});
    PDEClip empty = clipOf({});
    // The order exercises each transition: dropping the inner member, swapping it, dropping both,
    // and opening one again. c12, c1 and c13 are different clip objects, yet P1's level stays open
    // across them, so levels are matched by member, not by clip.
    for (PDEClip clip : {c12, c1, c13, empty, static_cast<PDEClip>(nullptr), c1}) {
        PDEPath path = Add(Rect(1, 1, 1, 1));
        VqPDEElementSetClip(reinterpret_cast<PDEElement>(path), clip);
    }
    // The test gives up its references before writing, so the output depends on the elements
    // holding the clips and the clips holding their members.
    for (PDEObject o : {VqPDEObjectOf(c12), VqPDEObjectOf(c1), VqPDEObjectOf(c13), VqPDEObjectOf(empty),
                        VqPDEObjectOf(p1), VqPDEObjectOf(p2), VqPDEObjectOf(p3)})
        VqPDERelease(o);
    // In the first level pair the matrix of P2 is still in force, hence the 0.5 cm that brings the
    // path back to its own space. Q restores the matrix along with the clip, so the second path
    // needs no such step.
    EXPECT_EQ(Write(),
              "q\n0 0 300 400 re\nW\nn\n"
              "q\n2 0 0 2 0 0 cm\n10 10 20 20 re\nW\nn\n"
              "0.5 0 0 0.5 0 0 cm\n1 1 1 1 re\nf\n"
              "Q\n1 1 1 1 re\nf\n"                                  // [P1]: one Q
              "q\n5 5 5 5 re\nW*\nn\n1 1 1 1 re\nf\n"                // [P1, P3]
              "Q\nQ\n1 1 1 1 re\nf\n1 1 1 1 re\nf\n"                  // empty, then none
              "q\n0 0 300 400 re\nW\nn\n1 1 1 1 re\nf\nQ\n");        // closed at the end
}

TEST_F(PDEContentWriter, ResourcesAreExactlyThoseNamedCopiedInAndRenamedPerWriter)
{
    // Objects of another document (the scratch document among them) are
    // copied into the target once, however often they are named.
    const CosDoc scratch = CVqCoreApp::Instance().GetScratchCosDoc();
    PDEExtGState foreign = NewExtGState("CA", 0x8000, scratch);
    PDEExtGState local = NewExtGState("LW", F(2));
    const CosObj shadingDict = VqCosNewDict(scratch, 0, 1);  // direct: gets a number of its own
    VqCosDictPut(shadingDict, A("ShadingType"), VqCosNewInteger(scratch, 0, 2));
    // The foreign state comes first and last with another between. Its second use opens a new q
    // level but gets the name GS0 again, so names follow the object and not the level.
    for (PDEExtGState gs : {foreign, local, foreign}) {
        VqPDEAcquire(VqPDEObjectOf(gs));
        Edit(Add(Rect(0, 0, 1, 1)), [&](PDEGState& g) { g.extGState = gs; });
    }
    // The shading is painted with sh in a level of its own. No matrix is given, so no cm appears
    // in that level.
    Add(VqPDEShadingCreateFromCosObj(&shadingDict, nullptr));
    VqPDERelease(VqPDEObjectOf(foreign));
    VqPDERelease(VqPDEObjectOf(local));

    CosObj resources;
    const std::string first = Write(&resources);
    EXPECT_EQ(first,
              "q\n/GS0 gs\n0 0 1 1 re\nf\nQ\nq\n/GS1 gs\n0 0 1 1 re\nf\nQ\nq\n/GS0 gs\n0 0 1 1 re\nf\nQ\n"
              "q\n/S0 sh\nQ\n");
    // Comparing whole sets also catches surplus entries, such as a second name for the state that
    // is used twice.
    EXPECT_EQ(Names(resources), (std::set<std::string>{"ExtGState/GS0", "ExtGState/GS1", "Shading/S0"}));
    const CosObj states = VqCosDictGet(resources, A("ExtGState"));
    const CosObj gs0 = VqCosDictGet(states, A("GS0"));
    // The state was made in the scratch document, so its owner being cosDoc_ proves the copy; the
    // checks that follow show it is indirect and kept its value.
    EXPECT_EQ(VqCosObjGetDoc(gs0), cosDoc_);
    EXPECT_EQ(VqCosObjIsIndirect(gs0), 1);
    EXPECT_EQ(VqCosFixedValue(VqCosDictGet(gs0, A("CA"))), 0x8000);
    const CosObj s0 = VqCosDictGet(VqCosDictGet(resources, A("Shading")), A("S0"));
    EXPECT_EQ(VqCosObjIsIndirect(s0), 1);
    EXPECT_EQ(VqCosObjGetDoc(s0), cosDoc_);

    // A new writer starts its names again and makes a new dictionary.
    CosObj again;
    EXPECT_EQ(Write(&again), first);
    // The names agree between the two runs, but the dictionaries must be separate objects, so
    // changing one page's resources cannot alter another's.
    EXPECT_EQ(VqCosObjEqual(again, resources), 0);
    EXPECT_EQ(Names(again), Names(resources));
}

TEST_F(PDEContentWriter, FailuresOfOneElementFailTheWriteButTheRestIsWritten)
{
    Add(VqPDEClipCreate());  // a clip is no element of a content
    Add(Rect(0, 0, 1, 1));
    PDEPath bad = Add(VqPDEPathCreate());
    // The rectangle opcode wants four coordinates and gets two. The size passed on is in bytes, 12
    // for these three integers.
    const ASInt32 cut[] = {5, F(1), F(2)};  // a rectangle that ends early
    VqPDEPathSetData(bad, cut, sizeof cut);
    // The known operators are 0 to 5. This bad element stands after the good path, while the clip
    // stands before it, so failures on either side are covered.
    Add(Rect(2, 2, 1, 1, 9));  // no such painting operator
    CVqPDEContentWriter writer;
    ASSERT_TRUE(writer.Init(content_, doc_));
    EXPECT_FALSE(writer.Write(0, nullptr, nullptr));
    // A search instead of a full comparison, because the bytes a failing element may leave behind
    // are not fixed here.
    EXPECT_NE(writer.Bytes().find("0 0 1 1 re\nf\n"), std::string::npos);

    // Groups nested deeper than any stream needs are refused, not walked,
    // and the refusal says so rather than an internal error.
    PDEContent deep = VqPDEContentCreate();
    // Builds from the inside out: a group wraps the current content, and a new content then takes
    // that group. After 300 rounds `deep` is the outermost content, and each inner one is held by
    // its group alone.
    for (int i = 0; i < 300; ++i) {
        PDEGroup group = VqPDEGroupCreate();
        VqPDEGroupSetContent(group, deep);
        VqPDERelease(VqPDEObjectOf(deep));
        deep = VqPDEContentCreate();
        Add(group, deep);
    }
    CVqPDEContentWriter deepWriter;
    ASSERT_TRUE(deepWriter.Init(deep, doc_));
    EXPECT_FALSE(deepWriter.Write(0, nullptr, nullptr));
    // Write reports failure as a plain false, so the reason has to be read from the last error.
    // The ASSERT guards the dereference that follows.
    ASSERT_NE(CVqLibError::GetLastErrorData(), nullptr);
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), static_cast<ASErrorCode>(kVqErrTooComplex));
    VqPDERelease(VqPDEObjectOf(deep));

    // content_ still holds the faulty elements. Where the writer returns false, this function
    // raises an error, so s and r must not be read afterwards.
    EXPECT_EQ(vqtest::RaisedCode([&] {
                  CosObj s, r;
                  VqPDEContentToCosObj(content_, 0, nullptr, 0, cosDoc_, nullptr, &s, &r);
              }),
              kVqErrInternalError);
}

TEST_F(PDEContentWriter, ToCosObjMakesANewStreamAndResourcesEachTime)
{
    // The line width makes the stream differ from a bare path by "3 w" and a newline, which counts
    // in the length checked below.
    Edit(Add(Rect(10, 10, 100, 50)), [](PDEGState& gs) { gs.lineWidth = F(3); });
    CosObj s1, r1, s2, r2;
    ASSERT_EQ(VqPDEContentToCosObj(content_, 0, nullptr, 0, cosDoc_, nullptr, &s1, &r1), 1);
    ASSERT_EQ(VqPDEContentToCosObj(content_, 0, nullptr, 0, cosDoc_, nullptr, &s2, &r2), 1);
    EXPECT_EQ(VqCosObjEqual(s1, s2), 0);
    EXPECT_EQ(VqCosObjEqual(r1, r2), 0);
    const CosObj dict = VqCosStreamDict(s1);
    // "3 w", "10 10 100 50 re" and "f" with their newlines are 4 + 16 + 2 = 22 bytes. The length
    // equals the plain byte count because no filter is applied.
    EXPECT_EQ(VqCosIntegerValue(VqCosDictGet(dict, A("Length"))), 22);
    EXPECT_EQ(VqCosDictKnown(dict, A("Filter")), 0);
    // The stream output pointer is required: null raises a bad parameter error.
    EXPECT_EQ(vqtest::RaisedCode([&] { VqPDEContentToCosObj(content_, 0, nullptr, 0, cosDoc_, nullptr, nullptr, &r1); }),
              kVqErrBadParameter);
}

// The test font: a space is 250 wide, every other code 500.
PDEFont TestFont(const char* name)
{
    PDEFontAttributes attrs{};
    attrs.name = VqASAtomFromString(name);
    attrs.subtype = VqASAtomFromString("TrueType");
    attrs.flags = 32;
    // Indexed by character code. Codes outside 32 to 126 keep width zero, so test strings should
    // stay within that range if their run positions are to add up.
    ASInt32 widths[256] = {};
    for (int c = 32; c < 127; ++c)
        widths[c] = c == ' ' ? 250 : 500;
    return VqPDEFontCreate(&attrs, sizeof attrs, 32, 126, widths, nullptr, VqASAtomFromString("WinAnsiEncoding"),
                           nullptr, 0, 0, 0);
}

// One run of text: its string, origin in whole units, and optional size, font, graphics state
// change and render mode. The defaults let most cases give just text and position.
struct RunSpec {
    std::string text;
    int x, y;
    double size = 12;
    PDEFont font = nullptr;  // the first font when null
    std::function<void(PDEGState&)> gstate = nullptr;
    ASInt32 renderMode = 0;
};

class PDEContentWriterText : public PDEContentWriter {
public:
    void SetUp() override
    {
        PDEContentWriter::SetUp();
        fonts_[0] = TestFont("Sans");
        fonts_[1] = TestFont("Serif");
    }
    // Reverse order of SetUp: the test's font references go first, then the base class releases
    // the content and closes the document.
    void TearDown() override
    {
        VqPDERelease(VqPDEObjectOf(fonts_[0]));
        VqPDERelease(VqPDEObjectOf(fonts_[1]));
        PDEContentWriter::TearDown();
    }
    // Makes one text element with an item per run. An empty list still adds the element, which the
    // writer is expected to turn into no output.
    PDEText AddText(const std::vector<RunSpec>& runs)
    {
        PDEText text = Add(VqPDETextCreate());
        for (const RunSpec& r : runs) {
            PDETextStateRecord state{};
            state.fontSize = static_cast<ASFixed>(r.size * ASFixedOne);
            // A percentage. The record starts zeroed, and 0 would squeeze the text to no width;
            // 100 is PDF's default, so no Tz operator is expected.
            state.hScale = F(100);
            state.renderMode = r.renderMode;
            // A pure translation, which comes out as "1 0 0 1 x y Tm"; the font size travels
            // separately in Tf.
            const ASFixedMatrix m = {F(1), 0, 0, F(1), F(r.x), F(r.y)};
            PDETextItem item = VqPDETextItemCreate(reinterpret_cast<const ASUns8*>(r.text.data()),
                                                   static_cast<ASInt32>(r.text.size()), r.font ? r.font : fonts_[0],
                                                   nullptr, 0, &state, sizeof state, &m);
            if (r.gstate)
                Edit(reinterpret_cast<PDEElement>(item), r.gstate);
            VqPDETextAddItem(text, CVqPDEElement::kLastIndex, item);
            VqPDERelease(VqPDEObjectOf(item));
        }
        return text;
    }

    PDEFont fonts_[2] = {};
};

TEST_F(PDEContentWriterText, RunsBecomeTextObjectsWithJoinedArraysWhereTheyShareALine)
{
    const auto red = [](PDEGState& gs) {
        gs.fillColorSpec.space = VqPDEColorSpaceCreateFromName(VqAtom(VqPredefinedAtom::DeviceRGB));
        gs.fillColorSpec.value.color[0] = F(1);
    };
    struct Case {
        const char* name;
        std::vector<std::vector<RunSpec>> texts;
        std::string expected;
    };
    // Runs join into one TJ array when line, font and state agree. In the overlap case "lo" is 12
    // wide and ends at 102, while "!" starts at 99: 3 back at 12 points is 250 thousandths,
    // positive because TJ numbers move left. A change of colour ends the array, and the next run
    // gets a Tm instead of a gap. Render mode 7 adds to the clip at ET, which only Q can undo, so
    // that text sits in q/Q and the next one selects its font again.
    const std::vector<Case> cases = {
        {"no runs", {{}}, ""},
        {"one run", {{{"Hello", 72, 720}}}, "BT\n/F0 12 Tf\n1 0 0 1 72 720 Tm\n(Hello)Tj\nET\n"},
        // "Hel" is 18 wide at 12 points: a gap of 3 is 250 thousandths.
        {"a gap on one line", {{{"Hel", 72, 720}, {"lo", 93, 720}}},
         "BT\n/F0 12 Tf\n1 0 0 1 72 720 Tm\n[(Hel)-250(lo)]TJ\nET\n"},
        {"touching runs and an overlap",
         {{{"Hel", 72, 720}, {"lo", 90, 720}, {"!", 99, 720}}},
         "BT\n/F0 12 Tf\n1 0 0 1 72 720 Tm\n[(Hel)(lo)250(!)]TJ\nET\n"},
        {"another colour", {{{"Hel", 72, 720}, {"lo", 93, 720, 12, nullptr, red}}},
         "BT\n/F0 12 Tf\n1 0 0 1 72 720 Tm\n(Hel)Tj\n1 0 0 1 93 720 Tm\n1 0 0 rg\n(lo)Tj\nET\n"},
        {"another line, another size, another font, a parenthesis",
         {{{"a", 72, 720}, {"b", 72, 700}, {"c", 72, 680, 10}, {"d)", 72, 660, 10, fonts_[1]}}},
         "BT\n/F0 12 Tf\n1 0 0 1 72 720 Tm\n(a)Tj\n1 0 0 1 72 700 Tm\n(b)Tj\n/F0 10 Tf\n1 0 0 1 72 680 Tm\n"
         "(c)Tj\n/F1 10 Tf\n1 0 0 1 72 660 Tm\n(d\\))Tj\nET\n"},
        {"a clipping render mode in a level of its own",
         {{{"clip", 10, 10, 12, nullptr, nullptr, 7}}, {{"after", 10, 30}}},
         "q\nBT\n/F0 12 Tf\n1 0 0 1 10 10 Tm\n7 Tr\n(clip)Tj\nET\nQ\n"
         "BT\n/F0 12 Tf\n1 0 0 1 10 30 Tm\n(after)Tj\nET\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VqPDERelease(VqPDEObjectOf(content_));
        content_ = VqPDEContentCreate();
        for (const auto& runs : c.texts)
            AddText(runs);
        CosObj resources;
        EXPECT_EQ(Write(&resources), c.expected);
        // With no runs written no font is named, so there is no Font entry to look up.
        if (!c.expected.empty()) {
            // The font is copied out of the scratch document.
            const CosObj f0 = VqCosDictGet(VqCosDictGet(resources, A("Font")), A("F0"));
            EXPECT_EQ(VqCosObjGetDoc(f0), cosDoc_);
        }
    }
}

TEST_F(PDEContentWriterText, TextThatClipsIsWrittenInTheClipOnlyModeInsideItsLevel)
{
    PDEText clipText = AddText({{"Mask", 10, 10, 40}});
    // The content holds the sole reference, so removing the element would otherwise destroy it.
    // AddText is used here just to build the text; it must end up in the clip and not in the
    // content.
    VqPDEAcquire(VqPDEObjectOf(clipText));
    VqPDEContentRemoveElem(content_, 0);
    PDEClip clip = VqPDEClipCreate();
    VqPDEClipAddElem(clip, CVqPDEElement::kLastIndex, reinterpret_cast<PDEElement>(clipText));
    VqPDERelease(VqPDEObjectOf(clipText));
    PDEPath path = Add(Rect(0, 0, 200, 60));
    VqPDEElementSetClip(reinterpret_cast<PDEElement>(path), clip);
    VqPDERelease(VqPDEObjectOf(clip));
    // The run was made with render mode 0, yet 7 Tr is written because it acts as a clip member.
    // No W appears: the clip takes effect at ET, so the path can follow directly, and the level
    // closes at the end.
    EXPECT_EQ(Write(), "q\nBT\n/F0 40 Tf\n1 0 0 1 10 10 Tm\n7 Tr\n(Mask)Tj\nET\n0 0 200 60 re\nf\nQ\n");
}

TEST_F(PDEContentWriterText, AnExtendedGraphicsStateOfARunClosesOutsideTheTextObject)
{
    PDEExtGState gs = NewExtGState("ca", 0x8000);
    const auto withGs = [&](PDEGState& g) {
        // Edit releases an object it finds newly placed in the record, and the lambda runs for two
        // elements, so each use needs a reference of its own.
        VqPDEAcquire(VqPDEObjectOf(gs));
        g.extGState = gs;
    };
    AddText({{"a", 10, 10, 12, nullptr, withGs}, {"b", 10, 30}});
    Edit(Add(Rect(0, 0, 1, 1)), withGs);
    VqPDERelease(VqPDEObjectOf(gs));
    // PDF does not allow q or Q between BT and ET, so the change of state after the first run
    // splits one text element into two text objects. Q also restores the font, hence the second
    // Tf. The path names the state again and reuses GS0 in a new level.
    EXPECT_EQ(Write(), "q\n/GS0 gs\nBT\n/F0 12 Tf\n1 0 0 1 10 10 Tm\n(a)Tj\nET\nQ\n"
                       "BT\n/F0 12 Tf\n1 0 0 1 10 30 Tm\n(b)Tj\nET\n"
                       "q\n/GS0 gs\n0 0 1 1 re\nf\nQ\n");
}

}  // namespace
