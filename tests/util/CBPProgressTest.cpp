// Progress on the host's monitor and its busy cursor, through a fake host
// table: values the monitor receives, the cursor shown and given back, a
// run without a document or without the host, and a long write that reports
// as it goes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "Libraries/ZURid/Utilities/pdf/CBPAcroTIFFImage.h"
#include "Libraries/ZURid/Utilities/pdf/CBPProgress.h"
#include "tests/util/ImageFixture.h"

namespace {

using namespace vq::hft;
using namespace ZURID_NS;

// The host's side: one monitor and one current cursor.
struct FakeHost {
    // The table procs below are lambdas without captures, so they can become plain function
    // pointers, and they reach the host under test through this static pointer. The monitor's
    // callbacks need no such route: they get the host back as their data argument.
    static FakeHost* current;

    bool haveDocument = true;
    int begun = 0;
    int ended = 0;
    // Starts at -1, so a duration that was never set differs from one set to 0.
    ASInt32 duration = -1;
    ASInt32 value = 0;
    std::vector<ASInt32> values;
    std::string text;
    AVCursor cursor = Cursor(213);  // the arrow
    ASProgressMonitorRec record{};
    // The constructor fills slots 15, 160, 161 and 162; the others stay null.
    std::vector<HFTProc> table = std::vector<HFTProc>(700, nullptr);

    // Makes a handle out of the bare id. It points at nothing and serves for comparison alone.
    static AVCursor Cursor(ASInt32 id) { return reinterpret_cast<AVCursor>(static_cast<std::uintptr_t>(id)); }

