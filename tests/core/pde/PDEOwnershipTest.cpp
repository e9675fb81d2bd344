// Counted references inside the page content layer: what destroying an
// element gives back, insertions that cannot take a reference, containers
// without content, and the record operations that keep shared objects alive.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "core/app/CVqCoreApp.h"
#include "core/as/CVqAtomManagement.h"
#include "core/hft/VqServices.h"
#include "core/pde/CVqPDEClip.h"
#include "core/pde/CVqPDEColorSpace.h"
#include "core/pde/CVqPDEContainer.h"
#include "core/pde/CVqPDEContent.h"
#include "core/pde/CVqPDEDefaults.h"
#include "core/pde/CVqPDEGroup.h"
#include "core/pde/CVqPDEPath.h"
#include "core/pde/CVqPDEPattern.h"
#include "core/pde/VqPDEGState.h"
#include "tests/support/RaisedCode.h"

extern "C" ASInt32 InitializeApp();
extern "C" ASInt32 TerminateApp();

namespace {

// Counts destructions of each kind the fixture makes.
int gDestroyed = 0;
template <class Kind>
class Counted : public Kind {
public:
    ~Counted() override { ++gDestroyed; }
};

class PDEOwnership : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(InitializeApp(), 1); }
    static void TearDownTestSuite() { TerminateApp(); }
    void SetUp() override { gDestroyed = 0; }
};

TEST_F(PDEOwnership, DestroyingAnElementReleasesChildrenClipAndGraphicsStateObjectsOnce)
{
    // The test keeps one reference on the clip, its member and the objects of
    // the record; the content, its child and grandchild belong to the tree.
    auto* space = new Counted<CVqPDEColorSpace>();
    auto* pattern = new Counted<CVqPDEPattern>();
    auto* clip = new Counted<CVqPDEClip>();
    auto* member = new Counted<CVqPDEPath>();
    const std::initializer_list<CVqPDEObject*> kept = {space, pattern, clip, member};
    for (CVqPDEObject* o : kept)
        ASSERT_TRUE(o->Acquire());

    auto* parent = new Counted<CVqPDEContent>();
    auto* child = new Counted<CVqPDEPath>();
    auto* grandchild = new Counted<CVqPDEPath>();
    ASSERT_TRUE(clip->InsertChild(CVqPDEElement::kLastIndex, member));
    PDEGState gs = child->GState();
    gs.fillColorSpec.space = space;
    gs.strokeColorSpec.space = space;
    gs.fillColorSpec.value.pattern = pattern;
    ASSERT_TRUE(child->SetGState(&gs, sizeof gs));
    ASSERT_TRUE(child->SetClip(clip));
    ASSERT_TRUE(parent->SetClip(clip));
    ASSERT_TRUE(child->InsertChild(0, grandchild));
    ASSERT_TRUE(parent->InsertChild(0, child));
    // The creators' references pass to the tree.
    CVqPDEObject::ReleaseRef(grandchild);
    CVqPDEObject::ReleaseRef(child);
    EXPECT_EQ(space->GetRefCount(), 3);
    EXPECT_EQ(clip->GetRefCount(), 3);

    CVqPDEObject::ReleaseRef(parent);
    EXPECT_EQ(gDestroyed, 3);  // content, child and grandchild
    for (CVqPDEObject* o : kept)
        EXPECT_EQ(o->GetRefCount(), o == member ? 2 : 1) << o->GetType();

    // Dropping the test's references then destroys each of them once.
    for (CVqPDEObject* o : kept)
        for (int i = o->GetRefCount(); i >= 0; --i)
            CVqPDEObject::ReleaseRef(o);
    EXPECT_EQ(gDestroyed, 7);
}

TEST_F(PDEOwnership, AnInsertionThatCannotTakeAReferenceLeavesTheListAsItWas)
{
    CVqPDEContent content;
    auto* full = new CVqPDEPath();
    for (int i = 0; i < CVqPDEObject::kMaxHeldCount; ++i)
        ASSERT_TRUE(full->Acquire());
    EXPECT_FALSE(content.InsertChild(0, full));
    ASSERT_NE(CVqLibError::GetLastErrorData(), nullptr);
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Description(), "Cannot insert an element into the array of elements.");
    ASInt32 count = -1;
    content.GetChildCount(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(full->GetRefCount(), CVqPDEObject::kMaxHeldCount);
    while (full->GetRefCount() > 0)
        full->Release();
    delete full;

    // Through the table: raised, and the content still empty.
    PDEContent viaTable = VqPDEContentCreate();
    PDEPath path = VqPDEPathCreate();
    for (int i = 0; i < CVqPDEObject::kMaxHeldCount; ++i)
        path->Acquire();
    EXPECT_EQ(vqtest::RaisedCode([&] { VqPDEContentAddElem(viaTable, 0, path); }), 0x40000001);
    EXPECT_EQ(VqPDEContentGetNumElems(viaTable), 0);
    while (path->GetRefCount() > 0)
        path->Release();
    VqPDERelease(path);
    VqPDERelease(viaTable);
}

