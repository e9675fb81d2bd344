// Reducing a generated 6000 x 4000 RGB image to 1500 x 1000 and to 600 x 400
// with each of the utility library's seven filters, as a plug-in does it
// (through libvpdf.so's tables), against ImageMagick's convert with its
// nearest filter on the same raw samples, on one thread. Both sides read the
// raw file and write the reduced samples to a raw file; our side resamples
// an image XObject made of the samples, as a document's image is. Prints the
// best of a few runs of each and their ratio (scripts/bench-resample.sh
// builds and runs it).
//
//   bench_resample [runs]

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPZoomImage.h"
#include "core/hft/VqHFTCall.h"
#include "bench/BenchTimer.h"

namespace {

using vqbench::Best;
using vqbench::Since;
using namespace vq::hft;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photo-like picture: smooth ramps, a few hard edges and fine noise.
std::string Picture()
{
    std::string out(static_cast<std::size_t>(kWidth) * kHeight * 3, '\0');
    unsigned seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 15);
            const bool edge = ((x / 250) + (y / 180)) % 2 == 0;
            char* p = &out[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            p[0] = static_cast<char>((x * 200 / kWidth + (edge ? 40 : 0) + noise) & 0xFF);
            p[1] = static_cast<char>((y * 200 / kHeight + noise) & 0xFF);
            p[2] = static_cast<char>(((x + y) * 150 / (kWidth + kHeight) + (edge ? 0 : 90) + noise) & 0xFF);
        }
    }
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string out(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
}

// Our side: the raw file read, its samples made an image XObject of a new
// Cos document (a document's existing image, so not timed), reduced by the
// resampler, and the new image's samples written out. Seconds timed.
double Ours(const std::string& in, const std::string& out, ASUns32 filter, int newWidth, int newHeight)
{
    auto t0 = std::chrono::steady_clock::now();
    const std::string samples = ReadFile(in);
    double timed = Since(t0);

    const CosDoc doc = VqCosDocCreate(0);
    const CosObj dict = VqCosNewDict(doc, 0, 6);
    auto name = [&](const char* key, const char* value) {
        VqCosDictPut(dict, VqASAtomFromString(key), VqCosNewName(doc, 0, VqASAtomFromString(value)));
    };
    auto integer = [&](const char* key, ASInt32 value) {
        VqCosDictPut(dict, VqASAtomFromString(key), VqCosNewInteger(doc, 0, value));
    };
    name("Type", "XObject");
    name("Subtype", "Image");
    name("ColorSpace", "DeviceRGB");
    integer("Width", kWidth);
    integer("Height", kHeight);
    integer("BitsPerComponent", 8);
    VqASStm data = VqASMemStmOpen(samples.data(), static_cast<ASInt32>(samples.size()));
    const CosObj stream =
        VqCosInitializeStream(doc, 1, data, 0, 0, dict, CosObj{}, static_cast<ASInt32>(samples.size()));
    VqASStmClose(data);
    const ASFixedMatrix m{kWidth << 16, 0, 0, kHeight << 16, 0, 0};
    const PDEImage image = VqPDEImageCreateFromCosObj(&stream, &m, nullptr, nullptr);

    t0 = std::chrono::steady_clock::now();
    PDEImage reduced = nullptr;
    {
        CBPZoomImage zoom(image);
        reduced = zoom.ResampleImage(doc, filter, newWidth, newHeight, nullptr);
    }
    if (!reduced) {
        std::fprintf(stderr, "the resampler gave no image\n");
        std::exit(1);
    }
    CosObj made{};
    VqPDEImageGetCosObj(reduced, &made);
    VqASStm result = VqCosStreamOpenStm(made, 2);
    std::ofstream file(out, std::ios::binary);
    std::vector<char> block(1 << 16);
    for (ASUns32 got; (got = VqASStmRead(block.data(), 1, static_cast<ASUns32>(block.size()), result)) > 0;)
        file.write(block.data(), got);
    file.close();
    VqASStmClose(result);
    timed += Since(t0);

    VqPDERelease(reinterpret_cast<PDEObject>(reduced));
    VqPDERelease(reinterpret_cast<PDEObject>(image));
    VqCosDocClose(doc);
    return timed;
}

