// File specifiers and the core's path names, over tables bound to a small
// fake of the core's file services: display strings are freed, held path
// names are released exactly once, and the core's failures become stored
// errors instead of escaping.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "core/hft/VqHFTCall.h"
#include "tests/util/UtilTestSupport.h"

namespace {

// A fake path name is a heap string; "null" and "raise" make the display
// service answer nothing or raise.
struct FakeCore {
    // The counters and recorded arguments are static because the fakes are plain functions reached
    // through a table, with no object to write to. They outlive a test, so SetUp resets the
    // counters.
    static inline int frees = 0;
    static inline int releases = 0;
    static inline int creates = 0;
    static inline bool createFails = false;
    static inline std::string atomName;
    static inline ASAtom atomSeen = 0;
    static inline std::string specSeen;

    static VqASPathName Make(const std::string& text)
    {
        // The opaque handle is really a pointer to a heap string. Whoever holds it must end it
        // exactly once, through Free or Release; only Release is counted.
        return reinterpret_cast<VqASPathName>(new std::string(text));
    }
    static void Free(VqASPathName p) { delete reinterpret_cast<std::string*>(p); }

    static void MemFree(void* block)
    {
        ++frees;
        std::free(block);
    }
    static char* Display(VqASFileSys fileSys, VqASPathName path)
    {
        const std::string& text = *reinterpret_cast<std::string*>(path);
        // A file system other than null also gets no answer, so a display string that comes
        // through shows that the caller passed null.
        if (fileSys != nullptr || text == "null")
            return nullptr;
        if (text == "raise")
            throw CVqException::FromCode(0x40000003);
        // strdup allocates with malloc, which is why MemFree hands the block to std::free. The
        // null and raise branches leave before this point, so they must add nothing to frees.
        return strdup(text.c_str());
    }
    static void Release(VqASFileSys, VqASPathName path)
    {
        ++releases;
        Free(path);
    }
    static ASAtom AtomFromString(const char* name)
    {
        atomName = name;
        return 77;
    }
    static VqASPathName Create(VqASFileSys fileSys, ASAtom type, const void* spec, const void* zero)
    {
        ++creates;
        atomSeen = type;
        // The arguments are recorded before the refusal below, so a failing call still counts and
        // shows what it was given. The text is copied because the caller's buffer need not outlive
        // the call.
        specSeen = static_cast<const char*>(spec);
        if (createFails || fileSys || zero)
            return nullptr;
        return Make(specSeen);
    }
};

class CorePathName : public utiltest::ErrorsCleared {
protected:
    HFTProc as_[128] = {};
    HFTProc services_[32] = {};
    HFT base_[vq::hft::kCopiedEntryCount] = {};

