// Decoding speed of the Flate and DCT filters against zlib and libjpeg used
// directly on the same data, in one run, as ratios.
//
//   bench_filters [megabytes]   (plain size of the Flate stream, default 200)
//
// Both sides read their output in pieces of 64 KB, as a consumer of an opened
// stream does; the filter reads its encoded input from a procedure stream
// over the bytes in memory, as over an opened Cos stream.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

// jpeglib.h needs stdio's declarations first.
#include <jpeglib.h>
#include <zlib.h>

#include "core/as/CVqASStm.h"
#include "core/cos/filters/CVqDCTDecodeStream.h"
#include "core/cos/filters/CVqFlateDecodeStream.h"
#include "core/hft/VqServices.h"

namespace {

// Times two decoders for each of two formats on the same encoded bytes and prints their speeds.
// The input is built first, then one function calls the library directly and another drains a
// filter object; both hand back a count of decoded bytes, which is what gets compared at the end.
// All decoders overwrite one shared piece buffer, so the decoded contents are not checked. Source
// strings must outlive the streams opened over them.
constexpr std::size_t kPiece = 64 * 1024;

// Page-content-like text with runs of image-like bytes: compresses about as
// real streams do.
std::string MakePlain(std::size_t bytes)
{
    static const char* words[] = {"BT ", "/F1 ", "12 ", "Tf ", "(Hello world) ", "Tj ", "ET\n", "q ", "Q\n",
                                  "0 0 1 rg ", "72.5 ", "-14.2 ", "Td ", "cm\n", "re f\n"};
    // The fixed seed gives the same data on every run, so times from separate runs can be
    // compared.
    std::mt19937 gen(1);
    std::string s;
    s.reserve(bytes);
    while (s.size() < bytes) {
        // Words average about 4.5 bytes, so the 299 word steps expected per run add some 1,350
        // bytes against the run's 2,000: about 60% of the output is image-like.
        if (gen() % 300 == 0) {
            unsigned v = gen() & 0xFF;
            for (int i = 0; i < 2000; ++i) {
                // Each byte rises by 0 to 4 and wraps, so 254 + 4 becomes 2.
                v = (v + gen() % 5) & 0xFF;
                s += static_cast<char>(v);
            }
        } else {
            // The 15 must equal the number of entries in words.
            s += words[gen() % 15];
        }
    }
    // The last run or word can overshoot, so the text is cut to the exact size asked for.
    s.resize(bytes);
    return s;
}

// Keeps the shortest time, the one least disturbed by other load. Whatever work sets up and tears
// down is timed too, and out holds the result of the last run, not of the fastest.
double Best(int runs, const std::function<std::size_t()>& work, std::size_t& out)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        out = work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::size_t ZlibInflate(const std::string& encoded, std::vector<char>& piece)
{
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.data()));
    z.avail_in = static_cast<uInt>(encoded.size());
    std::size_t total = 0;
    int r = Z_OK;
    // Z_STREAM_END ends the loop, and so does any error, which then shows only as a smaller total.
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(piece.data());
        z.avail_out = static_cast<uInt>(piece.size());
        r = inflate(&z, Z_NO_FLUSH);
        // The space left tells how much was written: 60,000 bytes left of 65,536 adds 5,536.
        total += piece.size() - z.avail_out;
    }
    inflateEnd(&z);
    return total;
}

// Takes over the filter and closes it, so each timed run needs a new one.
std::size_t FilterRead(CVqFilterStream* filter, std::vector<char>& piece)
{
    std::size_t total = 0;
    for (;;) {
        ASInt64 n = static_cast<ASInt64>(piece.size());
        // n carries the request in and the count out; a failed read ends the loop just as the end
        // of data does.
        if (filter->Read(piece.data(), &n) == -1 || n == 0)
            break;
        total += static_cast<std::size_t>(n);
        // A short piece is taken as the end of data, which saves one more call.
        if (n < static_cast<ASInt64>(piece.size()))
            break;
    }
    VqASStmClose(filter);
    return total;
}

// A procedure-record stream over bytes held elsewhere, as an opened Cos
// stream is: no copy of the encoded data is made.
VqASStm BufferSource(const std::string& data)
{
    struct Client {
        const std::string* data;
        std::size_t pos;
    };
    // Static, so the record outlives this call and serves every source; the read position is kept
    // per stream in Client.
    static VqASStmProcsRec procs = {
        sizeof(VqASStmProcsRec),
        [](char* buffer, ASInt32 count, void* client) -> ASInt32 {
            auto* c = static_cast<Client*>(client);
            // Near the end only the rest is given: with 100 bytes, position 90 and a request for
            // 64, this copies 10, and the next call returns 0.
            const std::size_t n = std::min(static_cast<std::size_t>(count), c->data->size() - c->pos);
            std::memcpy(buffer, c->data->data() + c->pos, n);
            c->pos += n;
            return static_cast<ASInt32>(n);
        },
        nullptr,
    };
    // The last argument frees the Client but not the string it points to.
    return new CVqASStm(&procs, new Client{&data, 0}, [](void* c) { delete static_cast<Client*>(c); });
}

