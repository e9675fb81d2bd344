/*
 * Places one page of a source document on target pages as a Form XObject. LoadSourceContents
 * gathers the page's content text into mContents, CopySourceResources brings its resources into
 * the target document, and WriteToPage combines both into a form with its own matrix, then adds
 * the short content streams that draw it. Loading has to come first, because the other two steps
 * refuse a source page beyond the end of mContents. Errors raised in these steps are caught, kept
 * through KeepError and returned as false.
 */
#include "plugins/marks/CPageMarkWriter.h"

#include "core/hft/VqHFTCall.h"
#include "plugins/marks/CTextState.h"
#include "plugins/marks/MarkNumbers.h"
#include "plugins/marks/TouchedPage.h"
#include "plugins/marks/MarkKeys.h"

namespace marks {

using namespace vq::hft;

namespace {

// GetContents returns a reference, so an index out of range needs a string that outlives the call.
const std::string kEmpty;

}  // namespace

// The reference points into mContents, so it must not be kept across ClearContents or a
// LoadSourceContents that grows the vector.
const std::string& CPageMarkWriter::GetContents(ASInt32 index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < mContents.size() ? mContents[static_cast<std::size_t>(index)]
                                                                              : kEmpty;
}

// Text is appended and not cleared here, which lets LoadSourceContents join several streams in one
// string.
bool CPageMarkWriter::ReadStreamText(CosObj stream, std::string& text)
{
    VqASStm stm = nullptr;
    try {
        if (VqCosObjGetType(stream) != CosStream || VqCosStreamLength(stream) < 1)
            return false;
        stm = VqCosStreamOpenStm(stream, 2);
        char buffer[16384];
        try {
            for (ASUns32 n; (n = VqASStmRead(buffer, 1, sizeof buffer, stm)) > 0;)
                text.append(buffer, n);
        } catch (const CVqException& e) {
            // Content cut short is taken as far as it goes, as the page
            // draws it.
            if (e.Code() != kVqErrCosStreamTooShort)
                throw;
        }
        VqASStmClose(stm);
        return true;
    } catch (const CVqException& e) {
        // stm is still null when the error came before the stream was open. A further error from
        // this close is dropped, so KeepError reports the earlier one.
        if (stm) {
            try {
                VqASStmClose(stm);
            } catch (const CVqException&) {
            }
        }
        KeepError(e.Code());
        return false;
    }
}

// A page without Contents leaves an empty text and still returns true; it is WriteToPage that
// refuses it later. In an array, one element that ReadStreamText refuses ends the load with false.
bool CPageMarkWriter::LoadSourceContents(ASInt32 index)
{
    if (!mSource.GetPDDoc() || index < 0)
        return false;
    // Slots are addressed by page index: loading page 4 into an empty vector makes five slots, and
    // 0 to 3 stay empty until they are loaded themselves.
    if (mContents.size() <= static_cast<std::size_t>(index))
        mContents.resize(static_cast<std::size_t>(index) + 1);
    std::string& text = mContents[static_cast<std::size_t>(index)];
    text.clear();
    try {
        TouchedPage page(mSource.GetPDDoc(), index);
        const CosObj contents = VqCosDictGet(VqPDPageGetCosObj(page.get()), Key("Contents"));
        if (VqCosObjGetType(contents) == CosArray) {
            const ASInt32 n = VqCosArrayLength(contents);
            for (ASInt32 i = 0; i < n; ++i) {
                if (i > 0)
                    text += '\n';
                if (!ReadStreamText(VqCosArrayGet(contents, i), text))
                    return false;
            }
        } else if (VqCosObjGetType(contents) == CosStream) {
            return ReadStreamText(contents, text);
        }
        return true;
    } catch (const CVqException& e) {
        KeepError(e.Code());
        return false;
    }
}

// The copy belongs to the current mSourcePage and target document, so it has to be made again
// after either changes: WriteToPage checks only that a copy exists. A source page with no
// Resources dictionary gives false.
bool CPageMarkWriter::CopySourceResources()
{
    mSourceResources = CosObj{};
    const CosDoc target = WriterCosDoc();
    if (!mSource.GetPDDoc() || !target)
        return false;
    try {
        if (mSourcePage < 0 || mSourcePage >= mSource.GetPageCount() ||
            static_cast<std::size_t>(mSourcePage) >= mContents.size())
            return false;
        TouchedPage page(mSource.GetPDDoc(), mSourcePage);
        const CosObj resources = InheritedResources(VqPDPageGetCosObj(page.get()));
        if (VqCosObjGetType(resources) == CosDict)
            mSourceResources = VqCosObjCopy(resources, target, 1);
        return VqCosObjGetType(mSourceResources) != CosNull;
    } catch (const CVqException& e) {
        KeepError(e.Code());
        mSourceResources = CosObj{};
        return false;
    }
}

bool CPageMarkWriter::WriteToPage(ASInt32 pageIndex)
{
    const CosDoc cos = WriterCosDoc();
    // A null mDoc makes cos null, so mDoc can be used below without a test of its own.
    if (!cos || !mTextState || !mSource.GetPDDoc())
        return false;
    if (mSourcePage < 0 || static_cast<std::size_t>(mSourcePage) >= mContents.size())
        return false;
    const std::string& text = mContents[static_cast<std::size_t>(mSourcePage)];
    if (text.empty())
        return false;
    CTextState& ts = *mTextState;
    VqASStm source = nullptr;
    bool ok = false;
    try {
        TouchedPage page(mDoc->GetPDDoc(), pageIndex);
        TouchedPage sourcePage(mSource.GetPDDoc(), mSourcePage);
        const CosObj dict = VqPDPageGetCosObj(page.get());
        CosObj resources = InheritedResources(dict);
        if (VqCosObjGetType(resources) != CosDict) {
            resources = VqCosNewDict(cos, 0, 4);
            VqCosDictPut(dict, Key("Resources"), resources);
        }

        ASFixedRect crop{};
        VqPDPageGetCropBox(sourcePage.get(), &crop);
        const CosObj form = VqCosNewDict(cos, 0, 8);
        VqCosDictPut(form, Key("Type"), VqCosNewName(cos, 0, Key("XObject")));
        VqCosDictPut(form, Key("Subtype"), VqCosNewName(cos, 0, Key("Form")));
        VqCosDictPut(form, Key("FormType"), VqCosNewInteger(cos, 0, 1));
        VqCosDictPut(form, Key("Name"), VqCosNewName(cos, 0, Key("X")));
        const CosObj bbox = VqCosNewArray(cos, 0, 4);
        const ASFixed corners[4] = {crop.left, crop.top, crop.right, crop.bottom};
        for (int i = 0; i < 4; ++i)
            VqCosArrayPut(bbox, i, VqCosNewFixed(cos, 0, corners[i]));
        VqCosDictPut(form, Key("BBox"), bbox);

        // The source as displayed: its default matrix, then its displayed
        // crop box moved to the origin, so that the mark box (the displayed
        // box at the mark's scale) starts where the text state puts the
        // mark's origin whatever the source's Rotate and crop.
        ASFixedMatrix sourceView{};
        VqPDPageGetDefaultMatrix(sourcePage.get(), &sourceView);
        ASFixedRect shown{};
        VqASFixedMatrixTransformRect(&shown, &sourceView, &crop);
        // Moves the lower left corner of the displayed box to 0, 0. With shown at left 10, bottom
        // 20, right 110, top 220, the shift is -10, -20 and displayed becomes 100 wide and 200
        // high. The sums are done in 64 bits so that they cannot overflow before SaturatedFixed
        // gets them.
        const ASFixedMatrix toOrigin{ASFixedOne, 0, 0, ASFixedOne, SaturatedFixed(-static_cast<ASInt64>(shown.left)),
                                     SaturatedFixed(-static_cast<ASInt64>(shown.bottom))};
        ASFixedMatrix upright{};
        VqASFixedMatrixConcat(&upright, &toOrigin, &sourceView);
        const ASFixedRect displayed{0, SaturatedFixed(static_cast<ASInt64>(shown.top) - shown.bottom),
                                    SaturatedFixed(static_cast<ASInt64>(shown.right) - shown.left), 0};
        ASFixedMatrix size{};
        ts.GetSizeMatrix(&size);
        VqASFixedMatrixTransformRect(&ts.markBox, &size, &displayed);
        ts.page = page.get();
        if (!ts.ComputeMatrix())
            throw CVqException::FromCode(kVqErrBadParameter);
        const ASFixedMatrix markMatrix = ts.matrix;
        // Upright applies first, from the source's own space to the displayed page at the origin,
        // then markMatrix from there to the target page. The crop box is in the source's space
        // too, so the form's Matrix, the border and the link all use this joined matrix.
        VqASFixedMatrixConcat(&ts.matrix, &markMatrix, &upright);
        const ASFixedMatrix& m = ts.matrix;
        const CosObj matrix = VqCosNewArray(cos, 0, 6);
        ASInt32 k = 0;
        for (ASFixed v : {m.a, m.b, m.c, m.d, m.h, m.v})
            VqCosArrayPut(matrix, k++, VqCosNewFixed(cos, 0, v));
        VqCosDictPut(form, Key("Matrix"), matrix);

        // This return skips the close at the end, so it has to stay above the opening of source.
        if (VqCosObjGetType(mSourceResources) == CosNull)
            return false;
        // An indirect dictionary is shared by the forms that refer to it; a direct one is copied
        // for each form.
        VqCosDictPut(form, Key("Resources"), VqCosObjIsIndirect(mSourceResources)
                                                 ? mSourceResources
                                                 : VqCosObjCopy(mSourceResources, cos, 1));
        VqCosDictPut(form, Key("Filter"), VqCosNewName(cos, 0, Key("FlateDecode")));
        const auto length = static_cast<ASInt32>(text.size());
        source = VqASMemStmOpen(text.data(), length);
        if (!source)
            throw CVqException::FromCode(kVqErrOutOfMemory);
        const CosObj stream = VqCosInitializeStream(cos, 1, source, 0, 1, form, VqCosNewNull(), length);

        // Names among what the page sees; added through the page, which
        // keeps what it inherited.
        CosObj xobjects = VqCosDictGet(resources, Key("XObject"));
        if (VqCosObjGetType(xobjects) != CosDict)
            xobjects = VqCosNewDict(cos, 0, 1);
        std::string formName;
        // The name must be new to the page, since existing content may already draw another object
        // by it.
        if (!FindFreeResourceName(formName, "VqX", xobjects))
            throw CVqException::FromCode(kVqErrBadParameter);
        AddPageResource(page.get(), "XObject", formName, stream);
        // Set only after the resource was added, so an error there leaves the name of the last
        // form placed.
        mFormName = formName;
        // Has to run before DrawBox and the drawing text, because both use the mGStateName it
        // sets.
        PutOpacityGState(page.get());

        std::string border;
        DrawBox(border, crop, m, mBorderWidth, mBorderDash, mBorderColor[0], mBorderColor[1], mBorderColor[2],
                kBoxStroke, mGStateName);
        const std::string main = " q /RelativeColorimetric ri /" + mGStateName + " gs /" + formName + " Do Q ";
        // A stream added behind goes before everything already there, so the border is added
        // first: the page then draws form, border, own content. In front, the order of adding is
        // the order of drawing. Either way the border is painted over the form.
        if (mIndex == kBehind)
            ok = (border.empty() || AddContentStream(cos, dict, border, mIndex)) &&
                 AddContentStream(cos, dict, main, mIndex);
        else
            ok = AddContentStream(cos, dict, main, mIndex) &&
                 (border.empty() || AddContentStream(cos, dict, border, mIndex));
        // The link is an extra: what AddLinkAnnot returns does not change the result.
        if (ok && mLinkAction) {
            ASFixedRect link{};
            VqASFixedMatrixTransformRect(&link, &m, &crop);
            AddLinkAnnot(link, page.get());
        }
    } catch (const CVqException& e) {
        KeepError(e.Code());
        ok = false;
    }
    if (source) {
        try {
            VqASStmClose(source);
        } catch (const CVqException&) {
        }
    }
    return ok;
}

}  // namespace marks
