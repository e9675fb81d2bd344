#pragma once
// LittleCMS and OpenJPEG, opened at their first use: most pages have no
// ICC colour or JPX image, and every process that draws a page would
// otherwise load both at its start.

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

}  // namespace vr
