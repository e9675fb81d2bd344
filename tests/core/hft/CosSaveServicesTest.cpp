// Saving through CosHFT: a full save and the open of what it wrote, the
// progress monitor's calls, and the service that never saves.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/core/hft/CosTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using namespace vq::hft;

// Each test takes the fixture's new document, has Create make a file in a temporary folder, and
// closes that file itself. Params supplies a zeroed save record, to which a test adds a monitor or
// a wrong size. The monitor's callbacks are plain functions without captures, so they reach the
// Calls log only through the data pointer that the save record carries beside the monitor. Results
// are judged by reopening the file, by the order of the recorded calls, or by the code raised.
class CosSaveServices : public vqtest::CosTablesTest {
protected:
    VqASPathName Path(const std::string& text)
    {
        // The caller owns the returned path name and gives it back with VqASFileSysReleasePath, as
        // Create does once the open has returned.
        return VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), text.c_str(), nullptr);
    }
    VqASFile Create(const std::string& text)
    {
        VqASPathName name = Path(text);
        VqASFile file = nullptr;
        // EXPECT rather than ASSERT lets the helper go on after a failed open, so the path name is
        // still released.
        EXPECT_EQ(VqASFileSysOpenFile(nullptr, name, kVqASFileModeWrite | kVqASFileModeCreate, &file), 0);
        VqASFileSysReleasePath(nullptr, name);
        return file;
    }
    static CosDocSaveParamsRec Params()
    {
        CosDocSaveParamsRec p{};
        p.size = sizeof p;
        return p;
    }

    vqtest::TempDir dir_{"vq-save-services"};
};

// What a monitor was told, in order.
struct Calls {
    std::vector<std::string> log;
    ASInt32 value = 0;
};

ASProgressMonitorRec RecordingMonitor()
{
    ASProgressMonitorRec m{};
    m.size = sizeof m;
    m.beginOperation = [](void* d) -> ASBool {
        static_cast<Calls*>(d)->log.push_back("begin");
        return 1;
    };
    m.endOperation = [](void* d) { static_cast<Calls*>(d)->log.push_back("end"); };
    m.setDuration = [](ASInt32 n, void* d) { static_cast<Calls*>(d)->log.push_back("duration " + std::to_string(n)); };
    m.setCurrValue = [](ASInt32 n, void* d) {
        static_cast<Calls*>(d)->value = n;
        static_cast<Calls*>(d)->log.push_back("value " + std::to_string(n));
    };
    // Hands back the last value set, so a caller that steps on from the current value sees its own
    // progress.
    m.getCurrValue = [](void* d) -> ASInt32 { return static_cast<Calls*>(d)->value; };
    m.setText = [](ASText t, void* d) {
        static_cast<Calls*>(d)->log.push_back(std::string("text ") + VqASTextGetScriptString(t, 0));
    };
    return m;
}

TEST_F(CosSaveServices, AFullSaveOpensAgainThroughTheTables)
{
    // The 0 makes the string a direct object that takes no number, which is why the Info
    // dictionary gets 2, the next after the catalog's 1.
    VqCosDictPut(VqCosDocGetRoot(doc), Atom("Marker"), VqCosNewString(doc, 0, "kept", 4));
    const std::string path = (dir_.path() / "saved.pdf").string();
    VqASFile file = Create(path);
    CosDocSaveParamsRec params = Params();
    VqCosDocSaveWithParams(doc, file, kCosSaveFullSave, &params);
    VqASFileClose(file);

    VqASPathName name = Path(path);
    CosDocOpenParamsRec open{sizeof(CosDocOpenParamsRec), 0, nullptr, name, nullptr, 0};
    const CosDoc back = VqCosDocOpenWithParams(&open);
    VqASFileSysReleasePath(nullptr, name);
    ASInt32 n = 0;
    const char* text = VqCosStringValue(VqCosDictGet(VqCosDocGetRoot(back), Atom("Marker")), &n);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), "kept");
    EXPECT_EQ(VqCosObjGetID(VqCosDocGetInfoDict(back)), 2u) << "the Info dictionary the save added";
    VqCosDocClose(back);
}

TEST_F(CosSaveServices, AMonitorFollowsCollectionAndWriting)
{
    VqCosNewDict(doc, 1, 0);  // number 2, reached by nothing
    Calls calls;
    ASProgressMonitorRec monitor = RecordingMonitor();
    CosDocSaveParamsRec params = Params();
    params.monitor = &monitor;
    params.monitorData = &calls;
    VqASFile file = Create((dir_.path() / "monitored.pdf").string());
    VqCosDocSaveWithParams(doc, file, kCosSaveFullSave | kCosSaveGarbageCollect, &params);
    VqASFileClose(file);

    // Catalog, the orphan and the new Info: four numbers with 0.
    const std::vector<std::string> expected = {
        "begin",
        "duration 4",
        "text Removing unused objects...",
        "value 1",  // the catalog, reached from the trailer
        "value 2",  // the Info dictionary
        "value 4",
        "duration 4",
        "text Saving objects...",
        "value 1",
        "value 2",
        "value 3",
        "value 4",
        "end",
    };
    // In the collecting pass the orphan gives no step of its own, so the count jumps from 2 to the
    // full 4; the writing pass steps through 1 to 4 without a gap. One begin and one end enclose
    // both passes.
    EXPECT_EQ(calls.log, expected);
}

TEST_F(CosSaveServices, SaveToFileNeverSaves)
{
    VqASFile file = Create((dir_.path() / "never.pdf").string());
    CosDocSaveParamsRec params = Params();
    EXPECT_EQ(RaisedCode([&] { VqCosDocSaveToFile(doc, file, kCosSaveFullSave, &params); }), 0x40000009);
    EXPECT_EQ(RaisedCode([&] { VqCosDocSaveToFile(doc, nullptr, kCosSaveFullSave, &params); }), 0x40000003);
    // Only the size differs from the first call, so the other code shows that the record's size is
    // checked before the service gives its usual refusal.
    params.size = 28;
    EXPECT_EQ(RaisedCode([&] { VqCosDocSaveToFile(doc, file, kCosSaveFullSave, &params); }), 0x40000003);
    VqASFileClose(file);
}

}  // namespace
