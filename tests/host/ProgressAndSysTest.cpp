// The progress monitor of the active document as the core and plug-ins
// drive it, and the small system services: modifier keys, mouse, cursors,
// colours and a form's box and matrix.

#include "host/app/CVqASProgressMonitor.h"
#include "host/app/VqAVSys.h"
#include "tests/host/DocumentSupport.h"

namespace {

using namespace vq::hft;

using ProgressAndSys = hosttest::DocumentTest;

TEST_F(ProgressAndSys, TheMonitorReportsOnlyWhileTheActiveDocumentIsInProgress)
{
    void* client = &client;
    // No document: nothing to report on.
    EXPECT_EQ(VqAVAppGetDocProgressMonitor(&client), nullptr);
    EXPECT_EQ(client, nullptr);
    CVqAVDoc* doc = Open(Copy("security/plain.pdf", "doc.pdf"));
    ASSERT_NE(doc, nullptr);
    ASProgressMonitor monitor = VqAVAppGetDocProgressMonitor(&client);
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->size, sizeof(ASProgressMonitorRec));
    EXPECT_EQ(client, doc->ProgressClientData());
    const CVqASProgressMonitor& state = doc->GetProgressBar();

    EXPECT_EQ(monitor->getCurrValue(client), -1);
    EXPECT_EQ(monitor->getDuration(client), -1);
    monitor->setDuration(200, client);  // not running: not kept
    EXPECT_EQ(state.Duration(), 0);

    EXPECT_EQ(monitor->beginOperation(client), 1);
    EXPECT_TRUE(state.InProgress());
    EXPECT_EQ(ui.progressUpdates.back(), &state);
    EXPECT_EQ(monitor->beginOperation(client), 1) << "a second begin changes nothing";
    monitor->setDuration(200, client);
    monitor->setCurrValue(50, client);
    EXPECT_EQ(monitor->getDuration(client), 200);
    EXPECT_EQ(monitor->getCurrValue(client), 50);

    // A text kept only when it fits the element (6 pixels a byte here, 200
    // wide, 4 to spare).
    ASText fits = VqASTextFromScriptString("Saving", 0);
    ASText wide = VqASTextFromScriptString(std::string(40, 'w').c_str(), 0);
    monitor->setText(fits, client);
    monitor->setText(wide, client);
    EXPECT_EQ(state.Text(), "Saving");
    VqASTextDestroy(fits);
    VqASTextDestroy(wide);
    VqAVDocProgressSetState(1);
    EXPECT_TRUE(state.TextOnly());

    monitor->endOperation(client);
    EXPECT_FALSE(state.InProgress());
    EXPECT_EQ(monitor->getDuration(client), -1);
    EXPECT_EQ(state.Value(), 0);
    EXPECT_TRUE(state.Text().empty());
    EXPECT_FALSE(state.TextOnly());

    // The procedures act on whichever document is active now.
    CVqAVDoc* other = Open(Copy("security/plain.pdf", "other.pdf"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(monitor->beginOperation(client), 1);
    EXPECT_TRUE(other->GetProgressBar().InProgress());
    EXPECT_FALSE(state.InProgress());
    monitor->endOperation(client);
}

TEST_F(ProgressAndSys, ASaveReportsThroughTheMonitor)
{
    CVqAVDoc* doc = Open(Copy("security/plain.pdf", "doc.pdf"));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->OnSaveDocument((dir.path() / "copy.pdf").string()));
    // The core began and ended the operation on the document's state.
    EXPECT_GE(ui.progressUpdates.size(), 2u);
    EXPECT_FALSE(doc->GetProgressBar().InProgress());
}

TEST_F(ProgressAndSys, KeysMouseAndCursors)
{
    struct KeyCase {
        const char* name;
        AVModifierKeys keys;
        ASUns16 mask;
    };
    const KeyCase keys[] = {
        {"nothing held", {}, 0},
        {"Shift and Control", {true, true, false}, 3},
        {"Control and Space", {false, true, true}, 66},
    };
    for (const KeyCase& c : keys) {
        ui.keys = c.keys;
        EXPECT_EQ(VqAVSysGetModifiers(), c.mask) << c.name;
    }
    EXPECT_FALSE(VqAVSysMouseIsStillDown());
    ui.middleDown = true;
    EXPECT_TRUE(VqAVSysMouseIsStillDown());

    // 226 and 244 are one cursor; an id the program has no cursor for is null.
    EXPECT_EQ(StandardCursorSpec(226).shape, AVCursorShape::SizeAll);
    EXPECT_EQ(StandardCursorSpec(244).shape, AVCursorShape::SizeAll);
    EXPECT_EQ(StandardCursorSpec(239).shape, AVCursorShape::IBeam);
    EXPECT_EQ(StandardCursorSpec(232).shape, AVCursorShape::Icon);
    EXPECT_EQ(VqAVSysGetStandardCursor(500), nullptr);
    AVCursor wait = VqAVSysGetStandardCursor(258);
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(ui.cursorSpecs.back().shape, AVCursorShape::Wait);
    // Setting returns the cursor that was; setting the current one again
    // changes nothing.
    EXPECT_EQ(VqAVSysSetCursor(wait), nullptr);
    EXPECT_EQ(VqAVSysGetCursor(), wait);
    EXPECT_EQ(VqAVSysSetCursor(wait), wait);
}

TEST_F(ProgressAndSys, ColoursAndFormBoxes)
{
    auto fixed = [](double v) { return static_cast<ASFixed>(v * 65536); };
    struct ColourCase {
        const char* name;
        PDColorValue value;
        ASUns32 rgb;
    };
    const ColourCase colours[] = {
        {"half gray", {0, {fixed(0.5)}}, 0x7F7F7F},
        {"red", {1, {fixed(1), 0, 0}}, 0x0000FF},
        {"blue", {1, {0, 0, fixed(1)}}, 0xFF0000},
        {"CMYK", {2, {fixed(1), 0, 0, 0}}, 0},
    };
    for (const ColourCase& c : colours)
        EXPECT_EQ(ColorValueToCOLORREF(c.value), c.rgb) << c.name;
    const ASFixed half = fixed(0.5);
    EXPECT_DOUBLE_EQ(FixedToDouble(&half), 0.5);

    CVqAVDoc* doc = Open(Write("forms.pdf", hosttest::OnePagePdf(
                                                "", {{4, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 20] "
                                                         "/Matrix [1 0 0 1 5 6] /Length 0 >>\nstream\n\nendstream"},
                                                     {5, "<< /Type /XObject /Subtype /Form /BBox [1 2 3 4] "
                                                         "/Length 0 >>\nstream\n\nendstream"}})));
    ASSERT_NE(doc, nullptr);
    const CosDoc cos = VqPDDocGetCosDoc(doc->GetPDDoc());
    ASFixed box[4] = {};
    ASFixed matrix[6] = {};
    ASSERT_TRUE(GetFormBBoxAndMatrix(VqCosDocGetObjByID(cos, 4), box, matrix));
    EXPECT_EQ(box[3], fixed(20));
    EXPECT_EQ(matrix[4], fixed(5));
    // Without a matrix: false, the box read all the same.
    EXPECT_FALSE(GetFormBBoxAndMatrix(VqCosDocGetObjByID(cos, 5), box, matrix));
    EXPECT_EQ(box[0], fixed(1));
    EXPECT_EQ(matrix[4], fixed(5));
}

}  // namespace
