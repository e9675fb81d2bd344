#pragma once
// The visual properties of a comment, translated between the annotation's
// entries C, IC, BS, BE, CA, LE and RD and a property cab (a type's
// preference section, or the properties dialog's working cab). The reader
// fills a cab from an annotation; each writer copies one group of keys back
// into the annotation and changes nothing else: the new appearance comes
// from the annotation-changed notification.

#include "core/hft/VqTypes.h"

namespace v5annots {

// Property cab keys.
inline constexpr const char* kPropRed = "RedValue";
inline constexpr const char* kPropGreen = "GreenValue";
inline constexpr const char* kPropBlue = "BlueValue";
inline constexpr const char* kPropFillColor = "FillColor";
inline constexpr const char* kPropFillRed = "RedFillValue";
inline constexpr const char* kPropFillGreen = "GreenFillValue";
inline constexpr const char* kPropFillBlue = "BlueFillValue";
inline constexpr const char* kPropThickness = "Thickness";
inline constexpr const char* kPropStyle = "Style";
inline constexpr const char* kPropOpacity = "Opacity";
inline constexpr const char* kPropStart = "Start";
inline constexpr const char* kPropEnd = "End";

// Border styles 0 to 8: solid, six dash patterns, two cloud intensities.
enum BorderStyle : ASInt32 {
    kBorderSolid = 0,
    kBorderDashed1 = 1,
    kBorderDashed6 = 6,
    kBorderCloudy1 = 7,
    kBorderCloudy2 = 8,
};
// The labels the properties tabs list the styles under.
const char* BorderStyleLabel(ASInt32 style);

// The writer's stroke colour when the cab has none: a dark blue (40, 48, 95).
inline constexpr double kDefaultStrokeRed = 40.0 / 255.0;
inline constexpr double kDefaultStrokeGreen = 48.0 / 255.0;
inline constexpr double kDefaultStrokeBlue = 95.0 / 255.0;

// Fills the cab from the annotation. An entry that cannot be read leaves its
// keys at the defaults (yellow, no fill, thickness 2, solid, opaque, no line
// endings); an unreadable C raises to the caller. Returns true.
bool AnnotReadAppearanceProps(CosObj annot, ASCab cab);

// Each writer catches the core's errors and returns true; a failed step
// leaves the annotation as far as it got. With notify, the write sits between
// the will-change and did-change notices of its key (did-change also after a
// failure). New objects are direct objects of the annotation's document.
bool AnnotWriteColor(CosObj annot, ASCab cab);  // C, through VqPDAnnotSetColor (which notifies)
bool AnnotWriteFillColor(CosObj annot, ASCab cab, bool notify);
bool AnnotWriteBorderProps(CosObj annot, ASCab cab, bool notify);   // BS; removes BE up to style 6
bool AnnotWriteBorderEffect(CosObj annot, ASCab cab, bool notify);  // BE
bool AnnotWriteOpacity(CosObj annot, ASCab cab, bool notify);       // CA, only from 0 to 1
bool AnnotWriteLineEndings(CosObj annot, ASCab cab, bool notify);   // LE
// RD = [value value value value]; cab and notify are not used.
bool AnnotSetRectDiff(CosObj annot, ASCab cab, bool notify, ASFixed value);

}  // namespace v5annots
