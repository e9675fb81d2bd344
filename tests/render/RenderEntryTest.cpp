// The renderer's entry points as the host calls them: handles, closing in any
// order, and failures raised with a text the core gives back.

#include <gtest/gtest.h>

#include <functional>

#include "tests/render/RenderLibrary.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/RaisedCode.h"

namespace {

using namespace vq::hft;
using vqtest::Canvas;
using vqtest::RaisedCode;

// Builds the bytes of a one-page PDF of 200 by 100 points; pageEntries is spliced into the page
// dictionary as raw PDF syntax.
std::string OnePage(const std::string& pageEntries = "")
{
    vqtest::PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] " + pageEntries + " >>");
    // Size is one more than the highest object number, so 4 covers objects 0 to 3; a further
    // object has to raise it.
    b.Section("/Root 1 0 R /Size 4");
    return b.Bytes();
}

using RenderEntry = vqtest::RenderTest;

TEST_F(RenderEntry, EveryEntryPointIsExported)
{
    auto& r = R();
    for (void* p : {(void*)r.init, (void*)r.exit, (void*)r.loadDocument, (void*)r.closeDocument,
                    (void*)r.loadPage, (void*)r.loadPageEx, (void*)r.closePage, (void*)r.renderPage,
                    (void*)r.loadForm, (void*)r.renderForm, (void*)r.closeForm})
        EXPECT_NE(p, nullptr);
    // Nothing but the entry points leaves the module.
    EXPECT_EQ(dlsym(r.handle, "_ZN2vq6render8BindCoreEv"), nullptr);
}

TEST_F(RenderEntry, BadHandlesRaiseWithATextFromTheCore)
{
    auto& r = R();
    Canvas canvas(10, 10);
    // Its address is not null yet was never handed out as a handle, so these cases go beyond a
    // plain null check.
    int notAHandle = 0;
    const struct {
        const char* what;
        std::function<void()> call;
    } cases[] = {
        {"null document", [&] { r.loadDocument(nullptr); }},
        {"unknown page", [&] { r.renderPage(canvas.cr(), reinterpret_cast<VFRPage>(&notAHandle), 0, 0, 10, 10, 0, 0); }},
        {"unknown document", [&] { r.closeDocument(reinterpret_cast<VFRDocument>(&notAHandle)); }},
        {"null form", [&] { r.loadForm(nullptr, nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ASErrorCode code = RaisedCode(c.call);
        EXPECT_NE(code, 0);
        // The code that was raised must also remain readable as the last error once the call has
        // unwound.
        EXPECT_EQ(code, VqASGetLastErrorCode());
        EXPECT_EQ(LastErrorText(), "The renderer was handed an invalid document, page or form.");
    }
    // Closing nothing is allowed.
    EXPECT_EQ(RaisedCode([&] {
                  // All three share one lambda, so a raise from the first would keep the others
                  // from running.
                  r.closeDocument(nullptr);
                  r.closePage(nullptr);
                  r.closeForm(nullptr);
              }),
              0);
    // Even with a null document the expected code is the not-implemented one; pages are loaded
    // through loadPageEx instead.
    EXPECT_EQ(RaisedCode([&] { r.loadPage(nullptr, 0); }), kVqErrNotImplemented);
}

TEST_F(RenderEntry, OneHandlePerCosDocumentAndPagesOutliveTheirDocumentsClose)
{
    auto& r = R();
    PDDoc doc = Open(OnePage());
    ASSERT_NE(doc, nullptr);
    CosDoc cos = VqPDDocGetCosDoc(doc);
    VFRDocument a = r.loadDocument(cos);
    VFRDocument b = r.loadDocument(cos);
    EXPECT_EQ(a, b);
    PDPage page = VqPDDocAcquirePage(doc, 0);
    VFRPage rp = r.loadPageEx(a, page);
    // Released before drawing, so the page handle has to keep what it needs by itself.
    VqPDPageRelease(page);
    r.closeDocument(a);
    // The same handle is closed a second time, one close for each load.
    r.closeDocument(b);
    // The page still draws after its caller released everything else.
    Canvas canvas(20, 10);
    // 20 by 10 pixels is a tenth of the page each way, keeping its 2:1 shape.
    EXPECT_EQ(RaisedCode([&] { r.renderPage(canvas.cr(), rp, 0, 0, 20, 10, 0, 0); }), 0);
    r.closePage(rp);
    // Unlike null, a page handle that was already closed raises.
    EXPECT_NE(RaisedCode([&] { r.closePage(rp); }), 0);
    VqPDDocClose(doc);
}

}  // namespace
