#include "render/paint/VqPaintLibraries.h"

#include "platform/sys/VqSysModule.h"

namespace vr {

namespace {

template <class F>
vq::sys::SystemSymbol Slot(const char* name, F& f)
{
    return {name, reinterpret_cast<void**>(&f)};
}

}  // namespace

const LcmsApi* Lcms()
{
    static LcmsApi api;
    static const bool ok = vq::sys::OpenSystemLibrary("liblcms2.so.2", {
        Slot("cmsOpenProfileFromMem", api.openProfileFromMem),
        Slot("cmsGetColorSpace", api.getColorSpace),
        Slot("cmsCreate_sRGBProfile", api.createSrgbProfile),
        Slot("cmsCreateTransform", api.createTransform),
        Slot("cmsCloseProfile", api.closeProfile),
        Slot("cmsDeleteTransform", api.deleteTransform),
        Slot("cmsDoTransform", api.doTransform),
        Slot("cmsGetTransformInputFormat", api.getTransformInputFormat),
    });
    return ok ? &api : nullptr;
}

const OpenJpegApi* OpenJpeg()
{
    static OpenJpegApi api;
    static const bool ok = vq::sys::OpenSystemLibrary("libopenjp2.so.7", {
        Slot("opj_stream_default_create", api.streamDefaultCreate),
        Slot("opj_stream_set_user_data", api.streamSetUserData),
        Slot("opj_stream_set_user_data_length", api.streamSetUserDataLength),
        Slot("opj_stream_set_read_function", api.streamSetReadFunction),
        Slot("opj_stream_set_skip_function", api.streamSetSkipFunction),
        Slot("opj_stream_set_seek_function", api.streamSetSeekFunction),
        Slot("opj_stream_destroy", api.streamDestroy),
        Slot("opj_create_decompress", api.createDecompress),
        Slot("opj_set_info_handler", api.setInfoHandler),
        Slot("opj_set_warning_handler", api.setWarningHandler),
        Slot("opj_set_error_handler", api.setErrorHandler),
        Slot("opj_set_default_decoder_parameters", api.setDefaultDecoderParameters),
        Slot("opj_setup_decoder", api.setupDecoder),
        Slot("opj_read_header", api.readHeader),
        Slot("opj_set_decoded_resolution_factor", api.setDecodedResolutionFactor),
        Slot("opj_decode", api.decode),
        Slot("opj_end_decompress", api.endDecompress),
        Slot("opj_image_destroy", api.imageDestroy),
        Slot("opj_destroy_codec", api.destroyCodec),
    });
    return ok ? &api : nullptr;
}

const Jbig2Api* Jbig2()
{
    static Jbig2Api api;
    static const bool ok = vq::sys::OpenSystemLibrary("libjbig2dec.so.0", {
        Slot("jbig2_ctx_new_imp", api.ctxNewImp),
        Slot("jbig2_ctx_free", api.ctxFree),
        Slot("jbig2_data_in", api.dataIn),
        Slot("jbig2_make_global_ctx", api.makeGlobalCtx),
        Slot("jbig2_global_ctx_free", api.globalCtxFree),
        Slot("jbig2_complete_page", api.completePage),
        Slot("jbig2_page_out", api.pageOut),
        Slot("jbig2_release_page", api.releasePage),
    });
    return ok ? &api : nullptr;
}

}  // namespace vr