TEST_F(PDEOwnership, AContainerInsertsIntoItsContentAndRefusesElementsWithoutOne)
{
    PDEContainer container = VqPDEContainerCreate(VqAtom(VqPredefinedAtom::Font), nullptr, 0);
    PDEPath path = VqPDEPathCreate();
    ASSERT_TRUE(container->InsertChild(CVqPDEElement::kLastIndex, path));
    EXPECT_EQ(VqPDEContentGetNumElems(container->GetContent()), 1);
    EXPECT_EQ(container->GetChild(0), path);
    ASInt32 own = -1;
    container->GetChildCount(&own);
    EXPECT_EQ(own, 0);

    ASSERT_TRUE(container->SetContent(nullptr));
    EXPECT_FALSE(container->InsertChild(0, path));
    EXPECT_EQ(CVqLibError::GetLastErrorData()->Code(), 0x40100002);
    EXPECT_EQ(container->GetChild(0), nullptr);
    EXPECT_EQ(container->GetLastChild(), nullptr);
    EXPECT_EQ(path->GetRefCount(), 0);  // the content that held it is gone
    VqPDERelease(path);
    VqPDERelease(container);
}

TEST_F(PDEOwnership, SettingARecordThatNamesTheSameObjectsKeepsThemAlive)
{
    // The only references on these spaces are the element's: a release before
    // the acquire would destroy them.
    PDEPath path = VqPDEPathCreate();
    PDEGState gs = path->GState();
    gs.fillColorSpec.space = VqPDEColorSpaceCreateFromName(VqAtom(VqPredefinedAtom::DeviceRGB));
    ASSERT_TRUE(path->SetGState(&gs, sizeof gs));
    CVqPDEObject::ReleaseRef(gs.fillColorSpec.space);  // the creator's reference
    ASSERT_EQ(gs.fillColorSpec.space->GetRefCount(), 0);

    gs.lineWidth = 5 * ASFixedOne;
    ASSERT_TRUE(path->SetGState(&gs, sizeof gs));
    // A short record changes only its prefix and keeps the rest's references.
    ASSERT_TRUE(path->SetGState(&gs, 4));
    EXPECT_EQ(path->GState().lineWidth, 5 * ASFixedOne);
    EXPECT_EQ(VqPDEColorSpaceGetNumComps(path->GState().fillColorSpec.space), 3);
    VqPDERelease(path);
}

TEST_F(PDEOwnership, ARecordWhoseObjectsCannotAllBeAcquiredTakesNone)
{
    CVqPDEColorSpace free;
    CVqPDEColorSpace full;
    for (int i = 0; i < CVqPDEObject::kMaxHeldCount; ++i)
        ASSERT_TRUE(full.Acquire());
    PDEGState record{};
    record.strokeColorSpec.space = &free;  // acquired before the fill space
    record.fillColorSpec.space = &full;
    EXPECT_FALSE(PDEGStateAcquire(record));
    EXPECT_EQ(free.GetRefCount(), 0);

    // An element given that record keeps the one it had.
    PDEPath path = VqPDEPathCreate();
    const PDEGState before = path->GState();
    EXPECT_EQ(vqtest::RaisedCode([&] { VqPDEElementSetGState(path, &record, sizeof record); }), 0x40000001);
    EXPECT_EQ(path->GState().fillColorSpec.space, before.fillColorSpec.space);
    EXPECT_EQ(free.GetRefCount(), 0);
    VqPDERelease(path);
    while (full.GetRefCount() > 0)
        full.Release();
}

