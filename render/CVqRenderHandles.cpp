/*
 * Owns the open documents, pages and forms, each in a map keyed by its own address, which is also
 * the handle callers hold. A lookup compares addresses only, so an unknown pointer gives null
 * without being read. The load counter in the document ties the maps together: loads, pages and
 * forms each add one, and the document is destroyed when the count falls to zero.
 */
#include "render/CVqRenderHandles.h"

#include <unordered_map>

#include "render/CVqRenderCache.h"
#include "render/CVqRenderFont.h"
#include "render/paint/VqPaintCache.h"
#include "render/VqRenderCore.h"

namespace vq::render {

namespace {

template <class T>
using Registry = std::unordered_map<const void*, std::unique_ptr<T>>;

Registry<VqRenderDocument> gDocuments;
Registry<VqRenderPage> gPages;
Registry<VqRenderForm> gForms;

template <class T>
T* Find(Registry<T>& registry, const void* handle)
{
    auto it = registry.find(handle);
    return it == registry.end() ? nullptr : it->second.get();
}

void ReleasePageObjects(VqRenderPage& page)
{
    if (!CoreBound())
        return;
    // Release failures leave nothing for the caller to do.
    try {
        if (page.page)
            vq::hft::VqPDPageRelease(page.page);
    } catch (const CVqException&) {
    }
}

}  // namespace

// Fonts are cached under this address, and a later document may be allocated at the same one, so
// they have to go first.
VqRenderDocument::~VqRenderDocument()
{
    DropFonts(this);
}

VqRenderDocument* FindDocument(VFRDocument handle)
{
    return Find(gDocuments, handle);
}

VqRenderPage* FindPage(VFRPage handle)
{
    return Find(gPages, handle);
}

VqRenderForm* FindForm(VFRForm handle)
{
    return Find(gForms, handle);
}

VqRenderDocument* OpenDocument(CosDoc cosDoc)
{
    for (auto& [key, doc] : gDocuments) {
        if (doc->cosDoc == cosDoc) {
            ++doc->loads;
            return doc.get();
        }
    }
    auto doc = std::make_unique<VqRenderDocument>();
    doc->cosDoc = cosDoc;
    doc->loads = 1;
    doc->cache = std::make_unique<CVqRenderCache>();
    doc->paint = std::make_unique<vr::PaintCache>();
    VqRenderDocument* raw = doc.get();
    gDocuments.emplace(raw, std::move(doc));
    return raw;
}

// With two loads and one open page the count is 3; both closes leave 1, and removing the page then
// destroys the document.
void CloseDocument(VqRenderDocument* doc)
{
    if (--doc->loads <= 0)
        gDocuments.erase(doc);
}

VqRenderPage* AddPage(std::unique_ptr<VqRenderPage> page)
{
    // A page keeps its document alive, whatever order the caller closes them in.
    ++page->doc->loads;
    VqRenderPage* raw = page.get();
    gPages.emplace(raw, std::move(page));
    return raw;
}

void RemovePage(VqRenderPage* page)
{
    // Taken before the erase, which destroys the page that holds the pointer.
    VqRenderDocument* doc = page->doc;
    ReleasePageObjects(*page);
    gPages.erase(page);
    CloseDocument(doc);
}

VqRenderForm* AddForm(std::unique_ptr<VqRenderForm> form)
{
    ++form->doc->loads;
    VqRenderForm* raw = form.get();
    gForms.emplace(raw, std::move(form));
    return raw;
}

void RemoveForm(VqRenderForm* form)
{
    VqRenderDocument* doc = form->doc;
    gForms.erase(form);
    CloseDocument(doc);
}

// Ignores the load counts. Pages give back their core references first, since erasing a page does
// not do so.
void CloseAll()
{
    for (auto& [key, page] : gPages)
        ReleasePageObjects(*page);
    gPages.clear();
    gForms.clear();
    gDocuments.clear();
}

}  // namespace vq::render
