/*
 * Keeps cairo surfaces by key within a byte budget: a list in order of use owns one reference per
 * entry, and a map of iterators into it finds them.
 */
#include "render/CVqRenderCache.h"

#include <cairo.h>

namespace vq::render {

namespace {

std::size_t SurfaceBytes(cairo_surface_t* s)
{
    // cairo reports stride and height 0 for other surface types, so they are charged a flat size.
    if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE)
        return 4096;
    return static_cast<std::size_t>(cairo_image_surface_get_stride(s)) *
           static_cast<std::size_t>(cairo_image_surface_get_height(s));
}

}  // namespace

CVqRenderCache::Surfaces::~Surfaces()
{
    for (Entry& e : order_)
        cairo_surface_destroy(e.surface);
}

cairo_surface_t* CVqRenderCache::Surfaces::Find(const std::string& key)
{
    auto it = index_.find(key);
    if (it == index_.end())
        return nullptr;
    // Splicing relinks the node, so the iterator in index_ stays valid.
    order_.splice(order_.begin(), order_, it->second);
    return cairo_surface_reference(it->second->surface);
}

void CVqRenderCache::Surfaces::Keep(const std::string& key, cairo_surface_t* surface)
{
    // The key and the entry count too: empty surfaces are kept as well.
    const std::size_t bytes = SurfaceBytes(surface) + key.size() + sizeof(Entry) * 2;
    // An oversized surface is refused before the loop below could empty the cache for it; a key
    // already held keeps its first surface.
    if (bytes > budget_ || index_.count(key))
        return;
    while (bytes_ + bytes > budget_ && !order_.empty()) {
        Entry& last = order_.back();
        bytes_ -= last.bytes;
        cairo_surface_destroy(last.surface);
        // Must precede pop_back, which destroys the key that last refers to.
        index_.erase(last.key);
        order_.pop_back();
    }
    order_.push_front(Entry{key, cairo_surface_reference(surface), bytes});
    index_[key] = order_.begin();
    bytes_ += bytes;
}

}  // namespace vq::render