// The default state's colour spaces are held by every element of every page:
// past 65535 holders they still count each one (the table's own acquire
// stops there), and an element made when one of them is full holds none of
// them and gives back none it did not take (it gave back references of other
// holders, which freed the space under them).
TEST_F(PDEOwnership, TheDefaultSpacesCountEveryHolderAndAFullOneIsNeverGivenBackUntaken)
{
    auto* space = reinterpret_cast<CVqPDEObject*>(CVqPDEDefaults::Instance().GetDefaultGState().fillColorSpec.space);
    ASSERT_NE(space, nullptr);
    const ASInt32 start = space->GetRefCount();
    std::vector<PDEPath> paths;
    for (int i = 0; i < 70000; ++i)
        paths.push_back(VqPDEPathCreate());
    EXPECT_GE(space->GetRefCount(), start + 70000);
    EXPECT_EQ(vqtest::RaisedCode([&] { VqPDEAcquire(reinterpret_cast<PDEObject>(space)); }), 0x40000001);
    for (PDEPath p : paths)
        VqPDERelease(p);
    EXPECT_EQ(space->GetRefCount(), start);

    while (space->GetRefCount() < CVqPDEObject::kMaxHeldCount)
        space->Acquire();
    PDEPath starved = VqPDEPathCreate();
    EXPECT_EQ(starved->GState().fillColorSpec.space, nullptr);
    EXPECT_EQ(space->GetRefCount(), CVqPDEObject::kMaxHeldCount);
    VqPDERelease(starved);
    EXPECT_EQ(space->GetRefCount(), CVqPDEObject::kMaxHeldCount);
    while (space->GetRefCount() > start)
        space->Release();
}

}  // namespace

// Linking an element under one it already reaches would make a cycle that
// never frees and that every walk would follow for ever: each such link is
// refused and leaves the counts as they were, while sharing one element in
// two places stays allowed.
TEST_F(PDEOwnership, LinksThatWouldMakeACycleAreRefused)
{
    constexpr ASInt32 kAfterLast = 0x7FFFFFFF;
    PDEContent content = VqPDEContentCreate();
    PDEContainer container = VqPDEContainerCreate(VqAtom(VqPredefinedAtom::Font), nullptr, 0);
    PDEGroup group = VqPDEGroupCreate();
    PDEClip clip = VqPDEClipCreate();
    PDEPath path = VqPDEPathCreate();
    ASSERT_EQ(VqPDEContentAddElem(content, kAfterLast, container), 1);
    ASSERT_EQ(VqPDEContentAddElem(container->GetContent(), kAfterLast, group), 1);
    ASSERT_EQ(VqPDEClipAddElem(clip, kAfterLast, container), 1);
    ASSERT_EQ(VqPDEContentAddElem(container->GetContent(), kAfterLast, path), 1);
    ASSERT_EQ(VqPDEContentAddElem(group->GetContent(), kAfterLast, path), 1);  // shared, no cycle

    struct Row {
        const char* what;
        std::function<void()> link;
    };
    const Row rows[] = {
        {"a content into itself", [&] { VqPDEContentAddElem(content, kAfterLast, content); }},
        {"a content into a container it holds",
         [&] { VqPDEContentAddElem(container->GetContent(), kAfterLast, content); }},
        {"a container into its own content",
         [&] { VqPDEContentAddElem(container->GetContent(), kAfterLast, container); }},
        {"a group's content holding the group", [&] {
             PDEContent holder = VqPDEContentCreate();
             VqPDEContentAddElem(holder, kAfterLast, group);
             try {
                 VqPDEGroupSetContent(group, holder);
             } catch (...) {
                 VqPDERelease(holder);
                 throw;
             }
         }},
        {"a container's content that holds the container", [&] { VqPDEContainerSetContent(container, content); }},
        {"a clip that holds the element", [&] { VqPDEElementSetClip(group, clip); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ASInt32 counts[] = {content->GetRefCount(), container->GetRefCount(), group->GetRefCount(),
                                  clip->GetRefCount()};
        EXPECT_EQ(vqtest::RaisedCode(row.link), 0x40000003u);
        const ASInt32 after[] = {content->GetRefCount(), container->GetRefCount(), group->GetRefCount(),
                                 clip->GetRefCount()};
        EXPECT_TRUE(std::equal(std::begin(counts), std::end(counts), std::begin(after)));
    }
    EXPECT_EQ(VqPDEContentGetNumElems(content), 1);
    EXPECT_EQ(group->GetClip(), nullptr);

    // Everything is still freed once: the tree has no cycle to keep it alive.
    VqPDERelease(path);
    VqPDERelease(clip);
    VqPDERelease(group);
    VqPDERelease(container);
    VqPDERelease(content);
}