std::string MakeJpeg(int width, int height)
{
    std::string pixels(static_cast<std::size_t>(width) * height * 3, '\0');
    std::mt19937 gen(2);
    // Each channel is a slope with noise that wraps at 256: x = 100, y = 50, c = 2 gives 400 to
    // 415, stored as 144 to 159.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
                    static_cast<char>((x * (c + 1) + y * 2 + gen() % 16) & 0xFF);
    auto* dest = new CVqASStm(static_cast<const char*>(nullptr), 0);
    VqDCTEncodeParams params{width, height, 3};
    CVqDCTDecodeStream enc(dest, CVqFilterStream::kEncode, &params);
    enc.Write(pixels.data(), static_cast<ASInt64>(pixels.size()));
    // The encoder is still alive when dest is read below, so its output has to be flushed out
    // first.
    enc.Flush();
    return std::string(dest->GetData(), static_cast<std::size_t>(dest->GetLength()));
}

std::size_t LibjpegDecode(const std::string& jpeg, std::vector<char>& piece)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // output_width and output_components are read only after jpeg_start_decompress, which settles
    // them.
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
    // A row must fit in the piece. At 4,000 RGB pixels a row takes 12,000 bytes, so a piece holds
    // 5 rows.
    const unsigned rowsPerPiece = static_cast<unsigned>(std::max<std::size_t>(1, piece.size() / stride));
    std::vector<JSAMPROW> rows(rowsPerPiece);
    std::size_t total = 0;
    while (cinfo.output_scanline < cinfo.output_height) {
        for (unsigned i = 0; i < rowsPerPiece; ++i)
            rows[i] = reinterpret_cast<JSAMPROW>(piece.data() + i * stride);
        unsigned got = 0;
        // jpeg_read_scanlines may return fewer rows than asked for, so it is called until the
        // piece is full or the image ends.
        while (got < rowsPerPiece && cinfo.output_scanline < cinfo.output_height)
            got += jpeg_read_scanlines(&cinfo, rows.data() + got, rowsPerPiece - got);
        total += got * stride;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return total;
}

// Both speeds are worked out from the library's byte count, so ours means something only when the
// sizes agree. A ratio above 1 means the filter is slower: 0.6 s against 0.5 s prints 1.200.
void Report(const char* what, std::size_t bytes, double direct, double ours, std::size_t ourBytes)
{
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%s: %.1f MB decoded\n", what, mb);
    std::printf("  library directly: %.3f s, %.0f MB/s\n", direct, mb / direct);
    std::printf("  our filter:       %.3f s, %.0f MB/s%s\n", ours, mb / ours,
                ourBytes == bytes ? "" : "  (OUTPUT SIZE DIFFERS)");
    std::printf("  ratio filter / library time: %.3f\n", ours / direct);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    std::vector<char> piece(kPiece);

    const std::string plain = MakePlain(megabytes * 1000 * 1000);
    // compressBound gives the worst-case size; compress2 replaces it with the real one, to which
    // the string is then cut.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::string encoded(size, '\0');
    compress2(reinterpret_cast<Bytef*>(encoded.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
              static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
    encoded.resize(size);
    std::printf("Flate stream: %.1f MB compressed to %.1f MB\n", plain.size() / 1e6, encoded.size() / 1e6);

    std::size_t zlibBytes = 0, ourBytes = 0;
    const double zlibTime = Best(3, [&] { return ZlibInflate(encoded, piece); }, zlibBytes);
    // Building the source and the filter is inside the timed work, as inflateInit is on the zlib
    // side.
    const double ourTime = Best(
        3,
        [&] {
            return FilterRead(new CVqFlateDecodeStream(BufferSource(encoded), CVqFilterStream::kDecode, nullptr),
                              piece);
        },
        ourBytes);
    Report("FlateDecode", zlibBytes, zlibTime, ourTime, ourBytes);

    const std::string jpeg = MakeJpeg(4000, 3000);
    std::printf("DCT stream: 4000 x 3000 RGB, %.1f MB\n", jpeg.size() / 1e6);
    std::size_t jpegBytes = 0, ourJpegBytes = 0;
    const double jpegTime = Best(3, [&] { return LibjpegDecode(jpeg, piece); }, jpegBytes);
    const double ourJpegTime = Best(
        3,
        [&] {
            return FilterRead(new CVqDCTDecodeStream(BufferSource(jpeg), CVqFilterStream::kDecode, nullptr), piece);
        },
        ourJpegBytes);
    Report("DCTDecode", jpegBytes, jpegTime, ourJpegTime, ourJpegBytes);
    return 0;
}