    void SetUp() override
    {
        ErrorsCleared::SetUp();
        FakeCore::frees = FakeCore::releases = FakeCore::creates = 0;
        FakeCore::createFails = false;
        // A slot carries no signature, so each fake must keep the parameters and result with which
        // its slot is called. Slots left null have no service behind them.
        as_[3] = reinterpret_cast<HFTProc>(&FakeCore::MemFree);
        as_[25] = reinterpret_cast<HFTProc>(&FakeCore::Release);
        as_[52] = reinterpret_cast<HFTProc>(&FakeCore::Create);
        as_[75] = reinterpret_cast<HFTProc>(&FakeCore::Display);
        services_[5] = reinterpret_cast<HFTProc>(&FakeCore::AtomFromString);
        base_[vq::hft::kServicesHFT] = services_;
        base_[vq::hft::kASHFT] = as_;
        // Binding comes after the tables are filled, and TearDown unbinds before these member
        // arrays are destroyed, so no later test can reach them.
        vq::hft::Bind(base_);
    }
    void TearDown() override
    {
        vq::hft::Bind(nullptr);
        ErrorsCleared::TearDown();
    }
};

TEST_F(CorePathName, SetTakesTheDisplayStringAndFreesIt)
{
    struct Case {
        const char* name;
        std::string pathName;
        std::u16string expected;
        int frees;
    } cases[] = {
        {"a path", "/from/core/\xc3\xa9.pdf", u"/from/core/\u00e9.pdf", 1},
        {"no display string", "null", u"", 0},
        {"the core raises", "raise", u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gBPErrors.Clear();
        FakeCore::frees = 0;
        VqASPathName pathName = FakeCore::Make(c.pathName);
        // The specifier starts with a path so that a failed Set is seen to empty it, not merely to
        // leave it alone.
        CBPFileSpec spec(u"/before");
        spec.Set(pathName);
        EXPECT_EQ(spec.Path(), c.expected);
        EXPECT_EQ(FakeCore::frees, c.frees);
        // An empty expected path doubles as the mark of a failing case.
        if (c.expected.empty()) {
            ExpectLast(18031, 0);
        } else {
            EXPECT_EQ(gBPErrors.GetCount(), 0);
        }
        // The constructor goes through the same conversion and frees its own display string, so
        // the count of frees had to be checked before this line.
        const CBPFileSpec constructed(pathName);
        EXPECT_EQ(constructed.Path(), c.expected);
        // Set and the constructor only read the path name; the test still owns it. Free is used
        // here, not Release, so the release counter stays untouched.
        FakeCore::Free(pathName);
    }

    // Without the core's tables the service is missing; that is stored too.
    vq::hft::Bind(nullptr);
    gBPErrors.Clear();
    VqASPathName pathName = FakeCore::Make("/x");
    CBPFileSpec spec(u"/before");
    spec.Set(pathName);
    EXPECT_EQ(spec.Path(), u"");
    ExpectLast(18031, 0);
    FakeCore::Free(pathName);
}

TEST_F(CorePathName, AppendTakesTheDisplayStringAsComponent)
{
    VqASPathName good = FakeCore::Make("b.pdf");
    VqASPathName bad = FakeCore::Make("raise");
    CBPFileSpec spec(u"/a");
    spec.Append(good);
    EXPECT_EQ(spec.Path(), u"/a/b.pdf");
    EXPECT_EQ(FakeCore::frees, 1);
    // Unlike Set, a failed Append keeps the old path: nothing is added, not even the separator.
    spec.Append(bad);
    EXPECT_EQ(spec.Path(), u"/a/b.pdf");
    ExpectLast(18057, 0);
    FakeCore::Free(good);
    FakeCore::Free(bad);
}

TEST_F(CorePathName, GetASPathNameHoldsOnePathNameAtATime)
{
    {
        CBPFileSpec spec(u"/x/\u00e9.pdf");
        VqASPathName first = spec.GetASPathName();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(FakeCore::atomName, "Cstring");
        EXPECT_EQ(FakeCore::atomSeen, 77);
        EXPECT_EQ(FakeCore::specSeen, "/x/\xc3\xa9.pdf");
        EXPECT_EQ(FakeCore::releases, 0);

        VqASPathName second = spec.GetASPathName();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(FakeCore::releases, 1);  // the first one went
        EXPECT_EQ(FakeCore::creates, 2);
    }
    EXPECT_EQ(FakeCore::releases, 2);  // and the second with the specifier
    EXPECT_EQ(gBPErrors.GetCount(), 0);

    // A path without a UTF-8 form, or a core that makes no path name: null and 18032.
    const char16_t lone[] = {u'/', 0xDC00, 0};
    CBPFileSpec bad(lone);
    EXPECT_EQ(bad.GetASPathName(), nullptr);
    ExpectLast(18032, 0);
    // The count is still 2 because the lone surrogate fails in the conversion to UTF-8, before the
    // core is asked to create anything.
    EXPECT_EQ(FakeCore::creates, 2);

    FakeCore::createFails = true;
    CBPFileSpec refused(u"/y");
    EXPECT_EQ(refused.GetASPathName(), nullptr);
    ExpectLast(18032, 0);
}

}  // namespace