    FakeHost()
    {
        record.size = sizeof record;
        record.beginOperation = [](void* data) -> ASBool {
            ++static_cast<FakeHost*>(data)->begun;
            return 1;
        };
        record.endOperation = [](void* data) { ++static_cast<FakeHost*>(data)->ended; };
        record.setDuration = [](ASInt32 d, void* data) { static_cast<FakeHost*>(data)->duration = d; };
        record.setCurrValue = [](ASInt32 v, void* data) {
            static_cast<FakeHost*>(data)->value = v;
            static_cast<FakeHost*>(data)->values.push_back(v);
        };
        record.getDuration = [](void* data) { return static_cast<FakeHost*>(data)->duration; };
        record.getCurrValue = [](void* data) { return static_cast<FakeHost*>(data)->value; };
        record.setText = [](ASText t, void* data) {
            static_cast<FakeHost*>(data)->text = VqASTextGetScriptString(t, 0);
        };
        using MonitorProc = ASProgressMonitor (*)(void**);
        using StandardProc = AVCursor (*)(ASInt32);
        using SetProc = AVCursor (*)(AVCursor);
        using GetProc = AVCursor (*)();
        // The inner cast turns the lambda into a function pointer of the exact signature, the
        // outer one erases that type for the table. A caller has to cast back to the same
        // signature. Without a document the result is null and *data is left unset.
        table[15] = reinterpret_cast<HFTProc>(static_cast<MonitorProc>([](void** data) -> ASProgressMonitor {
            if (!current->haveDocument)
                return nullptr;
            *data = current;
            return &current->record;
        }));
        table[160] = reinterpret_cast<HFTProc>(static_cast<StandardProc>([](ASInt32 id) { return Cursor(id); }));
        // Hands back the cursor it replaces.
        table[161] = reinterpret_cast<HFTProc>(static_cast<SetProc>([](AVCursor c) {
            const AVCursor before = current->cursor;
            current->cursor = c;
            return before;
        }));
        table[162] = reinterpret_cast<HFTProc>(static_cast<GetProc>([] { return current->cursor; }));
    }
};
FakeHost* FakeHost::current = nullptr;

class Progress : public imagetest::ImageFiles {
protected:
    void SetUp() override
    {
        ImageFiles::SetUp();
        FakeHost::current = &host;
        // The table entry is global, so the old one is kept for TearDown. The pointer put in its
        // place stays valid because host is a member of the fixture and its table is never
        // resized.
        saved_ = gTables[kAVHFT];
        gTables[kAVHFT] = TablePair{host.table.data(), kHFTVersion};
    }
    void TearDown() override
    {
        // Put back before the base class tears down, so that no later code finds a pointer into
        // this fixture's host.
        gTables[kAVHFT] = saved_;
        FakeHost::current = nullptr;
        ImageFiles::TearDown();
    }
    FakeHost host;

private:
    TablePair saved_{};
};

TEST_F(Progress, AdvancesAddUpOnTheMonitorUnderTheBusyCursor)
{
    CBPProgress progress;
    progress.Begin(10);
    EXPECT_EQ(host.begun, 1);
    EXPECT_EQ(host.duration, 10);
    EXPECT_EQ(host.cursor, FakeHost::Cursor(kBPWaitCursor));
    for (int i = 0; i < 3; ++i)
        progress.Advance(1);
    // The monitor takes absolute values, so three advances of 1 must arrive as a running total of
    // 3.
    EXPECT_EQ(host.value, 3);
    progress.SetText("Reading image");
    EXPECT_EQ(host.text, "Reading image");
    EXPECT_FALSE(progress.IsStopped());
    progress.End();
    EXPECT_EQ(host.ended, 1);
    // 213 is the cursor that was current before Begin, not a fixed default set by End.
    EXPECT_EQ(host.cursor, FakeHost::Cursor(213));
}

TEST_F(Progress, WithoutADocumentOnlyTheCursorChanges)
{
    host.haveDocument = false;
    CBPProgress progress;
    progress.Begin(10);
    EXPECT_EQ(host.cursor, FakeHost::Cursor(kBPWaitCursor));
    // The monitor is null from Begin on, so each of these calls must pass without reaching a
    // callback.
    progress.Advance(4);
    progress.SetValue(5);
    progress.SetText("nothing");
    progress.End();
    EXPECT_EQ(host.begun, 0);
    EXPECT_EQ(host.ended, 0);
    EXPECT_TRUE(host.values.empty());
    EXPECT_TRUE(host.text.empty());
    EXPECT_EQ(host.cursor, FakeHost::Cursor(213));
    EXPECT_FALSE(progress.IsStopped());
}

TEST_F(Progress, WithoutTheHostNothingIsShownAndNothingFails)
{
    // A null table plays the absent host. TearDown puts back the entry saved in SetUp, whatever is
    // set here.
    gTables[kAVHFT] = TablePair{nullptr, kHFTVersion};
    CBPProgress progress;
    progress.Begin(10);
    progress.Advance(1);
    progress.SetValue(2);
    progress.SetText("no host");
    progress.End();
    EXPECT_FALSE(progress.IsStopped());
    EXPECT_EQ(host.begun, 0);
}

TEST_F(Progress, ALongTiffWriteReportsEveryStrip)
{
    // 64 rows of 1,024 bytes: strips of 16 rows, four of them.
    const CosObj image = MakeImage(1024, 64, "/ColorSpace /DeviceGray /BitsPerComponent 8", std::string(65536, 'x'));
    const std::string out = Out("progress.tif");
    CBPFileSpec spec(out.c_str());
    CBPAcroTIFFImage writer(&spec);
    CBPProgress progress;
    // The test calls neither Begin nor End itself, so the counts of one each below come from the
    // writer.
    ASSERT_TRUE(writer.WriteImageFile(image, &progress, 0));
    EXPECT_EQ(host.begun, 1);
    EXPECT_EQ(host.ended, 1);
    EXPECT_EQ(host.duration, 65536);
    // The values are bytes done so far: 16 rows of 1,024 bytes add 16,384 per strip, and the
    // fourth reaches the duration, 65,536.
    EXPECT_EQ(host.values, (std::vector<ASInt32>{16384, 32768, 49152, 65536}));
    EXPECT_EQ(host.cursor, FakeHost::Cursor(213));
}

}  // namespace
