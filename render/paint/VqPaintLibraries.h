#pragma once
// LittleCMS, OpenJPEG and jbig2dec, opened at their first use: most pages
// have no ICC colour, JPX or JBIG2 image, and every process that draws a
// page would otherwise load them all at its start.

#include <jbig2.h>
#include <lcms2.h>
#include <openjpeg.h>

namespace vr {

struct LcmsApi {
    decltype(&cmsOpenProfileFromMem) openProfileFromMem = nullptr;
    decltype(&cmsGetColorSpace) getColorSpace = nullptr;
    decltype(&cmsCreate_sRGBProfile) createSrgbProfile = nullptr;
    decltype(&cmsCreateTransform) createTransform = nullptr;
    decltype(&cmsCloseProfile) closeProfile = nullptr;
    decltype(&cmsDeleteTransform) deleteTransform = nullptr;
    decltype(&cmsDoTransform) doTransform = nullptr;
    decltype(&cmsGetTransformInputFormat) getTransformInputFormat = nullptr;
};

// Null when the library or one of its functions is missing: ICC colour
// then falls back to the profile's alternate space.
const LcmsApi* Lcms();

struct OpenJpegApi {
    decltype(&opj_stream_default_create) streamDefaultCreate = nullptr;
    decltype(&opj_stream_set_user_data) streamSetUserData = nullptr;
    decltype(&opj_stream_set_user_data_length) streamSetUserDataLength = nullptr;
    decltype(&opj_stream_set_read_function) streamSetReadFunction = nullptr;
    decltype(&opj_stream_set_skip_function) streamSetSkipFunction = nullptr;
    decltype(&opj_stream_set_seek_function) streamSetSeekFunction = nullptr;
    decltype(&opj_stream_destroy) streamDestroy = nullptr;
    decltype(&opj_create_decompress) createDecompress = nullptr;
    decltype(&opj_set_info_handler) setInfoHandler = nullptr;
    decltype(&opj_set_warning_handler) setWarningHandler = nullptr;
    decltype(&opj_set_error_handler) setErrorHandler = nullptr;
    decltype(&opj_set_default_decoder_parameters) setDefaultDecoderParameters = nullptr;
    decltype(&opj_setup_decoder) setupDecoder = nullptr;
    decltype(&opj_read_header) readHeader = nullptr;
    decltype(&opj_set_decoded_resolution_factor) setDecodedResolutionFactor = nullptr;
    decltype(&opj_decode) decode = nullptr;
    decltype(&opj_end_decompress) endDecompress = nullptr;
    decltype(&opj_image_destroy) imageDestroy = nullptr;
    decltype(&opj_destroy_codec) destroyCodec = nullptr;
};

// Null when the library or one of its functions is missing: JPX images
// are then reported as undecodable.
const OpenJpegApi* OpenJpeg();

struct Jbig2Api {
    // jbig2_ctx_new is a macro over this, passing the header's version.
    decltype(&jbig2_ctx_new_imp) ctxNewImp = nullptr;
    decltype(&jbig2_ctx_free) ctxFree = nullptr;
    decltype(&jbig2_data_in) dataIn = nullptr;
    decltype(&jbig2_make_global_ctx) makeGlobalCtx = nullptr;
    decltype(&jbig2_global_ctx_free) globalCtxFree = nullptr;
    decltype(&jbig2_complete_page) completePage = nullptr;
    decltype(&jbig2_page_out) pageOut = nullptr;
    decltype(&jbig2_release_page) releasePage = nullptr;
};

// Null when the library or one of its functions is missing: JBIG2 images
// are then reported as undecodable.
const Jbig2Api* Jbig2();

}  // namespace vr
