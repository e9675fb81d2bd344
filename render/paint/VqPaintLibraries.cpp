/*
 * Binds three C libraries at run time into tables of function pointers, with one accessor for
 * each. An accessor's first call opens its library and fills its table; later calls return the
 * remembered result. Callers must test the pointer for null before using the table. The accessors
 * share no state, so one can return null while the others work.
 */
#include "render/paint/VqPaintLibraries.h"

#include "platform/sys/VqSysModule.h"

namespace vr {

using vq::sys::Symbol;

const LcmsApi* Lcms()
{
    // Static, so the address handed out stays valid for the life of the process.
    static LcmsApi api;
    // Runs once, with concurrent first callers waiting for it to finish. A failure is remembered
    // too: the library is not tried again in this process.
    static const bool ok = vq::sys::OpenSystemLibrary("liblcms2.so.2", {
        Symbol("cmsOpenProfileFromMem", api.openProfileFromMem),
        Symbol("cmsGetColorSpace", api.getColorSpace),
        Symbol("cmsCreate_sRGBProfile", api.createSrgbProfile),
        Symbol("cmsCreateTransform", api.createTransform),
        Symbol("cmsCloseProfile", api.closeProfile),
        Symbol("cmsDeleteTransform", api.deleteTransform),
        Symbol("cmsDoTransform", api.doTransform),
        Symbol("cmsGetTransformInputFormat", api.getTransformInputFormat),
    });
    // Withholds the whole table on failure, so no caller meets a part-filled one.
    return ok ? &api : nullptr;
}

const OpenJpegApi* OpenJpeg()
{
    static OpenJpegApi api;
    // A pointer added to the struct needs its entry here as well, or it stays null though ok is
    // true.
    static const bool ok = vq::sys::OpenSystemLibrary("libopenjp2.so.7", {
        Symbol("opj_stream_default_create", api.streamDefaultCreate),
        Symbol("opj_stream_set_user_data", api.streamSetUserData),
        Symbol("opj_stream_set_user_data_length", api.streamSetUserDataLength),
        Symbol("opj_stream_set_read_function", api.streamSetReadFunction),
        Symbol("opj_stream_set_skip_function", api.streamSetSkipFunction),
        Symbol("opj_stream_set_seek_function", api.streamSetSeekFunction),
        Symbol("opj_stream_destroy", api.streamDestroy),
        Symbol("opj_create_decompress", api.createDecompress),
        Symbol("opj_set_info_handler", api.setInfoHandler),
        Symbol("opj_set_warning_handler", api.setWarningHandler),
        Symbol("opj_set_error_handler", api.setErrorHandler),
        Symbol("opj_set_default_decoder_parameters", api.setDefaultDecoderParameters),
        Symbol("opj_setup_decoder", api.setupDecoder),
        Symbol("opj_read_header", api.readHeader),
        Symbol("opj_set_decoded_resolution_factor", api.setDecodedResolutionFactor),
        Symbol("opj_decode", api.decode),
        Symbol("opj_end_decompress", api.endDecompress),
        Symbol("opj_image_destroy", api.imageDestroy),
        Symbol("opj_destroy_codec", api.destroyCodec),
    });
    return ok ? &api : nullptr;
}

const Jbig2Api* Jbig2()
{
    static Jbig2Api api;
    // Lookup needs exported function names, so the macro jbig2_ctx_new cannot stand in this list.
    static const bool ok = vq::sys::OpenSystemLibrary("libjbig2dec.so.0", {
        Symbol("jbig2_ctx_new_imp", api.ctxNewImp),
        Symbol("jbig2_ctx_free", api.ctxFree),
        Symbol("jbig2_data_in", api.dataIn),
        Symbol("jbig2_make_global_ctx", api.makeGlobalCtx),
        Symbol("jbig2_global_ctx_free", api.globalCtxFree),
        Symbol("jbig2_complete_page", api.completePage),
        Symbol("jbig2_page_out", api.pageOut),
        Symbol("jbig2_release_page", api.releasePage),
    });
    return ok ? &api : nullptr;
}

}  // namespace vr
