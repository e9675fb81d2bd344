/*
 * Writes a print job through cairo as PDF or PostScript, first to a temporary file and then over
 * the target. StartDoc opens one surface and one context, StartPage and EndPage bracket each sheet
 * on that context, and EndDoc closes the file and moves it into place. The surface, context, page
 * flag and temporary path record how far the job has come, and a step called out of order fails on
 * them. Abort, which the destructor also runs, undoes whatever is still open.
 */
#include "platform/print/VqPrintDevice.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>

#include "platform/sys/VqSysPath.h"

namespace vq::print {
namespace {

// The size the surface starts at; every sheet sets its own before drawing.
constexpr double kA4WidthPt = 595.276;
constexpr double kA4HeightPt = 841.89;

// Keeps the slash: "/tmp/a.pdf" gives "/tmp/", and a bare "a.pdf" gives "./".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

FileDevice::FileDevice(std::string path) : mPath(std::move(path))
{
    // The match is case-sensitive, so "a.PS" becomes a PDF. The length check keeps size() - 3 from
    // wrapping on short paths.
    mPostScript = mPath.size() >= 3 && mPath.compare(mPath.size() - 3, 3, ".ps") == 0;
}

FileDevice::~FileDevice() { Abort(); }

// Keeps the first error, since later ones are often only its consequences; StartDoc clears it for
// a new job.
bool FileDevice::Fail(const std::string& error)
{
    if (mError.empty())
        mError = error;
    return false;
}

bool FileDevice::StartDoc(const std::string& jobName)
{
    if (mSurface)
        return Fail("The print job has already started.");
    mError.clear();
    mPages = 0;
    // Being in the target's folder puts the file on the same file system, which a rename over the
    // target needs.
    if (!vq::sys::CreateUniqueTempFile(FolderOf(mPath), ".print-", mTempPath, mPostScript ? ".ps" : ".pdf"))
        return Fail("Cannot write to " + mPath + ".");
    mSurface = mPostScript ? cairo_ps_surface_create(mTempPath.c_str(), kA4WidthPt, kA4HeightPt)
                           : cairo_pdf_surface_create(mTempPath.c_str(), kA4WidthPt, kA4HeightPt);
    // cairo reports failure through a surface in an error state, not a null pointer. The reason is
    // copied before Abort destroys that surface.
    if (cairo_surface_status(mSurface) != CAIRO_STATUS_SUCCESS) {
        const std::string why = cairo_status_to_string(cairo_surface_status(mSurface));
        Abort();
        return Fail("Cannot write to " + mPath + ": " + why + ".");
    }
    if (!mPostScript && !jobName.empty())
        cairo_pdf_surface_set_metadata(mSurface, CAIRO_PDF_METADATA_TITLE, jobName.c_str());
    mContext = cairo_create(mSurface);
    return true;
}

cairo_t* FileDevice::StartPage(double widthPt, double heightPt)
{
    if (!mContext || mInPage) {
        Fail("The sheet cannot be started.");
        return nullptr;
    }
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    if (!(widthPt > 0) || !(heightPt > 0)) {
        Fail("The sheet has no size.");
        return nullptr;
    }
    // cairo accepts a page size only before anything is drawn on that page.
    if (mPostScript)
        cairo_ps_surface_set_size(mSurface, widthPt, heightPt);
    else
        cairo_pdf_surface_set_size(mSurface, widthPt, heightPt);
    // EndPage restores this state, so a sheet's transform or clip does not reach the next one.
    cairo_save(mContext);
    mInPage = true;
    return mContext;
}

bool FileDevice::EndPage()
{
    if (!mContext || !mInPage)
        return Fail("No sheet was started.");
    mInPage = false;
    cairo_restore(mContext);
    cairo_show_page(mContext);
    // A cairo context keeps its first error, so a failure while drawing the sheet also shows up
    // here.
    if (cairo_status(mContext) != CAIRO_STATUS_SUCCESS)
        return Fail(std::string("The sheet could not be written: ") + cairo_status_to_string(cairo_status(mContext)) +
                    ".");
    ++mPages;
    return true;
}

bool FileDevice::EndDoc()
{
    if (!mContext || mInPage)
        return Fail("The print job is not complete.");
    cairo_destroy(mContext);
    mContext = nullptr;
    // Finishing writes out the rest of the file, so a full disk may show only now; the status has
    // to be read after this and before the surface is destroyed.
    cairo_surface_finish(mSurface);
    const cairo_status_t status = cairo_surface_status(mSurface);
    cairo_surface_destroy(mSurface);
    mSurface = nullptr;
    if (status != CAIRO_STATUS_SUCCESS) {
        vq::sys::DeleteFile(mTempPath);
        mTempPath.clear();
        return Fail(std::string("The file could not be written: ") + cairo_status_to_string(status) + ".");
    }
    // Checked before the replacement, so a job without sheets does not overwrite an existing file.
    if (mPages == 0) {
        vq::sys::DeleteFile(mTempPath);
        mTempPath.clear();
        return Fail("Nothing was printed.");
    }
    if (!vq::sys::ReplaceFile(mTempPath, mPath)) {
        vq::sys::DeleteFile(mTempPath);
        mTempPath.clear();
        return Fail("Cannot write to " + mPath + ".");
    }
    mTempPath.clear();
    return true;
}

void FileDevice::Close()
{
    if (mContext)
        cairo_destroy(mContext);
    mContext = nullptr;
    if (mSurface) {
        cairo_surface_finish(mSurface);
        cairo_surface_destroy(mSurface);
    }
    mSurface = nullptr;
    mInPage = false;
}

// Closes before deleting, because finishing the surface may still write to the file. Handles and
// path are cleared, so a second call finds nothing to do, and mError stays readable.
void FileDevice::Abort()
{
    Close();
    if (!mTempPath.empty())
        vq::sys::DeleteFile(mTempPath);
    mTempPath.clear();
}

}  // namespace vq::print
