#pragma once
// JPEG 2000 codestreams for fixtures, written losslessly by OpenJPEG (no
// Debian package ships a command-line encoder the tests could rely on).

#include <openjpeg.h>

#include <cstring>
#include <string>
#include <vector>

namespace vqtest {

// A codestream of width x height pixels of 8-bit components (1 gray, 3
// RGB, 4 RGB and alpha); samples run pixel by pixel, row by row, each
// pixel's components together. Empty when OpenJPEG fails.
inline std::string JpxCodestream(int width, int height, int components, const std::vector<int>& samples)
{
    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.tcp_numlayers = 1;
    params.cp_disto_alloc = 1;
    params.tcp_rates[0] = 0;  // lossless
    params.numresolution = 1;
    std::vector<opj_image_cmptparm_t> cp(static_cast<std::size_t>(components));
    for (auto& c : cp) {
        std::memset(&c, 0, sizeof c);
        c.dx = c.dy = 1;
        c.w = static_cast<OPJ_UINT32>(width);
        c.h = static_cast<OPJ_UINT32>(height);
        c.prec = 8;
        c.sgnd = 0;
    }
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(components), cp.data(),
                                          components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    const int pixels = width * height;
    for (int k = 0; k < components; ++k)
        for (int p = 0; p < pixels; ++p)
            image->comps[k].data[p] = samples[static_cast<std::size_t>(p * components + k)];
    struct Out {
        std::string bytes;
        std::size_t at = 0;
    } out;
    opj_stream_t* s = opj_stream_default_create(OPJ_FALSE);
    opj_stream_set_user_data(s, &out, nullptr);
    opj_stream_set_write_function(s, [](void* buf, OPJ_SIZE_T n, void* u) -> OPJ_SIZE_T {
        auto* o = static_cast<Out*>(u);
        if (o->bytes.size() < o->at + n)
            o->bytes.resize(o->at + n);
        std::memcpy(&o->bytes[o->at], buf, n);
        o->at += n;
        return n;
    });
    opj_stream_set_skip_function(s, [](OPJ_OFF_T n, void* u) -> OPJ_OFF_T {
        static_cast<Out*>(u)->at += static_cast<std::size_t>(n);
        return n;
    });
    opj_stream_set_seek_function(s, [](OPJ_OFF_T n, void* u) -> OPJ_BOOL {
        static_cast<Out*>(u)->at = static_cast<std::size_t>(n);
        return OPJ_TRUE;
    });
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    const bool ok = opj_setup_encoder(codec, &params, image) && opj_start_compress(codec, image, s) &&
                    opj_encode(codec, s) && opj_end_compress(codec, s);
    opj_destroy_codec(codec);
    opj_stream_destroy(s);
    opj_image_destroy(image);
    return ok ? out.bytes : std::string();
}

}  // namespace vqtest
