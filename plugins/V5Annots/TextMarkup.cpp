/*
 * Keeps the appearance of highlight, strikeout and underline annotations in step with their
 * properties. RegisterMarkupNotifications hooks one pair of callbacks per kind; a property change
 * then reaches RefreshMarkupAppearance, which rebuilds the N form from QuadPoints and colour when
 * needed, updates the date and repaints. The second callback of each pair takes both registrations
 * back. Registration and removal have to name the same owner and procedures.
 */
#include "plugins/V5Annots/TextMarkup.h"

#include <algorithm>
#include <optional>

#include "Libraries/AnnotAppearance/ContentFormat.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5Annots/AnnotsNumbers.h"
#include "plugins/V5Annots/AnnotsPlugIn.h"
#include "plugins/V5Annots/AppearanceBuilders.h"
#include "plugins/V5Annots/CommentOps.h"

namespace v5annots {

namespace {

using namespace vq::hft;

using plugshell::Atom;

// The eight numbers of the quadrilateral at index; false when the array
// ends before them or one is not a number.
bool ReadQuad(CosObj quadPoints, ASInt32 index, double quad[8])
{
    try {
        for (ASInt32 k = 0; k < 8; ++k)
            quad[k] = FixedToDouble(VqCosFixedValue(VqCosArrayGet(quadPoints, index + k)));
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

// Repaints the annotation in the active document's view, when there is one.
void RepaintAnnot(CosObj annot)
{
    const AVDoc doc = VqAVAppGetActiveDoc();
    if (!doc)
        return;
    const AVPageView view = VqAVDocGetPageView(doc);
    if (!view)
        return;
    ASFixedRect rect{};
    VqPDAnnotGetRect(annot, &rect);
    AVDevRect device{};
    VqAVPageViewRectToDevice(view, &rect, &device);
    VqAVPageViewInvalidateRect(view, &device);
    VqAVPageViewFlushInvalidRects(view);
}

// The notification carries no kind, so the kind is part of the function itself. Each instantiation
// has its own address, which lets one kind be unregistered without the others.
template <MarkupKind kind>
void MarkupDidChange(PDAnnot annot, ASAtom key, ASErrorCode, void*)
{
    RefreshMarkupAppearance(kind, annot, key);
}

template <MarkupKind kind>
void UnregisterMarkupNotifications(void*)
{
    // The number, owner, procedure and null data repeat those given at registration. The second
    // call removes this very procedure.
    void* owner = PlugInIdentity();
    VqAVAppUnregisterNotification(27, owner, reinterpret_cast<VqAVNotificationProc>(&MarkupDidChange<kind>), nullptr);
    VqAVAppUnregisterNotification(
        1002, owner, reinterpret_cast<VqAVNotificationProc>(&UnregisterMarkupNotifications<kind>), nullptr);
}

}  // namespace

const char* MarkupSubtypeName(MarkupKind kind)
{
    switch (kind) {
    case MarkupKind::Highlight:
        return "Highlight";
    case MarkupKind::StrikeOut:
        return "StrikeOut";
    case MarkupKind::Underline:
        return "Underline";
    }
    return "";
}

// kind may be null when only the answer matters, and it is left unchanged when the subtype is none
// of the three.
bool MarkupKindOf(ASAtom subtype, MarkupKind* kind)
{
    for (const MarkupKind k : {MarkupKind::Highlight, MarkupKind::StrikeOut, MarkupKind::Underline}) {
        if (subtype == Atom(MarkupSubtypeName(k))) {
            if (kind)
                *kind = k;
            return true;
        }
    }
    return false;
}

// Runs for a change to any annotation, so the subtype test comes first and drops what belongs to
// another kind. False means nothing was done: no new appearance, date or repaint.
bool RefreshMarkupAppearance(MarkupKind kind, CosObj annot, ASAtom key)
{
    if (VqPDAnnotGetSubtype(annot) != Atom(MarkupSubtypeName(kind)))
        return false;

    const ASAtom apKey = Atom("AP");
    const ASAtom nKey = Atom("N");
    const CosObj ap = VqCosDictKnown(annot, apKey) ? VqCosDictGet(annot, apKey) : VqCosNewNull();
    const bool apIsDict = VqCosObjGetType(ap) == CosDict;
    // The form is rebuilt when the colour changed or when there is no N yet. For other keys an
    // existing appearance is kept, and only the date and the repaint below follow.
    if (key == Atom("C") || !apIsDict || !VqCosDictKnown(ap, nKey)) {
        // Yellow, used when the annotation has no colour of its own.
        double rgb[3] = {1, 1, 0};
        PDColorValue color{};
        if (VqPDAnnotGetColor(annot, &color))
            for (int i = 0; i < 3; ++i)
                rgb[i] = FixedToDouble(color.value[i]);

        const ASAtom qpKey = Atom("QuadPoints");
        if (!VqCosDictKnown(annot, qpKey))
            return false;
        const CosObj quadPoints = VqCosDictGet(annot, qpKey);
        if (VqCosObjGetType(quadPoints) != CosArray)
            return false;

        ASFixedRect rect{};
        VqPDAnnotGetRect(annot, &rect);
        // The box starts as Rect and only ever grows to take in the quadrilaterals.
        double left = FixedToDouble(rect.left), top = FixedToDouble(rect.top);
        double right = FixedToDouble(rect.right), bottom = FixedToDouble(rect.bottom);
        std::string content;
        const ASInt32 length = VqCosArrayLength(quadPoints);
        // Eight numbers for each quadrilateral. With 20 numbers the ones at 0 and 8 are used; the
        // read at 16 fails and ends the loop, keeping the content collected so far.
        for (ASInt32 i = 0; i < length; i += 8) {
            double q[8];
            if (!ReadQuad(quadPoints, i, q))
                break;
            // The sides are pushed out in proportion to the height, here the first point's y less
            // the third's. With y values of 720 and 700, each side gets 20 times kHighlightBulge;
            // top and bottom get nothing extra.
            const double room = (q[1] - q[5]) * kHighlightBulge;
            // Each side goes through the fixed-point rule, as the box is kept.
            left = FixedToDouble(FloatToFixed(std::min(left, std::min(q[0], q[4]) - room)));
            right = FixedToDouble(FloatToFixed(std::max(right, std::max(q[2], q[6]) + room)));
            bottom = FixedToDouble(FloatToFixed(std::min(bottom, std::min(q[5], q[7]))));
            top = FixedToDouble(FloatToFixed(std::max(top, std::max(q[1], q[3]))));
            content += MarkupQuadContent(kind, rgb, q);
        }
        if (content.empty())
            return false;

        // A new AP only once there is an appearance to put in it: an AP
        // without N would be a broken entry.
        CosObj apDict = ap;
        if (!apIsDict) {
            apDict = VqCosNewDict(VqCosObjGetDoc(annot), 0, 1);
            VqCosDictPut(annot, apKey, apDict);
        }
        const ASFixedRect bbox{FloatToFixed(left), FloatToFixed(top), FloatToFixed(right), FloatToFixed(bottom)};
        // Shifts the lower left corner of the box to the origin: with left 95 and bottom 700, the
        // point (95, 700) goes to (0, 0).
        const ASFixedMatrix matrix{ASFixedOne, 0, 0, ASFixedOne, -bbox.left, -bbox.bottom};
        AnnotBuildOpacityForm(apDict, nKey, bbox, matrix, content, false, std::nullopt);
    }

    AnnotPutCurrentDate(annot, "M");
    RepaintAnnot(annot);
    return true;
}

// The template argument has to be a constant, so the switch spells out each kind. A new kind needs
// a case here as well as in MarkupSubtypeName and the list in MarkupKindOf.
void RegisterMarkupNotifications(MarkupKind kind)
{
    void* owner = PlugInIdentity();
    auto both = [owner](VqAVNotificationProc didChange, VqAVNotificationProc shutdown) {
        VqAVAppRegisterNotification(27, owner, didChange, nullptr);
        VqAVAppRegisterNotification(1002, owner, shutdown, nullptr);
    };
    switch (kind) {
    case MarkupKind::Highlight:
        both(reinterpret_cast<VqAVNotificationProc>(&MarkupDidChange<MarkupKind::Highlight>),
             reinterpret_cast<VqAVNotificationProc>(&UnregisterMarkupNotifications<MarkupKind::Highlight>));
        break;
    case MarkupKind::StrikeOut:
        both(reinterpret_cast<VqAVNotificationProc>(&MarkupDidChange<MarkupKind::StrikeOut>),
             reinterpret_cast<VqAVNotificationProc>(&UnregisterMarkupNotifications<MarkupKind::StrikeOut>));
        break;
    case MarkupKind::Underline:
        both(reinterpret_cast<VqAVNotificationProc>(&MarkupDidChange<MarkupKind::Underline>),
             reinterpret_cast<VqAVNotificationProc>(&UnregisterMarkupNotifications<MarkupKind::Underline>));
        break;
    }
}

// A single click changes nothing but is still taken; a double click opens or closes the pop-up.
ASBool MarkupClick(AVAnnotHandler, CosObj annot, AVPageView, AVMouseEvent event)
{
    if (event && event->clickCount == 2) {
        try {
            VqPDAnnotSetOpen(annot, VqPDAnnotIsOpen(annot) ? 0 : 1);
        } catch (const CVqException&) {
        }
    }
    return 1;
}

}  // namespace v5annots
