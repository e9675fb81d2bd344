#pragma once
// Shapes a page view draws on top of its cached image at every paint: the
// stand-in for drawing outside paint events and XOR drawing, which the
// toolkit does not have. Toggling a shape that is already in the list removes
// it, as drawing the same XOR shape twice would.

#include <cstdint>
#include <vector>

namespace vq::ui {

enum class OverlayKind : std::uint8_t {
    Line,        // from (x0, y0) to (x1, y1)
    Frame,       // rectangle outline
    Ellipse,     // outline inside the rectangle
    Inverted,    // rectangle whose pixels are inverted (selected text)
    Polyline,    // through points
    DottedFrame, // focus and drag frames
    // Pixels inverted once over the union of rectangles; points hold each
    // rectangle's top-left corner and its bottom-right one (excluded).
    InvertedRegion,
    // Pixels inverted inside the polygon through points (alternate filling).
    InvertedPolygon,
    // Pixels inverted once over the union of quadrilaterals, four points
    // each, every one filled alternately (selected characters).
    InvertedQuads,
    // The polygon through points filled with rgb at 150 of 255 over the
    // pixels beneath (alternate filling): the connector of a pop-up note.
    TranslucentPolygon,
    // A polyline through points, penWidth wide with flat ends, that paints
    // rgb on every other pixel (a checker) and leaves the rest as it is.
    StippledPolyline,
};

struct OverlayPoint {
    int x = 0;
    int y = 0;
    bool operator==(const OverlayPoint&) const = default;
};

struct OverlayShape {
    OverlayKind kind = OverlayKind::Frame;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // device pixels of the view
    std::vector<OverlayPoint> points;    // Polyline, the inverted region and the polygons
    std::uint32_t rgb = 0x000000;        // 0xRRGGBB
    int penWidth = 1;
    // Drawn rather than toggled: shown until the view paints its picture
    // anew, as a drawing on the screen stays until the window repaints.
    bool untilRepaint = false;
    bool operator==(const OverlayShape&) const = default;
};

class OverlayList {
public:
    // Adds shape, or removes it when an equal shape is present; true when it
    // is shown afterwards.
    bool Toggle(const OverlayShape& shape);
    void Add(const OverlayShape& shape);
    // Removes one equal shape; false when there was none.
    bool Remove(const OverlayShape& shape);
    void Clear();
    // Drops the shapes drawn until the next repaint; true when there were any.
    bool DropUntilRepaint();
    const std::vector<OverlayShape>& Shapes() const { return mShapes; }

private:
    std::vector<OverlayShape> mShapes;  // in drawing order
};

}  // namespace vq::ui
