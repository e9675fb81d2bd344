#pragma once
// The core and the renderer loaded from the build tree as the main program
// loads them (dlopen, RTLD_LOCAL), with documents opened through the core's
// tables and pages drawn into cairo image surfaces.

#include <cairo.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/VqRenderApi.h"
#include "tests/core/hft/CoreLibrary.h"
#include "tests/support/TempDir.h"

namespace vqtest {

struct RenderLibrary {
    static RenderLibrary& Get()
    {
        static RenderLibrary lib;
        return lib;
    }
    void* handle = nullptr;
    VFR_InitLibraryProc init = nullptr;
    VFR_ExitLibraryProc exit = nullptr;
    VFR_LoadDocumentProc loadDocument = nullptr;
    VFR_CloseDocumentProc closeDocument = nullptr;
    VFR_LoadPageProc loadPage = nullptr;
    VFR_LoadPageExProc loadPageEx = nullptr;
    VFR_ClosePageProc closePage = nullptr;
    VFR_RenderPageProc renderPage = nullptr;
    VFR_LoadFormProc loadForm = nullptr;
    VFR_RenderFormProc renderForm = nullptr;
    VFR_CloseFormProc closeForm = nullptr;

private:
    RenderLibrary()
    {
        CoreLibrary::Get();  // the core first, so the renderer finds it loaded
        const std::string path = std::string(VQ_TEST_BIN_DIR) + "/libvprender.so";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        Sym(init, "VFR_InitLibrary");
        Sym(exit, "VFR_ExitLibrary");
        Sym(loadDocument, "VFR_LoadDocument");
        Sym(closeDocument, "VFR_CloseDocument");
        Sym(loadPage, "VFR_LoadPage");
        Sym(loadPageEx, "VFR_LoadPageEx");
        Sym(closePage, "VFR_ClosePage");
        Sym(renderPage, "VFR_RenderPage");
        Sym(loadForm, "VFR_LoadForm");
        Sym(renderForm, "VFR_RenderForm");
        Sym(closeForm, "VFR_CloseForm");
    }
    template <class F>
    void Sym(F& f, const char* name)
    {
        f = reinterpret_cast<F>(dlsym(handle, name));
    }
};

// An ARGB image surface filled with white, freed with the object.
class Canvas {
public:
    Canvas(int width, int height)
    {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cr_ = cairo_create(surface_);
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
    }
    ~Canvas()
    {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    // 0xRRGGBB of the pixel (on white, so alpha is always full).
    std::uint32_t Pixel(int x, int y) const
    {
        cairo_surface_flush(surface_);
        const auto* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
        return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    }

private:
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// Opens a PDF file with the core; null when it cannot.
inline PDDoc OpenPdfFile(const std::string& file)
{
    using namespace vq::hft;
    VqASPathName path = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), file.c_str(), nullptr);
    PDDoc doc = nullptr;
    try {
        doc = VqPDDocOpen(path, nullptr, nullptr, 1);
    } catch (const CVqException&) {
    }
    VqASFileSysReleasePath(nullptr, path);
    return doc;
}

// Opens documents through the core and keeps the renderer started.
class RenderTest : public CoreTablesTest {
protected:
    static void SetUpTestSuite()
    {
        CoreTablesTest::SetUpTestSuite();
        auto& r = RenderLibrary::Get();
        ASSERT_NE(r.handle, nullptr) << dlerror();
        ASSERT_EQ(r.init(), 1);
    }
    static void TearDownTestSuite()
    {
        RenderLibrary::Get().exit();
        CoreTablesTest::TearDownTestSuite();
    }
    RenderLibrary& R() { return RenderLibrary::Get(); }

    // Writes the bytes to a file and opens it with the core.
    PDDoc Open(const std::string& bytes)
    {
        const auto file = dir_.write("doc" + std::to_string(++files_) + ".pdf", bytes);
        return OpenFile(file.string());
    }
    static PDDoc OpenFile(const std::string& file) { return OpenPdfFile(file); }
    // The last error's text as the core gives it.
    static std::string LastErrorText()
    {
        char buffer[256] = {};
        vq::hft::VqASGetErrorString(vq::hft::VqASGetLastErrorCode(), buffer, 254);
        return buffer;
    }

    TempDir dir_{"vqtest-render"};
    int files_ = 0;
};

}  // namespace vqtest
