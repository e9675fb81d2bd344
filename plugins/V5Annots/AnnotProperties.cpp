/*
 * Moves appearance properties between an annotation's dictionary and a preference cabinet. One
 * reader fills a cabinet from C, IC, BS, BE, CA and LE, with fallbacks for most of what is
 * missing; the writers put single entries back, most of them through a helper that sends change
 * notices and drops core errors. The border style is one number in the cabinet but spans BS and BE
 * in the annotation, so a cloudy border takes both border writers, and reader and writers must
 * keep their style mappings in step.
 */
#include "plugins/V5Annots/AnnotProperties.h"

#include <array>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/Shared/PlugInShell.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// The dash arrays of styles 1 to 6.
const std::vector<ASInt32> kDashes[] = {
    {2, 2}, {3, 3}, {4, 4}, {4, 3, 2, 3}, {4, 3, 16, 3}, {8, 4, 4, 4},
};

// The will-change notice of key on construction (when notify), the
// did-change notice on destruction, whatever happened in between.
class ChangeNotice {
public:
    ChangeNotice(CosObj annot, const char* key, bool notify) : annot_(annot), key_(Atom(key)), notify_(notify)
    {
        // If this raises, the object was never constructed and its destructor does not run, so no
        // did-change notice follows.
        if (notify_)
            VqPDAnnotNotifyWillChange(annot_, key_);
    }
    ~ChangeNotice()
    {
        if (!notify_)
            return;
        // An exception leaving a destructor would end the program, so errors other than the core's
        // stop here too.
        try {
            VqPDAnnotNotifyDidChange(annot_, key_, 0);
        } catch (...) {
        }
    }
    ChangeNotice(const ChangeNotice&) = delete;
    ChangeNotice& operator=(const ChangeNotice&) = delete;

private:
    CosObj annot_;
    ASAtom key_;
    bool notify_;
};

// Runs a writer's body with the notices of key around it; the core's errors
// end the body and are dropped.
template <class Body>
bool Write(CosObj annot, const char* key, bool notify, Body&& body)
{
    // The inner catch ends a failed body while the notice object still lives, so the did-change
    // notice follows even a partial change. The outer one catches a will-change notice that
    // raises, and then the body does not run at all.
    try {
        ChangeNotice notice(annot, key, notify);
        try {
            body(VqCosObjGetDoc(annot));
        } catch (const CVqException&) {
        }
    } catch (const CVqException&) {
    }
    // True even after an error, so the answer does not tell whether the entry was written.
    return true;
}

CosObj RealArray(CosDoc doc, std::initializer_list<double> values)
{
    const CosObj array = VqCosNewArray(doc, 0, static_cast<ASInt32>(values.size()));
    ASInt32 i = 0;
    for (const double v : values)
        VqCosArrayPut(array, i++, VqCosNewFixed(doc, 0, FloatToFixed(v)));
    return array;
}

void RemoveKnown(CosObj dict, const char* key)
{
    const ASAtom atom = Atom(key);
    if (VqCosDictKnown(dict, atom))
        VqCosDictRemove(dict, atom);
}

// The style of a dash array under S /D; solid when it matches no style.
ASInt32 StyleOfDashes(CosObj dashes)
{
    const ASInt32 length = VqCosArrayLength(dashes);
    if (length != 2 && length != 4)
        return kBorderSolid;
    std::vector<ASInt32> values;
    for (ASInt32 i = 0; i < length; ++i)
        values.push_back(VqCosIntegerValue(VqCosArrayGet(dashes, i)));
    // Style n sits at index n - 1: [4 3 2 3] equals the entry at index 3 and gives style 4. Length
    // and values must all agree, so [2 3] ends as solid.
    for (ASInt32 style = 1; style <= 6; ++style)
        if (kDashes[style - 1] == values)
            return style;
    return kBorderSolid;
}

}  // namespace

const char* BorderStyleLabel(ASInt32 style)
{
    static const char* const kLabels[] = {"Solid",    "Dashed 1", "Dashed 2", "Dashed 3", "Dashed 4",
                                          "Dashed 5", "Dashed 6", "Cloudy 1", "Cloudy 2"};
    return style >= 0 && style <= kBorderCloudy2 ? kLabels[style] : "";
}

