#pragma once
// The renderer's documents, pages and forms. Handles are checked against
// these registries before anything is read through them.

#include <memory>

#include "core/hft/VqCosTypes.h"
#include "core/hft/VqFixedTypes.h"
#include "core/hft/VqPDETypes.h"
#include "core/hft/VqPDTypes.h"
#include "render/VqRenderApi.h"

namespace vq::render {

class CVqRenderCache;
}  // namespace vq::render

namespace vr {
class PaintCache;
}

namespace vq::render {

struct VqRenderDocument {
    CosDoc cosDoc = nullptr;
    int loads = 0;  // one handle per Cos document, closed with its last load
    std::unique_ptr<CVqRenderCache> cache;
    std::unique_ptr<vr::PaintCache> paint;
    ~VqRenderDocument();
};

struct VqRenderPage {
    VqRenderDocument* doc = nullptr;
    PDPage page = nullptr;  // our own reference, released at close
    CosObj pageDict{};
    ASFixedRect cropBox{};
    ASInt32 rotate = 0;
};

struct VqRenderForm {
    VqRenderDocument* doc = nullptr;
    CosObj form{};
};

VqRenderDocument* FindDocument(VFRDocument handle);
VqRenderPage* FindPage(VFRPage handle);
VqRenderForm* FindForm(VFRForm handle);

VqRenderDocument* OpenDocument(CosDoc cosDoc);
void CloseDocument(VqRenderDocument* doc);
VqRenderPage* AddPage(std::unique_ptr<VqRenderPage> page);
void RemovePage(VqRenderPage* page);
VqRenderForm* AddForm(std::unique_ptr<VqRenderForm> form);
void RemoveForm(VqRenderForm* form);
// Closes everything still open (at exit).
void CloseAll();

}  // namespace vq::render