double Theirs(const std::string& convert, const std::string& in, const std::string& out, const char* filter,
              int newWidth, int newHeight)
{
    const std::string cmd = convert + " -limit thread 1 -size " + std::to_string(kWidth) + "x" +
                            std::to_string(kHeight) + " -depth 8 rgb:'" + in + "' -filter " + filter + " -resize " +
                            std::to_string(newWidth) + "x" + std::to_string(newHeight) + "! -depth 8 rgb:'" + out +
                            "' >/dev/null 2>&1";
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "convert failed: %s\n", cmd.c_str());
        std::exit(1);
    }
    return Since(t0);
}

// The mean absolute difference of two files of samples, to show that both
// sides made the same picture; -1 when their sizes differ.
double MeanDifference(const std::string& a, const std::string& b)
{
    const std::string x = ReadFile(a);
    const std::string y = ReadFile(b);
    if (x.size() != y.size() || x.empty())
        return -1;
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += std::abs(static_cast<unsigned char>(x[i]) - static_cast<unsigned char>(y[i]));
    return sum / static_cast<double>(x.size());
}

// ImageMagick's own program, not whatever else answers to the name first.
std::string FindConvert()
{
    for (const char* path : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"}) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return "convert";
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 3;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq-bench-resample-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    setenv("VELTOPDF_CONFIG_DIR", dir.c_str(), 1);

    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    void* core = dlopen((self + "/libvpdf.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    auto initApp = core ? reinterpret_cast<InitializeAppProc>(dlsym(core, "InitializeApp")) : nullptr;
    auto provide = core ? reinterpret_cast<HFT* (*)()>(dlsym(core, "ProvideCoreHFT")) : nullptr;
    auto terminate = core ? reinterpret_cast<void (*)()>(dlsym(core, "TerminateApp")) : nullptr;
    if (!initApp || !provide || !terminate) {
        std::fprintf(stderr, "cannot load libvpdf.so from %s\n", self.c_str());
        return 1;
    }
    Bind(provide());
    initApp();

    const std::string in = (dir / "picture.rgb").string();
    std::ofstream(in, std::ios::binary) << Picture();
    const std::string convert = FindConvert();
    std::printf("reducing %dx%d RGB, best of %d runs; ImageMagick: %s -limit thread 1\n", kWidth, kHeight, runs,
                convert.c_str());

    struct Filter {
        ASUns32 code;
        const char* ours;
        const char* theirs;
    };
    const Filter filters[] = {
        {ZURID_NS::kBPFilterBox, "box ", "Box"},          {ZURID_NS::kBPFilterTriangle, "trng", "Triangle"},
        {ZURID_NS::kBPFilterHermite, "herm", "Hermite"},  {ZURID_NS::kBPFilterBell, "bell", "Quadratic"},
        {ZURID_NS::kBPFilterBSpline, "bspl", "Spline"},   {ZURID_NS::kBPFilterMitchell, "mitc", "Mitchell"},
        {ZURID_NS::kBPFilterLanczos, "lanc", "Lanczos"},
    };
    double worst = 0;
    for (const auto& size : {std::pair{1500, 1000}, std::pair{600, 400}}) {
        std::printf("to %dx%d:\n", size.first, size.second);
        for (const Filter& f : filters) {
            const std::string outOurs = (dir / "ours.rgb").string();
            const std::string outTheirs = (dir / "theirs.rgb").string();
            const double ours = Best([&] { return Ours(in, outOurs, f.code, size.first, size.second); }, runs);
            const double theirs =
                Best([&] { return Theirs(convert, in, outTheirs, f.theirs, size.first, size.second); }, runs);
            const double ratio = ours / theirs;
            worst = std::max(worst, ratio);
            std::printf("  \"%s\" %.3f s, convert -filter %-9s %.3f s, ratio %.2f (samples differ by %.2f on average)\n",
                        f.ours, ours, f.theirs, theirs, ratio, MeanDifference(outOurs, outTheirs));
        }
    }
    std::printf("largest ratio %.2f\n", worst);
    terminate();
    if (!std::getenv("VQ_BENCH_KEEP"))
        std::filesystem::remove_all(dir);
    return 0;
}
