#pragma once
// How large each image XObject is drawn: the pages' content streams read
// with the content lexer, following q, Q and cm into the forms they draw,
// so the image pass never samples an image below a resolution on the page.

#include <map>

#include "core/hft/VqTypes.h"

namespace optimizer {

// How deep forms drawn inside forms are followed; images drawn deeper count
// as not drawn (and are left alone).
inline constexpr int kMaxPlacementDepth = 32;
// q nested deeper than this is not tracked: the graphics state stack of the
// format holds 28 levels, and content with more is damaged.
inline constexpr std::size_t kMaxStateDepth = 1024;

// The largest extent, in points of default user space, that an image is
// drawn at along each of its own axes.
struct ImageExtent {
    double width = 0;
    double height = 0;
};

class CImagePlacements {
public:
    // Reads the content of every page (and of the forms it draws); a page
    // whose content cannot be read adds nothing.
    void Collect(PDDoc doc);
    // Adds what one content stream (or array of them) draws with resources,
    // under the matrix ctm (six numbers).
    void ScanContent(CosObj contents, CosObj resources, const double ctm[6], int depth);
    // The extent image (by object number) is drawn at; null when no content
    // read draws it.
    const ImageExtent* Find(ASUns32 image) const;
    void Clear() { mExtents.clear(); }

private:
    void Note(ASUns32 image, const double ctm[6]);

    std::map<ASUns32, ImageExtent> mExtents;
    // The forms on the way down, so a form that draws itself ends there.
    std::map<ASUns32, int> mOpenForms;
};

}  // namespace optimizer