bool AnnotReadAppearanceProps(CosObj annot, ASCab cab)
{
    // Stroke colour: an unreadable C reaches the caller.
    PDColorValue color{};
    // Yellow stands in when the call yields no colour. The read comes before the first write, so
    // an error leaves the cabinet untouched.
    double stroke[3] = {1, 1, 0};
    if (VqPDAnnotGetColor(annot, &color))
        for (int i = 0; i < 3; ++i)
            stroke[i] = FixedToDouble(color.value[i]);
    VqASCabPutDouble(cab, kPropRed, stroke[0]);
    VqASCabPutDouble(cab, kPropGreen, stroke[1]);
    VqASCabPutDouble(cab, kPropBlue, stroke[2]);

    // Interior colour: the keys read before an error keep their new values.
    bool hasFill = false;
    try {
        const ASAtom ic = Atom("IC");
        // Set before the array is read, so an IC that raises midway still counts as a fill.
        // Without IC only the flag changes; fill colours already in the cabinet stay.
        hasFill = VqCosDictKnown(annot, ic);
        if (hasFill) {
            const CosObj array = VqCosDictGet(annot, ic);
            const char* const keys[] = {kPropFillRed, kPropFillGreen, kPropFillBlue};
            for (int i = 0; i < 3; ++i)
                VqASCabPutDouble(cab, keys[i], FixedToDouble(VqCosFixedValue(VqCosArrayGet(array, i))));
        }
    } catch (const CVqException&) {
    }
    VqASCabPutBool(cab, kPropFillColor, hasFill);

    // Border width and dashes, then the cloud effect that overrides them.
    ASInt32 thickness = 2;
    ASInt32 style = kBorderSolid;
    try {
        const ASAtom bsKey = Atom("BS");
        if (VqCosDictKnown(annot, bsKey)) {
            const CosObj bs = VqCosDictGet(annot, bsKey);
            if (VqCosDictKnown(bs, Atom("W")))
                thickness = VqCosIntegerValue(VqCosDictGet(bs, Atom("W")));
            ASAtom kind = ASAtomNull;
            if (VqCosDictKnown(bs, Atom("S")))
                kind = VqCosNameValue(VqCosDictGet(bs, Atom("S")));
            // Dashes need both the name D and the array D; with the name alone the border stays
            // solid.
            if (kind == Atom("D") && VqCosDictKnown(bs, Atom("D")))
                style = StyleOfDashes(VqCosDictGet(bs, Atom("D")));
        }
    } catch (const CVqException&) {
    }
    // A separate try block, so that a broken BS does not keep the cloud from being found.
    try {
        const ASAtom beKey = Atom("BE");
        if (VqCosDictKnown(annot, beKey)) {
            const CosObj be = VqCosDictGet(annot, beKey);
            if (VqCosDictKnown(be, Atom("S")) && VqCosNameValue(VqCosDictGet(be, Atom("S"))) == Atom("C") &&
                VqCosDictKnown(be, Atom("I"))) {
                // The numbers cross over: 1 is Cloudy 2 and 2 is Cloudy 1, as
                // AnnotWriteBorderEffect writes them. Other intensities leave the style found in
                // BS.
                const ASInt32 intensity = VqCosIntegerValue(VqCosDictGet(be, Atom("I")));
                if (intensity == 1)
                    style = kBorderCloudy2;
                else if (intensity == 2)
                    style = kBorderCloudy1;
            }
        }
    } catch (const CVqException&) {
    }
    VqASCabPutInt(cab, kPropStyle, style);
    VqASCabPutInt(cab, kPropThickness, thickness);

    double opacity = 1.0;
    try {
        const ASAtom ca = Atom("CA");
        if (VqCosDictKnown(annot, ca))
            opacity = FixedToDouble(VqCosFixedValue(VqCosDictGet(annot, ca)));
    } catch (const CVqException&) {
    }
    VqASCabPutDouble(cab, kPropOpacity, opacity);

    // Line endings: none unless LE names them.
    try {
        // The cabinet can be a preference section holding an earlier annotation's endings; without
        // the removal they would survive an annotation that has no LE.
        for (const char* key : {kPropStart, kPropEnd})
            if (VqASCabKnown(cab, key))
                VqASCabRemove(cab, key);
        const ASAtom le = Atom("LE");
        if (VqCosDictKnown(annot, le)) {
            const CosObj array = VqCosDictGet(annot, le);
            VqASCabPutAtom(cab, kPropStart, VqCosNameValue(VqCosArrayGet(array, 0)));
            VqASCabPutAtom(cab, kPropEnd, VqCosNameValue(VqCosArrayGet(array, 1)));
        }
    } catch (const CVqException&) {
    }
    return true;
}

// Goes through the host's colour call instead of Write, so it sends no notice itself. A missing
// component falls back to the default stroke colour.
bool AnnotWriteColor(CosObj annot, ASCab cab)
{
    try {
        PDColorValue color{};
        color.space = 1;
        color.value[0] = FloatToFixed(VqASCabGetDouble(cab, kPropRed, kDefaultStrokeRed));
        color.value[1] = FloatToFixed(VqASCabGetDouble(cab, kPropGreen, kDefaultStrokeGreen));
        color.value[2] = FloatToFixed(VqASCabGetDouble(cab, kPropBlue, kDefaultStrokeBlue));
        VqPDAnnotSetColor(annot, &color);
    } catch (const CVqException&) {
    }
    return true;
}

bool AnnotWriteFillColor(CosObj annot, ASCab cab, bool notify)
{
    return Write(annot, "IC", notify, [&](CosDoc doc) {
        if (VqASCabGetBool(cab, kPropFillColor, false)) {
            // The array is complete before it replaces IC, so an error while building it leaves
            // the old fill in place.
            const CosObj array = RealArray(doc, {VqASCabGetDouble(cab, kPropFillRed, 1.0),
                                                  VqASCabGetDouble(cab, kPropFillGreen, 1.0),
                                                  VqASCabGetDouble(cab, kPropFillBlue, 0.0)});
            VqCosDictPut(annot, Atom("IC"), array);
        } else {
            RemoveKnown(annot, "IC");
        }
    });
}

