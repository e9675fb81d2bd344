// Page content objects through PDEReadHFT and PDEWriteHFT: reference counts
// and tags, the checks every slot makes, children of contents, containers
// and clips, matrices and graphics states by kind, paths and their boxes.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/core/hft/CosTestSupport.h"
#include "tests/core/hft/ReportCapture.h"

namespace {

using namespace vq::hft;

// Every kind of object starts with its PDEObject part; the tables take the
// handles as they are.
template <class Handle>
PDEObject O(Handle h)
{
    // The cast changes only the static type, so any handle compiles here and the slot itself has
    // to notice a wrong kind. The refusal tests depend on that.
    return reinterpret_cast<PDEObject>(h);
}
// Used where a slot takes a PDEElement. It checks nothing: E(gray) turns a colour space into an
// element argument, which the slots then refuse with 0x40100002.
template <class Handle>
PDEElement E(Handle h)
{
    return reinterpret_cast<PDEElement>(h);
}

// Whole numbers as 16.16 fixed point: F(3) is 3 * 65536 = 196608. Integer arithmetic keeps the
// values exact, so the tests can compare with EXPECT_EQ.
constexpr ASFixed F(int n) { return n * ASFixedOne; }
// An index that appends whatever the length of the list. It is one below the largest 32-bit value,
// so adding one to it still fits.
constexpr ASInt32 kLast = 0x7FFFFFFE;

// Tests hand the references they hold to Own, and TearDown gives them back even when an ASSERT
// leaves the test body early.
class PDEElementServices : public vqtest::CosTablesTest {
protected:
    // The releases come before the base class's TearDown because VqPDERelease needs the tables and
    // documents the base fixture set up.
    void TearDown() override
    {
        // Handles go in the order they were made, so a content can go before the paths it holds.
        // Each release gives up just the test's own reference.
        for (PDEObject o : owned_)
            VqPDERelease(o);
        CosTablesTest::TearDown();
    }
    // Released at the end of the test.
    template <class Handle>
    Handle Own(Handle h)
    {
        // Each call records one release, so a handle may be passed once per reference held.
        // Results borrowed from a getter, such as VqPDEContainerGetContent, must not come here.
        owned_.push_back(O(h));
        return h;
    }
    PDEPath Path() { return Own(VqPDEPathCreate()); }

