#pragma once
// Operations on the graphics state record (PDEGState) held by an element, a
// parser state or the library's default: the holder owns one counted
// reference on each of the record's seven object fields.

#include "core/hft/VqTypes.h"

// Acquires one reference on each non-null object field (extended graphics
// state, stroke colour space, pattern and DeviceN values, then the same of
// fill). When one cannot be acquired, those acquired are given back and the
// answer is false (reported).
ASBool PDEGStateAcquire(const PDEGState& state);
// Gives back one reference on each non-null object field, same order; an
// object whose count was 0 is destroyed.
void PDEGStateRelease(const PDEGState& state);
// Replaces `state` by the first `size` bytes of `source` (clamped to the
// record) over it, acquiring what the new record names before releasing what
// the old one named, so an object named by both survives. False, reported,
// with `state` unchanged, when the new objects cannot be acquired. A null
// source or size 0 or less only releases the record's objects and clears
// its object fields.
ASBool PDEGStateSet(PDEGState& state, const void* source, ASInt32 size);
// Clears the record's object fields without giving anything back: for a
// record whose references were never taken.
void PDEGStateForgetObjects(PDEGState& state);
