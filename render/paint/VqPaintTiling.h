#pragma once
// Tiling patterns as repeating cairo surface patterns: one cell, drawn by
// the caller's callback at device resolution, repeated every step.

#include <cairo.h>

#include <string>

#include "core/hft/VqCosTypes.h"
#include "render/paint/VqPaintColorSpace.h"

namespace vr {

constexpr int kMaxTileSide = 2048;  // device pixels of one cell; larger cells are drawn coarser
constexpr int kMaxTileCopies = 64;  // copies of a cell whose BBox spans several steps
constexpr int kMaxAreaSide = 8192;  // device pixels of an area painted copy by copy
constexpr int kMaxAreaCopies = 256; // copies drawn one by one into such an area

// Draws the pattern's content stream into `cr`, whose matrix already maps
// pattern space (the cell's BBox) to the cell surface and whose clip is the
// BBox. For an uncoloured pattern the content's colours are ignored
// anyway: only what it covers is painted, in the given colour. False
// when nothing could be drawn.
typedef bool (*DrawCellProc)(cairo_t* cr, void* client);

struct TilingInput {
    CosObj pattern{};              // the pattern stream (BBox, XStep, YStep, PaintType)
    cairo_matrix_t patternToDevice;  // the pattern's Matrix times the default space's device matrix
    Rgb colour;                    // an uncoloured pattern's colour
    // The device area the pattern paints (x, y, width, height), when known:
    // a step wider than a cell may be is then drawn copy by copy there.
    bool hasArea = false;
    double area[4] = {0, 0, 0, 0};
};

// A repeating pattern whose matrix maps the space that `patternToDevice`
// maps into to the cell: the caller calls cairo_set_source with the
// context's matrix set to that space (cairo locks a source's matrix to the
// user space of that moment), then fills with its own matrix back. Null,
// with `error`, when the pattern cannot be drawn.
cairo_pattern_t* MakeTilingPattern(const TilingInput& in, DrawCellProc draw, void* client, std::string* error);

}  // namespace vr