    // One entry per reference to give back, not per object.
    std::vector<PDEObject> owned_;
};

TEST_F(PDEElementServices, ReferenceCountStopsAt65535AndTheReleaseAfterTheLastAcquireDestroys)
{
    // Made without Own, since the test itself releases the last reference. A further release in
    // TearDown would touch a destroyed path.
    PDEPath path = VqPDEPathCreate();
    // Together with the creator's reference this makes 65536 holders: 0xFFFF acquires are the most
    // the object takes.
    for (int i = 0; i < 0xFFFF; ++i)
        ASSERT_TRUE(VqPDEAcquire(O(path)));
    // The capture must exist before the failing call, or the report would be gone by the time Saw
    // looks for it.
    vqtest::ReportCapture capture;
    EXPECT_EQ(RaisedCode([&] { VqPDEAcquire(O(path)); }), 0x40000001);
    EXPECT_TRUE(capture.Saw("Cannot increment a reference count for this PDEObject.", 0x40000001));
    // The failed acquire changed nothing: 65535 releases leave the owner's
    // reference, and one more destroys the path (ASan sees any other count).
    for (int i = 0; i < 0xFFFF; ++i)
        VqPDERelease(O(path));
    // Reading the type shows that the path is still alive after as many releases as there were
    // successful acquires.
    EXPECT_EQ(VqPDEGetType(O(path)), 2);
    VqPDERelease(O(path));
}

TEST_F(PDEElementServices, TagsKeepTheFirstNonzeroValueAndTheFirstEntryOfAKey)
{
    PDEPath path = Path();
    // A tag's key is the pair (1, 2) and its value is 5. The second add with the same key reports
    // success but leaves the 5 in place.
    EXPECT_TRUE(VqPDEAddTag(O(path), 1, 2, 5));
    EXPECT_TRUE(VqPDEAddTag(O(path), 1, 2, 7));
    EXPECT_EQ(VqPDEGetTag(O(path), 1, 2), 5);
    // The order within the pair matters: (2, 1) is another key. A key that was not added reads as
    // 0, so a stored 0 and no entry look alike.
    EXPECT_EQ(VqPDEGetTag(O(path), 2, 1), 0);
    // Removing a key that has no entry counts as success.
    EXPECT_TRUE(VqPDERemoveTag(O(path), 9, 9));

    // A key added with 0 keeps its entry first: the 7 appended behind it is
    // never found, until the first entry is removed.
    EXPECT_TRUE(VqPDEAddTag(O(path), 3, 4, 0));
    // The lookup for an existing value gives 0 here, so the add goes ahead and the list holds (3,
    // 4) twice: first with 0, then with 7.
    EXPECT_TRUE(VqPDEAddTag(O(path), 3, 4, 7));
    EXPECT_EQ(VqPDEGetTag(O(path), 3, 4), 0);
    // One removal takes one entry, the first match. That uncovers the 7 behind it.
    EXPECT_TRUE(VqPDERemoveTag(O(path), 3, 4));
    EXPECT_EQ(VqPDEGetTag(O(path), 3, 4), 7);
    EXPECT_TRUE(VqPDERemoveTag(O(path), 1, 2));
    // Had the refused 7 for (1, 2) been stored behind the 5, this read would now find it. The 0
    // shows that no second entry was made.
    EXPECT_EQ(VqPDEGetTag(O(path), 1, 2), 0);
}

TEST_F(PDEElementServices, SlotsRefuseNullObjectsWithBadParameterAndOtherKindsWithWrongType)
{
    PDEPath path = Path();
    PDEContent content = Own(VqPDEContentCreate());
    // A colour space is a valid PDEObject but not an element, which makes it the wrong kind for
    // the element slots below.
    PDEColorSpace gray = Own(VqPDEColorSpaceCreateFromName(Atom("DeviceGray")));
    // Good enough for making an ExtGState or a shading in the rows below, because the creation
    // does not look at what the object is.
    const CosObj null{};
    CosObj out;
    ASFixedMatrix matrix;
    ASFixedRect rect;
    PDEGState gstate;
    // One valid path word, so that the row using it can fail on the kind of the object and on
    // nothing else.
    ASInt32 words[] = {6};

    // The calls are stored and run later, inside RaisedCode. The lambdas capture by reference, so
    // the locals above must outlive the loop.
    struct Case {
        const char* name;
        std::function<void()> call;
        ASErrorCode code;
    };
    // 0x40000003 answers a null argument and 0x40100002 an object of another kind. Rows with both
    // errors fix the order of the checks: null words for a colour space, or a missing output for a
    // path passed as a pattern, give 0x40000003, so null is tested first. A null buffer of size 0
    // is a size query and no error, which is why the path data row still reports the kind.
    const Case cases[] = {
        {"type of null", [] { VqPDEGetType(nullptr); }, 0x40000003},
        {"acquire null", [] { VqPDEAcquire(nullptr); }, 0x40000003},
        {"tag of null", [] { VqPDEAddTag(nullptr, 1, 1, 1); }, 0x40000003},
        {"box of null", [&] { VqPDEElementGetBBox(nullptr, &rect); }, 0x40000003},
        {"box without rectangle", [&] { VqPDEElementGetBBox(E(path), nullptr); }, 0x40000003},
        {"matrix of a colour space", [&] { VqPDEElementGetMatrix(E(gray), &matrix); }, 0x40100002},
        {"graphics state of a colour space", [&] { VqPDEElementHasGState(E(gray), nullptr, 0); }, 0x40100002},
        {"set graphics state without record", [&] { VqPDEElementSetGState(E(path), nullptr, 208); }, 0x40000003},
        {"graphics state of a content", [&] { VqPDEElementGetGState(E(content), &gstate, sizeof gstate); },
         0x40100002},
        {"clip that is a path", [&] { VqPDEElementSetClip(E(path), reinterpret_cast<PDEClip>(path)); },
         0x40100002},
        {"elements of a path", [&] { VqPDEContentGetNumElems(reinterpret_cast<PDEContent>(path)); }, 0x40100002},
        {"add null element", [&] { VqPDEContentAddElem(content, -1, nullptr); }, 0x40000003},
        {"add a colour space", [&] { VqPDEContentAddElem(content, -1, E(gray)); }, 0x40100002},
        {"path data of a content",
         [&] { VqPDEPathGetData(reinterpret_cast<PDEPath>(content), nullptr, 0); }, 0x40100002},
        {"null words before the type", [&] { VqPDEPathSetData(reinterpret_cast<PDEPath>(gray), nullptr, 4); },
         0x40000003},
        {"path words of a content",
         [&] { VqPDEPathSetData(reinterpret_cast<PDEPath>(content), words, 4); }, 0x40100002},
        {"clip count of a path", [&] { VqPDEClipGetNumElems(reinterpret_cast<PDEClip>(path)); }, 0x40100002},
        {"clip copy of a path", [&] { VqPDEClipCopy(reinterpret_cast<PDEClip>(path)); }, 0x40100002},
        {"clip add null", [&] { VqPDEClipAddElem(Own(VqPDEClipCreate()), 0, nullptr); }, 0x40000003},
        {"clip enumeration without procedure", [&] { VqPDEClipEnumElems(Own(VqPDEClipCreate()), nullptr, nullptr); },
         0x40000003},
        {"group content of a path", [&] { VqPDEGroupGetContent(reinterpret_cast<PDEGroup>(path)); }, 0x40100002},
        {"pattern of an ExtGState",
         [&] { VqPDEPatternGetCosObj(reinterpret_cast<PDEPattern>(Own(VqPDEExtGStateCreate(&null))), &out); },
         0x40100002},
        {"pattern without output", [&] { VqPDEPatternGetCosObj(reinterpret_cast<PDEPattern>(path), nullptr); },
         0x40000003},
        {"pattern from null", [] { VqPDEPatternCreate(nullptr); }, 0x40000003},
        {"ExtGState from null", [] { VqPDEExtGStateCreate(nullptr); }, 0x40000003},
        {"shading from null", [] { VqPDEShadingCreateFromCosObj(nullptr, nullptr); }, 0x40000003},
        {"shading without output",
         [&] { VqPDEShadingGetCosObj(Own(VqPDEShadingCreateFromCosObj(&null, nullptr)), nullptr); }, 0x40000003},
        {"tag of a container from a begin marker",
         [&] { VqPDEBeginContainerSetMCTag(reinterpret_cast<PDEBeginContainer>(Own(VqPDEContainerCreate(1, nullptr, 0))), 2); },
         0x40100002},
        {"container content that is a path",
         [&] { VqPDEContainerSetContent(Own(VqPDEContainerCreate(1, nullptr, 0)), reinterpret_cast<PDEContent>(path)); },
         0x40100002},
        {"group content that is a path",
         [&] { VqPDEGroupSetContent(Own(VqPDEGroupCreate()), reinterpret_cast<PDEContent>(path)); }, 0x40100002},
        {"operator name of a path", [&] { VqPDEUnknownGetOpName(reinterpret_cast<PDEUnknown>(path)); }, 0x40100002},
        {"attributes without buffer", [&] { VqPDEContentGetAttrs(content, nullptr, 4); }, 0x40000003},
        {"content without resources", [] { VqPDEContentCreateFromCosObj(nullptr, nullptr); }, 0x40000003},
        {"DeviceN values of a path",
         [&] { VqPDEDeviceNColorsGetColorValue(reinterpret_cast<PDEDeviceNColors>(path), 0); }, 0x40100002},
        {"colour space name of a path", [&] { VqPDEColorSpaceGetName(reinterpret_cast<PDEColorSpace>(path)); },
         0x40100002},
    };
    for (const Case& c : cases) {
        // All rows fail on the same source line, so the trace is what tells which one it was.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RaisedCode(c.call), c.code);
    }
}

// An element goes behind the index given: a negative index means the front, and one past the end
// means the back. The comments beside the calls show the list after each step.
TEST_F(PDEElementServices, ContentAddsAfterTheGivenIndexAndRemovesOnlyWhatItHolds)
{
    PDEContent content = Own(VqPDEContentCreate());
    PDEPath a = Path(), b = Path(), c = Path(), d = Path(), e = Path();
    VqPDEContentAddElem(content, -1, E(a));     // [a]
    VqPDEContentAddElem(content, kLast, E(b));  // [a b]
    VqPDEContentAddElem(content, 0, E(c));      // [a c b]
    VqPDEContentAddElem(content, -7, E(d));     // [d a c b]
    VqPDEContentAddElem(content, 99, E(e));     // [d a c b e]
    PDEPath f = Path();
    // The largest ASInt32, where adding one to find the position would overflow. It has to append
    // just as kLast does.
    VqPDEContentAddElem(content, 0x7FFFFFFF, E(f));  // [d a c b e f]
    const PDEPath expected[] = {d, a, c, b, e, f};
    ASSERT_EQ(VqPDEContentGetNumElems(content), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(VqPDEContentGetElem(content, i), E(expected[i])) << i;

    // Valid indexes run from 0 to 5, so 6 is the first one refused, by the getter and by the
    // removal alike.
    EXPECT_EQ(RaisedCode([&] { VqPDEContentGetElem(content, 6); }), 0x40000001);
    EXPECT_EQ(RaisedCode([&] { VqPDEContentRemoveElem(content, 6); }), 0x40000001);
    // Removal closes the gap: d leaves the front and a moves from index 1 to 0. The path d itself
    // stays valid, as the test still holds it.
    EXPECT_TRUE(VqPDEContentRemoveElem(content, 0));
    EXPECT_EQ(VqPDEContentGetNumElems(content), 5);
    EXPECT_EQ(VqPDEContentGetElem(content, 0), E(a));

    // A content made without contents keeps its resources and is empty.
    const CosObj resources = VqCosNewDict(doc, false, 1);
    PDEContent made = Own(VqPDEContentCreateFromCosObj(nullptr, &resources));
    EXPECT_EQ(VqPDEContentGetNumElems(made), 0);
    PDEContentAttrs attrs;
    // Filled with a pattern first, so that the zeros read below must have been written by the
    // call.
    std::memset(static_cast<void*>(&attrs), 0xAB, sizeof attrs);
    // The size claims 64 bytes more than attrs has. Copying by that size would overwrite the stack
    // behind it.
    VqPDEContentGetAttrs(made, &attrs, sizeof attrs + 64);  // never more than the block
    EXPECT_EQ(attrs.cosObj.doc, nullptr);
    // The last reserved entry is checked because a copy that stopped short would leave 0xAB there.
    EXPECT_EQ(attrs.reserved[79], 0);
}

TEST_F(PDEElementServices, ResourcesAreCountedAndColourSpacesMadeForEach)
{
    const CosObj resources = VqCosNewDict(doc, false, 2);
    const CosObj fonts = VqCosNewDict(doc, false, 3);
    // The font dictionaries can stay empty, because asking for the count does not make fonts from
    // them.
    for (const char* name : {"F1", "F2", "F3"})
        VqCosDictPut(fonts, Atom(name), VqCosNewDict(doc, true, 1));
    VqCosDictPut(resources, Atom("Font"), fonts);
    const CosObj spaces = VqCosNewDict(doc, false, 2);
    VqCosDictPut(spaces, Atom("CS0"), VqCosNewName(doc, false, Atom("DeviceRGB")));
    VqCosDictPut(spaces, Atom("CS1"), VqCosNewName(doc, false, Atom("DeviceCMYK")));
    VqCosDictPut(resources, Atom("ColorSpace"), spaces);
    PDEContent content = Own(VqPDEContentCreateFromCosObj(nullptr, &resources));

    // With a null array the call only counts. The second argument picks the kind: 0 finds the
    // three entries of Font, 2 the entries of ColorSpace.
    EXPECT_EQ(VqPDEContentGetResources(content, 0, nullptr), 3);
    // These resources hold nothing of kind 1, which gives a count of 0 and no error.
    EXPECT_EQ(VqPDEContentGetResources(content, 1, nullptr), 0);
    // The call gets no array size, so the array must have room for the whole count, here 2.
    PDEObject made[2] = {};
    ASSERT_EQ(VqPDEContentGetResources(content, 2, made), 2);
    ASInt32 comps = 0;
    for (PDEObject o : made) {
        // The objects handed out are new references that belong to the caller. Without Own both
        // colour spaces would leak.
        Own(o);
        EXPECT_EQ(VqPDEGetType(o), 9);
        comps += VqPDEColorSpaceGetNumComps(reinterpret_cast<PDEColorSpace>(o));
    }
    // DeviceRGB has 3 components and DeviceCMYK 4. Their sum does not depend on the order in which
    // the dictionary lists its entries.
    EXPECT_EQ(comps, 7);
    // Kinds end at 2. The next number is refused as a bad parameter, even with resources present.
    EXPECT_EQ(RaisedCode([&] { VqPDEContentGetResources(content, 3, nullptr); }), 0x40000003);
    // A content made without a resource dictionary counts as having none of them.
    EXPECT_EQ(VqPDEContentGetResources(Own(VqPDEContentCreate()), 0, nullptr), 0);
    // Contents to parse are refused here, the new content destroyed.
    const CosObj stream = VqCosNewDict(doc, true, 1);
    EXPECT_EQ(RaisedCode([&] { VqPDEContentCreateFromCosObj(&stream, &resources); }), 0x40000001);
}

TEST_F(PDEElementServices, ContainerHoldsItsElementsInItsContentWhichCanBeTakenAway)
{
    PDEContainer container = Own(VqPDEContainerCreate(Atom("Span"), nullptr, 0));
    // Borrowed from the container, so not passed to Own. The container comes with this content
    // from the start.
    PDEContent inner = VqPDEContainerGetContent(container);
    ASSERT_NE(inner, nullptr);
    PDEClip clip = Own(VqPDEClipCreate());
    PDEPath path = Path();

    // The element operations of a container reach its content: a clip
    // member added to it shows in the content, not in the container.
    VqPDEElementSetClip(E(path), clip);
    VqPDEContentAddElem(inner, kLast, E(path));
    EXPECT_EQ(VqPDEContentGetNumElems(inner), 1);
    EXPECT_EQ(VqPDEElementGetClip(E(path)), clip);

    // The test holds no reference of its own to inner, so inner must not be used after the
    // container lets it go.
    EXPECT_TRUE(VqPDEContainerSetContent(container, nullptr));
    EXPECT_EQ(VqPDEContainerGetContent(container), nullptr);

    CosObj dict;
    // Neither 0 nor 1, so the 1 read below must come from the call. The container was made with
    // the flag 0, yet without a dictionary it reports 1.
    ASBool isInline = 7;
    EXPECT_EQ(VqPDEContainerGetDict(container, &dict, &isInline), 0);
    EXPECT_EQ(isInline, 1);  // no dictionary: inline whatever was passed
    EXPECT_EQ(VqPDEContainerGetMCTag(container), Atom("Span"));
    VqPDEContainerSetMCTag(container, Atom("P"));
    EXPECT_EQ(VqPDEContainerGetMCTag(container), Atom("P"));
}

TEST_F(PDEElementServices, MarkedContentDictionariesFollowTheirKindsRules)
{
    const CosObj null = VqCosNewNull();
    const CosObj dict = VqCosNewDict(doc, true, 1);
    CosObj got;
    ASBool isInline = 9;

    PDEBeginContainer begin = Own(VqPDEBeginContainerCreate(Atom("T"), nullptr, 0));
    EXPECT_EQ(VqPDEBeginContainerGetDict(begin, &got, &isInline), 0);
    EXPECT_EQ(isInline, 1);
    // Passing the null object clears the dictionary just as a null pointer would, and the inline
    // flag 0 passed along with it is ignored.
    VqPDEBeginContainerSetDict(begin, &null, 0);  // the null object counts as none
    // The output for the dictionary may be null when just the answer and the flag are wanted.
    EXPECT_EQ(VqPDEBeginContainerGetDict(begin, nullptr, &isInline), 0);
    EXPECT_EQ(isInline, 1);
    // With a real dictionary the flag passed does count: the same 0 that was ignored above is read
    // back as 0.
    VqPDEBeginContainerSetDict(begin, &dict, 0);
    EXPECT_EQ(VqPDEBeginContainerGetDict(begin, &got, &isInline), 1);
    EXPECT_TRUE(VqCosObjEqual(got, dict));
    EXPECT_EQ(isInline, 0);
    EXPECT_EQ(VqPDEBeginContainerGetMCTag(begin), Atom("T"));
    VqPDEBeginContainerSetMCTag(begin, Atom("U"));
    EXPECT_EQ(VqPDEBeginContainerGetMCTag(begin), Atom("U"));

    // A place keeps the inline flag passed and even the null object.
    PDEPlace place = Own(VqPDEPlaceCreate(Atom("MP"), nullptr, 0));
    EXPECT_EQ(VqPDEPlaceGetMCTag(place), Atom("MP"));
    // The null object is accepted here too, but a place does not treat it as having no dictionary.
    EXPECT_TRUE(VqPDEPlaceSetDict(place, &null, 0));
    VqPDEPlaceSetMCTag(place, Atom("DP"));
    EXPECT_EQ(VqPDEPlaceGetMCTag(place), Atom("DP"));

    // Group markers carry no tag or dictionary, so their type numbers are all there is to tell
    // them apart.
    PDEElement markers[] = {Own(VqPDEBeginGroupCreate()), Own(VqPDEEndGroupCreate())};
    EXPECT_EQ(VqPDEGetType(O(markers[0])), 21);
    EXPECT_EQ(VqPDEGetType(O(markers[1])), 22);
}

TEST_F(PDEElementServices, MatrixAndGraphicsStateFollowTheElementKind)
{
    // Doubles and then moves by 10 both ways. The last two entries are the shift, h and v.
    const ASFixedMatrix m = {F(2), 0, 0, F(2), F(10), F(10)};
    ASFixedMatrix got{};
    PDEContainer container = Own(VqPDEContainerCreate(1, nullptr, 0));
    PDEGroup group = Own(VqPDEGroupCreate());
    PDEPlace place = Own(VqPDEPlaceCreate(1, nullptr, 0));
    // These three kinds have no matrix, and both reading and writing one raises. Asking for a
    // graphics state is a question they can answer, so it gives 0 instead.
    for (PDEElement e : {E(container), E(group), E(place)}) {
        EXPECT_EQ(RaisedCode([&] { VqPDEElementGetMatrix(e, &got); }), 0x40100002);
        EXPECT_EQ(RaisedCode([&] { VqPDEElementSetMatrix(e, &m); }), 0x40100002);
        EXPECT_EQ(VqPDEElementHasGState(e, nullptr, 0), 0);
    }

    const CosObj shadingObj = VqCosNewDict(doc, true, 1);
    // A shading takes its matrix when it is made. Without one, as for plain below, it gets the
    // identity: a is 1 and h is 0.
    PDEShading shading = Own(VqPDEShadingCreateFromCosObj(&shadingObj, &m));
    EXPECT_TRUE(VqPDEElementGetMatrix(E(shading), &got));
    EXPECT_EQ(std::memcmp(&got, &m, sizeof m), 0);
    CosObj kept;
    VqPDEShadingGetCosObj(shading, &kept);
    EXPECT_TRUE(VqCosObjEqual(kept, shadingObj));
    PDEShading plain = Own(VqPDEShadingCreateFromCosObj(&shadingObj, nullptr));
    VqPDEElementGetMatrix(E(plain), &got);
    EXPECT_EQ(got.a, ASFixedOne);
    EXPECT_EQ(got.h, 0);

    // The kinds without a box of their own give zeros.
    ASFixedRect box{1, 1, 1, 1};
    for (PDEElement e : {E(shading), E(Own(VqPDEClipCreate())), E(group)}) {
        VqPDEElementGetBBox(e, &box);
        // The OR of the four sides is 0 exactly when every side is 0.
        EXPECT_EQ(box.left | box.top | box.right | box.bottom, 0);
    }
    EXPECT_EQ(VqPDEElementIsInRect(E(shading), box), 0);

    // A path's record: the default, then what SetGState wrote; sizes beyond
    // the record are cut to it.
    PDEPath path = Path();
    PDEGState gs;
    // The answer 1 comes with a filled record; the call serves as a test and as a getter.
    ASSERT_EQ(VqPDEElementHasGState(E(path), &gs, sizeof gs), 1);
    EXPECT_EQ(gs.lineWidth, ASFixedOne);
    EXPECT_NE(gs.fillColorSpec.space, nullptr);
    PDEColorSpace rgb = Own(VqPDEColorSpaceCreateFromName(Atom("DeviceRGB")));
    // The record carries the colour space as a plain handle. rgb is held by the test until
    // TearDown, so it is still valid when it is compared below.
    gs.fillColorSpec.space = rgb;
    gs.lineWidth = F(3);
    // The size is 100 bytes too large. Only the cut to the record's own size keeps the call from
    // reading past gs.
    EXPECT_TRUE(VqPDEElementSetGState(E(path), &gs, sizeof gs + 100));
    // Two records, though one is expected: the second is a guard area whose first byte must still
    // be 0xCD after the call.
    PDEGState back[2];
    std::memset(back, 0xCD, sizeof back);
    VqPDEElementGetGState(E(path), back, sizeof back);
    EXPECT_EQ(back[0].lineWidth, F(3));
    EXPECT_EQ(back[0].fillColorSpec.space, rgb);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&back[1])[0], 0xCD);
}

