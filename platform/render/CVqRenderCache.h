#pragma once
// What a renderer document keeps between drawings: decoded images and
// parsed resources, bounded in memory.

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

typedef struct _cairo_surface cairo_surface_t;

namespace vq::render {

class CVqRenderCache {
public:
    // Decoded images at most this many bytes in all; the least recently used
    // go first.
    static constexpr std::size_t kImageBudget = 64u << 20;

    CVqRenderCache() = default;
    CVqRenderCache(const CVqRenderCache&) = delete;
    CVqRenderCache& operator=(const CVqRenderCache&) = delete;
    ~CVqRenderCache();

    // A new reference to the cached surface of this key, or null.
    cairo_surface_t* FindImage(std::uint64_t key);
    // Keeps a reference to surface; surfaces larger than the budget are not kept.
    void KeepImage(std::uint64_t key, cairo_surface_t* surface);
    std::size_t ImageBytes() const { return bytes_; }

private:
    struct Entry {
        std::uint64_t key;
        cairo_surface_t* surface;
        std::size_t bytes;
    };
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<std::uint64_t, std::list<Entry>::iterator> index_;
    std::size_t bytes_ = 0;
};

}  // namespace vq::render
