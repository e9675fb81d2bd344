/*
 * Keeps page pictures and decides which cached pages to give up. Touch stamps a record with a
 * rising clock, and Trim sorts the records off screen by that stamp and hands the oldest to the
 * evict callback until both budgets hold. The cache stores plain pointers to records it does not
 * own, so Forget must be called before a record is destroyed.
 */
#include "host/viewer/CVqAVPageCache.h"

#include <cairo.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "host/viewer/CVqAVPageView.h"

CVqAVPageImage::CVqAVPageImage(CVqAVPageImage&& other) noexcept
    : mSurface(std::exchange(other.mSurface, nullptr)), mWidth(other.mWidth), mHeight(other.mHeight),
      mTurns(other.mTurns)
{
}

CVqAVPageImage& CVqAVPageImage::operator=(CVqAVPageImage&& other) noexcept
{
    if (this != &other) {
        Reset();
        mSurface = std::exchange(other.mSurface, nullptr);
        mWidth = other.mWidth;
        mHeight = other.mHeight;
        mTurns = other.mTurns;
    }
    return *this;
}

void CVqAVPageImage::Set(cairo_surface_t* surface, ASInt32 width, ASInt32 height, ASInt32 quarterTurns)
{
    Reset();
    mSurface = surface;
    mWidth = width;
    mHeight = height;
    mTurns = quarterTurns;
}

void CVqAVPageImage::Reset()
{
    if (mSurface)
        cairo_surface_destroy(mSurface);
    mSurface = nullptr;
    mWidth = mHeight = mTurns = 0;
}

std::size_t CVqAVPageImage::Bytes() const
{
    if (!mSurface)
        return 0;
    return static_cast<std::size_t>(cairo_image_surface_get_stride(mSurface)) *
           static_cast<std::size_t>(cairo_image_surface_get_height(mSurface));
}

bool CVqAVPageCache::Cacheable(ASInt32 width, ASInt32 height)
{
    if (width <= 0 || height <= 0)
        return false;
    // Four bytes a pixel: 4096 by 3072 gives 50331648, exactly the limit, and is still kept.
    // Widening before the multiplication avoids 32-bit overflow.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 <= kMaxImageBytes;
}

void CVqAVPageCache::Touch(PageViewPage& record)
{
    mEntries.insert(&record);
    mLastUse[&record] = ++mClock;
}

void CVqAVPageCache::Forget(PageViewPage& record)
{
    mEntries.erase(&record);
    mLastUse.erase(&record);
}

std::size_t CVqAVPageCache::ImageBytes() const
{
    std::size_t bytes = 0;
    for (const PageViewPage* r : mEntries)
        bytes += r->image.Bytes();
    return bytes;
}

std::size_t CVqAVPageCache::RenderPages() const
{
    return static_cast<std::size_t>(
        std::count_if(mEntries.begin(), mEntries.end(), [](const PageViewPage* r) { return r->renderPage != nullptr; }));
}

void CVqAVPageCache::Trim(const std::set<const PageViewPage*>& onScreen,
                          const std::function<void(PageViewPage&)>& evict)
{
    // Bytes include the pictures on screen, but pages counts only records off screen, so large
    // visible pictures can push out all the others.
    std::size_t bytes = ImageBytes();
    std::size_t pages = 0;
    std::vector<std::pair<std::uint64_t, PageViewPage*>> candidates;
    for (PageViewPage* r : mEntries) {
        if (onScreen.count(r))
            continue;
        if (r->renderPage)
            ++pages;
        candidates.emplace_back(mLastUse[r], r);
    }
    if (bytes <= mImageBudget && pages <= mPageBudget)
        return;
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [use, r] : candidates) {
        if (bytes <= mImageBudget && pages <= mPageBudget)
            break;
        // The size is read before evict empties the record, after which it would be 0.
        bytes -= r->image.Bytes();
        if (r->renderPage)
            --pages;
        evict(*r);
        Forget(*r);
    }
}