// Adding follows the same index rule as a content. A copy is a list of its own that refers to the
// same members.
TEST_F(PDEElementServices, ClipsShareTheirMembersAndEnumerateUntilZero)
{
    PDEClip clip = Own(VqPDEClipCreate());
    PDEPath a = Path(), b = Path(), c = Path();
    VqPDEClipAddElem(clip, -1, E(a));     // [a]
    VqPDEClipAddElem(clip, kLast, E(b));  // [a b]
    VqPDEClipAddElem(clip, 0, E(c));      // [a c b]
    ASSERT_EQ(VqPDEClipGetNumElems(clip), 3);
    EXPECT_EQ(VqPDEClipGetElem(clip, 1), E(c));
    EXPECT_EQ(RaisedCode([&] { VqPDEClipGetElem(clip, 3); }), 0x40000001);

    PDEClip copy = Own(VqPDEClipCopy(clip));
    ASSERT_EQ(VqPDEClipGetNumElems(copy), 3);
    // The handles are equal, not just the shapes, so a change made to a path through one clip
    // shows in the other.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(VqPDEClipGetElem(copy, i), VqPDEClipGetElem(clip, i));
    // Unlike most slots, the copy accepts null and returns a new empty clip, which the caller must
    // release.
    EXPECT_EQ(VqPDEClipGetNumElems(Own(VqPDEClipCopy(nullptr))), 0);

    // The procedure's state. answer is what it normally returns, and stopAt the number of the call
    // that returns 0 instead.
    struct Calls {
        int count = 0;
        ASBool answer;
        int stopAt;
    };
    // A lambda without captures, because only such a one converts to the plain function pointer
    // the slot takes. Its state travels through data.
    auto proc = [](PDEElement, void* data) -> ASBool {
        auto* calls = static_cast<Calls*>(data);
        // The count goes up before it is compared, so calls are numbered from 1 and a stopAt of -1
        // does not match.
        return ++calls->count == calls->stopAt ? 0 : calls->answer;
    };
    // The first call answers 5 and the second 0. The enumeration ends there, returns that 0 and
    // does not visit the third member.
    Calls stops{0, 5, 2};
    EXPECT_EQ(VqPDEClipEnumElems(clip, proc, &stops), 0);
    EXPECT_EQ(stops.count, 2);
    Calls all{0, 5, -1};
    // Without a 0 on the way, the result is the procedure's last answer.
    EXPECT_EQ(VqPDEClipEnumElems(clip, proc, &all), 5);
    EXPECT_EQ(all.count, 3);
    // No member means no answer, and the result is 0, the same as after a stop.
    EXPECT_EQ(VqPDEClipEnumElems(Own(VqPDEClipCreate()), proc, &all), 0);

    // Three members from index 1 would reach index 3, one past the last. The whole request is
    // refused and nothing is removed.
    EXPECT_EQ(RaisedCode([&] { VqPDEClipRemoveElems(clip, 1, 3); }), 0x40000001);
    EXPECT_EQ(VqPDEClipGetNumElems(clip), 3);
    // The arguments are a first index and a count: [a c b] loses a and c, and b moves to the
    // front.
    VqPDEClipRemoveElems(clip, 0, 2);
    EXPECT_EQ(VqPDEClipGetElem(clip, 0), E(b));
    // The members removed from one clip live on in the copy.
    EXPECT_EQ(VqPDEClipGetElem(copy, 0), E(a));
}

