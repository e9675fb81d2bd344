#pragma once
// The page view's cache of drawn pages, bounded by memory. An entry is a
// page record holding a renderer page and, when the page is small enough,
// its picture at the current size and view rotation, so scrolling repaints
// from pictures instead of drawing again. After every paint the least
// recently painted entries that are not on screen go until the pictures fit
// the byte budget and the renderer pages the count budget; the pages on
// screen always stay.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/hft/VqTypes.h"

typedef struct _cairo_surface cairo_surface_t;
struct PageViewPage;

// The picture of one page: an RGB image surface, owned.
class CVqAVPageImage {
public:
    CVqAVPageImage() = default;
    ~CVqAVPageImage() { Reset(); }
    CVqAVPageImage(const CVqAVPageImage&) = delete;
    CVqAVPageImage& operator=(const CVqAVPageImage&) = delete;
    CVqAVPageImage(CVqAVPageImage&& other) noexcept;
    CVqAVPageImage& operator=(CVqAVPageImage&& other) noexcept;

    // Takes the surface (drawn at width x height, quarterTurns).
    void Set(cairo_surface_t* surface, ASInt32 width, ASInt32 height, ASInt32 quarterTurns);
    void Reset();
    cairo_surface_t* Surface() const { return mSurface; }
    bool Matches(ASInt32 width, ASInt32 height, ASInt32 quarterTurns) const
    {
        return mSurface && mWidth == width && mHeight == height && mTurns == quarterTurns;
    }
    std::size_t Bytes() const;

private:
    cairo_surface_t* mSurface = nullptr;
    ASInt32 mWidth = 0;
    ASInt32 mHeight = 0;
    ASInt32 mTurns = 0;
};

class CVqAVPageCache {
public:
    // Pictures of all pages together at most this many bytes.
    static constexpr std::size_t kDefaultImageBudget = 64u << 20;
    // A page whose picture would be larger is drawn straight to the screen
    // at every paint instead (deep zooms).
    static constexpr std::size_t kMaxImageBytes = 48u << 20;
    // Renderer pages kept beyond those on screen.
    static constexpr std::size_t kDefaultPageBudget = 64;

    void SetBudget(std::size_t imageBytes, std::size_t renderPages)
    {
        mImageBudget = imageBytes;
        mPageBudget = renderPages;
    }
    std::size_t ImageBudget() const { return mImageBudget; }
    std::size_t PageBudget() const { return mPageBudget; }
    // Whether a picture of this size may be kept.
    static bool Cacheable(ASInt32 width, ASInt32 height);

    // The record was painted now (it holds a renderer page or a picture).
    void Touch(PageViewPage& record);
    // The record goes or was emptied.
    void Forget(PageViewPage& record);
    // Evicts, least recently painted first and never a record in onScreen,
    // until the budgets hold; evict empties a record's entry.
    void Trim(const std::set<const PageViewPage*>& onScreen, const std::function<void(PageViewPage&)>& evict);

    std::size_t ImageBytes() const;
    std::size_t RenderPages() const;
    std::size_t Entries() const { return mEntries.size(); }

private:
    std::unordered_set<PageViewPage*> mEntries;
    std::uint64_t mClock = 0;
    std::size_t mImageBudget = kDefaultImageBudget;
    std::size_t mPageBudget = kDefaultPageBudget;
    // Last paint of each entry.
    std::unordered_map<PageViewPage*, std::uint64_t> mLastUse;
};
