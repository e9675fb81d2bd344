#pragma once
// What a renderer document keeps between drawings: decoded images, at the
// size they are drawn at, and drawn Type 3 glyphs, bounded in memory.

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

typedef struct _cairo_surface cairo_surface_t;

namespace vq::render {

class CVqRenderCache {
public:
    // Decoded images at most this many bytes in all, whatever the size of
    // each; the least recently used go first.
    static constexpr std::size_t kImageBudget = 64u << 20;
    // Type 3 glyphs drawn as coverage masks, at most this many bytes.
    static constexpr std::size_t kGlyphBudget = 16u << 20;

    CVqRenderCache() = default;
    CVqRenderCache(const CVqRenderCache&) = delete;
    CVqRenderCache& operator=(const CVqRenderCache&) = delete;
    ~CVqRenderCache() = default;

    // A new reference to the cached surface of this key, or null.
    cairo_surface_t* FindImage(const std::string& key) { return images_.Find(key); }
    // Keeps a reference to surface; surfaces larger than the budget are not kept.
    void KeepImage(const std::string& key, cairo_surface_t* surface) { images_.Keep(key, surface); }
    std::size_t ImageBytes() const { return images_.Bytes(); }

    cairo_surface_t* FindGlyph(const std::string& key) { return glyphs_.Find(key); }
    void KeepGlyph(const std::string& key, cairo_surface_t* surface) { glyphs_.Keep(key, surface); }
    std::size_t GlyphBytes() const { return glyphs_.Bytes(); }

private:
    // Surfaces by key, the least recently used dropped past a budget.
    class Surfaces {
    public:
        explicit Surfaces(std::size_t budget) : budget_(budget) {}
        ~Surfaces();
        cairo_surface_t* Find(const std::string& key);
        void Keep(const std::string& key, cairo_surface_t* surface);
        std::size_t Bytes() const { return bytes_; }

    private:
        struct Entry {
            std::string key;
            cairo_surface_t* surface;
            std::size_t bytes;
        };
        std::size_t budget_;
        std::list<Entry> order_;  // most recently used first
        std::unordered_map<std::string, std::list<Entry>::iterator> index_;
        std::size_t bytes_ = 0;
    };
    Surfaces images_{kImageBudget};
    Surfaces glyphs_{kGlyphBudget};
};

}  // namespace vq::render