TEST_F(PDEElementServices, GroupHoldsAReplaceableContent)
{
    PDEGroup group = Own(VqPDEGroupCreate());
    // A new group already has an empty content. It is borrowed, and must not be used once
    // SetContent has replaced it.
    PDEContent content = VqPDEGroupGetContent(group);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(VqPDEContentGetNumElems(content), 0);
    PDEContent other = Own(VqPDEContentCreate());
    VqPDEGroupSetContent(group, other);
    EXPECT_EQ(VqPDEGroupGetContent(group), other);
    // Null is allowed and leaves the group without a content, so callers of GetContent have to
    // expect null.
    VqPDEGroupSetContent(group, nullptr);
    EXPECT_EQ(VqPDEGroupGetContent(group), nullptr);
}

TEST_F(PDEElementServices, PathSegmentsTakeTheirOperandsAndBoxesTakeEveryTransformedPoint)
{
    // a has room for the largest operand count, the six of a full curve. Entries left out of an
    // initializer are 0.
    struct Segment {
        ASInt32 code;
        ASFixed a[6];
    };
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        ASFixedMatrix matrix;
        // Size of the stored data, 4 bytes for each code and each operand. The curve row has 1 + 2
        // words for the move and 1 + 6 for the curve: 10 words, 40 bytes.
        ASInt32 bytes;
        ASFixedRect box;  // left, top, right, bottom
    };
    const ASFixedMatrix identity = {F(1), 0, 0, F(1), 0, 0};
    // Maps (x, y) to (x - y, x + y), so (10, 0) goes to (10, 10) and (0, 10) to (-10, 10).
    const ASFixedMatrix turn45 = {F(1), F(1), F(-1), F(1), 0, 0};  // a turn by 45 degrees, scaled
    // The curve's top is 100, the height of its control points, although the curve itself rises
    // only to 75. In the row with lines the left side -3 and top 4 come from the line, the right
    // side 7 and bottom -5 from control points. Closes and an unknown code supply no points, so
    // their box is all zeros.
    const Case cases[] = {
        {"rectangle scaled and moved", {{5, {0, 0, F(10), F(10)}}}, {F(2), 0, 0, F(2), F(5), F(5)}, 20,
         {F(5), F(25), F(25), F(5)}},
        // Turned, the given corners (0, 0) and (10, 10) fall on (0, 0) and
        // (0, 20): the sides of the box come from the other two.
        {"rectangle turned", {{5, {0, 0, F(10), F(10)}}}, turn45, 20, {F(-10), F(20), F(10), 0}},
        {"curve counts its control points",
         {{0, {0, 0}}, {2, {0, F(100), F(50), F(100), F(50), 0}}}, identity, 40, {0, F(100), F(50), 0}},
        {"lines, v and y curves and a close",
         {{0, {F(1), F(1)}}, {1, {F(-3), F(4)}}, {3, {F(7), F(1), F(2), F(2)}}, {6, {}}, {4, {F(0), F(-5), 0, 0}}},
         identity, 68, {F(-3), F(4), F(7), F(-5)}},
        {"closes only", {{6, {}}, {6, {}}}, identity, 8, {0, 0, 0, 0}},
        {"unknown code adds one word", {{9, {F(1), F(1)}}}, identity, 4, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDEPath path = Path();
        // Six operands are passed whatever the code; the path stores only as many as the code
        // takes. A rectangle keeps four, a close none.
        for (const Segment& s : c.segments)
            VqPDEPathAddSegment(path, s.code, s.a[0], s.a[1], s.a[2], s.a[3], s.a[4], s.a[5]);
        VqPDEElementSetMatrix(E(path), &c.matrix);
        // A null buffer asks for the size alone. The bytes depend on the segments, not on the
        // matrix.
        EXPECT_EQ(VqPDEPathGetData(path, nullptr, 0), c.bytes);
        // Sevens, so that the zero box of a path without points is seen to be written.
        ASFixedRect box{7, 7, 7, 7};
        EXPECT_TRUE(VqPDEElementGetBBox(E(path), &box));
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
    }

    // Data set whole, read back in part, and truncated operands.
    PDEPath path = Path();
    // A move that has its x but lacks its y. The incomplete pair is not taken as a point, so the
    // box below is zeros and nothing is raised.
    const ASInt32 words[] = {0, F(3)};
    VqPDEPathSetData(path, words, sizeof words);
    ASInt32 first[1] = {};
    // The buffer holds one word of the two. The result is the number of bytes copied, not the full
    // size of 8.
    EXPECT_EQ(VqPDEPathGetData(path, first, 4), 4);
    EXPECT_EQ(first[0], 0);
    ASFixedRect box{7, 7, 7, 7};
    VqPDEElementGetBBox(E(path), &box);
    EXPECT_EQ(box.left | box.top | box.right | box.bottom, 0);
    // A complete move to (0, 0), then the code 8, which is not a segment. Setting the data does
    // not check the codes, so the error comes up only when the box is asked for.
    const ASInt32 bad[] = {0, 0, 0, 8, 1, 1};
    VqPDEPathSetData(path, bad, sizeof bad);
    EXPECT_EQ(RaisedCode([&] { VqPDEElementGetBBox(E(path), &box); }), 0x40000001);

    VqPDEPathSetPaintOp(path, 5);
    EXPECT_EQ(VqPDEPathGetPaintOp(path), 5);
}

TEST_F(PDEElementServices, PatternsAndExtGStatesGiveBackTheirCosObject)
{
    const CosObj pattern = VqCosNewDict(doc, true, 1);
    CosObj back;
    VqPDEPatternGetCosObj(Own(VqPDEPatternCreate(&pattern)), &back);
    EXPECT_TRUE(VqCosObjEqual(back, pattern));
    // The document handle is compared as well, since the object has to come back usable in the
    // document it came from.
    EXPECT_EQ(back.doc, doc);
    const CosObj number = VqCosNewInteger(doc, false, 3);  // never read, never checked
    PDEExtGState gs = Own(VqPDEExtGStateCreate(&number));
    VqPDEExtGStateGetCosObj(gs, &back);
    // An integer comes back unchanged from an object meant for dictionaries, which shows that the
    // kind was not checked.
    EXPECT_EQ(VqCosIntegerValue(back), 3);
    EXPECT_EQ(VqPDEGetType(O(gs)), 10);
}

}  // namespace