bool AnnotWriteBorderProps(CosObj annot, ASCab cab, bool notify)
{
    return Write(annot, "BS", notify, [&](CosDoc doc) {
        const ASInt32 style = VqASCabGetInt(cab, kPropStyle, kBorderSolid);
        // Style 4 with thickness 2, for example, becomes W 2, S D and D [4 3 2 3]. A cloudy style
        // gets W alone, as its look comes from BE.
        const CosObj bs = VqCosNewDict(doc, 0, 3);
        VqCosDictPut(bs, Atom("W"), VqCosNewInteger(doc, 0, VqASCabGetInt(cab, kPropThickness, 2)));
        if (style == kBorderSolid) {
            VqCosDictPut(bs, Atom("S"), VqCosNewName(doc, 0, Atom("S")));
        } else if (style >= kBorderDashed1 && style <= kBorderDashed6) {
            VqCosDictPut(bs, Atom("S"), VqCosNewName(doc, 0, Atom("D")));
            const std::vector<ASInt32>& dashes = kDashes[style - 1];
            const CosObj array = VqCosNewArray(doc, 0, static_cast<ASInt32>(dashes.size()));
            for (std::size_t i = 0; i < dashes.size(); ++i)
                VqCosArrayPut(array, static_cast<ASInt32>(i), VqCosNewInteger(doc, 0, dashes[i]));
            VqCosDictPut(bs, Atom("D"), array);
        }
        // A new dictionary, so that no D of an earlier style survives.
        VqCosDictPut(annot, Atom("BS"), bs);
        // The reader lets BE override BS, so a leftover cloud would hide the new solid or dashed
        // style.
        if (style <= kBorderDashed6)
            RemoveKnown(annot, "BE");
    });
}

bool AnnotWriteBorderEffect(CosObj annot, ASCab cab, bool notify)
{
    return Write(annot, "BE", notify, [&](CosDoc doc) {
        const ASInt32 style = VqASCabGetInt(cab, kPropStyle, kBorderSolid);
        // A style that is not cloudy still gets a BE, named S, which the reader passes over; a
        // later AnnotWriteBorderProps removes it.
        const CosObj be = VqCosNewDict(doc, 0, 2);
        if (style == kBorderCloudy1 || style == kBorderCloudy2) {
            VqCosDictPut(be, Atom("S"), VqCosNewName(doc, 0, Atom("C")));
            VqCosDictPut(be, Atom("I"), VqCosNewInteger(doc, 0, style == kBorderCloudy1 ? 2 : 1));
        } else {
            VqCosDictPut(be, Atom("S"), VqCosNewName(doc, 0, Atom("S")));
        }
        VqCosDictPut(annot, Atom("BE"), be);
    });
}

bool AnnotWriteOpacity(CosObj annot, ASCab cab, bool notify)
{
    return Write(annot, "CA", notify, [&](CosDoc doc) {
        const double opacity = VqASCabGetDouble(cab, kPropOpacity, 1.0);
        // An opacity such as 1.5 leaves the existing CA as it is, though the notices still go out
        // when notify is set.
        if (opacity >= 0.0 && opacity <= 1.0)
            VqCosDictPut(annot, Atom("CA"), VqCosNewFixed(doc, 0, FloatToFixed(opacity)));
    });
}

bool AnnotWriteLineEndings(CosObj annot, ASCab cab, bool notify)
{
    return Write(annot, "LE", notify, [&](CosDoc doc) {
        // A key that is missing or holds another type becomes None, so LE gets both of the names
        // the reader expects.
        auto ending = [&](const char* key) {
            if (VqASCabGetType(cab, key) == kASCabTypeAtom)
                return VqASCabGetAtom(cab, key);
            return Atom("None");
        };
        const CosObj array = VqCosNewArray(doc, 0, 2);
        VqCosArrayPut(array, 0, VqCosNewName(doc, 0, ending(kPropStart)));
        VqCosArrayPut(array, 1, VqCosNewName(doc, 0, ending(kPropEnd)));
        VqCosDictPut(annot, Atom("LE"), array);
    });
}

// Gives all four margins the same value and sends no notices. RD is removed first, so an error
// while the new array is built leaves the annotation without one.
bool AnnotSetRectDiff(CosObj annot, ASCab, bool, ASFixed value)
{
    try {
        const CosDoc doc = VqCosObjGetDoc(annot);
        RemoveKnown(annot, "RD");
        const CosObj array = VqCosNewArray(doc, 0, 4);
        for (ASInt32 i = 0; i < 4; ++i)
            VqCosArrayPut(array, i, VqCosNewFixed(doc, 0, value));
        VqCosDictPut(annot, Atom("RD"), array);
    } catch (const CVqException&) {
    }
    return true;
}

}  // namespace v5annots
