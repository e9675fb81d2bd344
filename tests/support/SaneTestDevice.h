#pragma once
// SANE's "test" device, alone, while an object lives: SANE_CONFIG_DIR
// names a private folder whose dll.conf holds only "test" (or nothing, for a
// system without scanners) beside a copy of the system's test.conf, so no
// other backend probes USB or the network. Also scanimage's picture of the
// same options, as the oracle of what the device sends, and a comparison of
// a packed bitmap with it pixel by pixel.
//
// The backend stays loaded for the rest of the test's process: it ends its
// reader thread without freeing that thread's buffers when a page is
// cancelled or fails on the way, and the leak checker can then name the
// backend (tests/support/TestMain.cpp lets it pass) instead of an unknown
// module that SANE has unloaded.

#include <dlfcn.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/scan/VqScanDib.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempDir.h"

namespace vqtest {

class SaneTestDevice {
public:
    explicit SaneTestDevice(bool withTestBackend = true)
    {
        static void* const kept = dlopen(BackendPath().c_str(), RTLD_NOW | RTLD_NODELETE);
        (void)kept;
        std::ofstream(Dir() / "dll.conf") << (withTestBackend ? "test\n" : "");
        std::error_code ec;
        std::filesystem::copy_file("/etc/sane.d/test.conf", Dir() / "test.conf",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec)
            std::ofstream(Dir() / "test.conf") << "number_of_devices 2\n";
        if (const char* old = std::getenv("SANE_CONFIG_DIR")) {
            mHadOld = true;
            mOld = old;
        }
        setenv("SANE_CONFIG_DIR", Dir().c_str(), 1);
    }
    ~SaneTestDevice()
    {
        if (mHadOld)
            setenv("SANE_CONFIG_DIR", mOld.c_str(), 1);
        else
            unsetenv("SANE_CONFIG_DIR");
    }
    SaneTestDevice(const SaneTestDevice&) = delete;
    SaneTestDevice& operator=(const SaneTestDevice&) = delete;

    // SANE reads the folder's name once a process: one folder serves every
    // test of the process, its files written again for each.
    static const std::filesystem::path& Dir()
    {
        static const TempDir folder("vq-sane");
        return folder.path();
    }

    // scanimage and SANE's test backend are installed.
    static bool Installed() { return !BackendPath().empty() && CommandSucceeds("command -v scanimage"); }

    // The test backend's library; empty when it is not installed.
    static std::string BackendPath()
    {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/usr/lib", ec)) {
            const auto candidate = e.path() / "sane" / "libsane-test.so.1";
            if (std::filesystem::exists(candidate, ec))
                return candidate.string();
        }
        return std::filesystem::exists("/usr/lib/sane/libsane-test.so.1", ec) ? "/usr/lib/sane/libsane-test.so.1" : "";
    }

    // What scanimage writes for device with options (--mode Color ...), as PNM.
    std::string ScanImage(const std::string& device, const std::string& options) const
    {
        return CommandOutput("SANE_CONFIG_DIR='" + Dir().string() + "' scanimage -d " + device + " " + options +
                             " --format=pnm 2>/dev/null");
    }

private:
    bool mHadOld = false;
    std::string mOld;
};

struct PnmImage {
    char kind = 0;  // '4' bits (1 black), '5' grey, '6' RGB
    int width = 0;
    int height = 0;
    int maxValue = 1;
    std::vector<std::uint8_t> data;  // rows top first, as the file holds them
};

// False when text is not a P4, P5 or P6 file of 8-bit samples.
inline bool ParsePnm(const std::string& text, PnmImage& out)
{
    std::size_t p = 0;
    auto skip = [&] {
        while (p < text.size()) {
            if (text[p] == '#') {
                while (p < text.size() && text[p] != '\n')
                    ++p;
            } else if (std::isspace(static_cast<unsigned char>(text[p]))) {
                ++p;
            } else {
                break;
            }
        }
    };
    auto number = [&](int& v) {
        skip();
        const std::size_t start = p;
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p])))
            ++p;
        if (start == p)
            return false;
        v = std::stoi(text.substr(start, p - start));
        return true;
    };
    if (text.size() < 3 || text[0] != 'P' || (text[1] != '4' && text[1] != '5' && text[1] != '6'))
        return false;
    out.kind = text[1];
    p = 2;
    if (!number(out.width) || !number(out.height))
        return false;
    if (out.kind != '4' && (!number(out.maxValue) || out.maxValue > 255))
        return false;
    ++p;  // the one white space before the samples
    const std::size_t rowBytes = out.kind == '4'   ? (static_cast<std::size_t>(out.width) + 7) / 8
                                 : out.kind == '5' ? static_cast<std::size_t>(out.width)
                                                   : 3 * static_cast<std::size_t>(out.width);
    if (text.size() < p + rowBytes * static_cast<std::size_t>(out.height))
        return false;
    out.data.assign(text.begin() + static_cast<std::ptrdiff_t>(p),
                    text.begin() + static_cast<std::ptrdiff_t>(p + rowBytes * static_cast<std::size_t>(out.height)));
    return true;
}

// "" when the packed bitmap shows the picture's pixels; otherwise where
// they first differ. A 1-bit bitmap is compared through its colour table.
inline std::string DibDiffersFromPnm(const std::vector<std::uint8_t>& dib, const PnmImage& pnm)
{
    vq::scan::DibHeader h;
    if (!vq::scan::ReadDibHeader(dib.data(), dib.size(), h))
        return "no bitmap header";
    std::ostringstream why;
    if (h.width != pnm.width || h.height != pnm.height) {
        why << "size " << h.width << " x " << h.height << ", the picture's " << pnm.width << " x " << pnm.height;
        return why.str();
    }
    const int expectedBits = pnm.kind == '4' ? 1 : pnm.kind == '5' ? 8 : 24;
    if (h.bitCount != expectedBits) {
        why << h.bitCount << " bits per pixel for a P" << pnm.kind << " picture";
        return why.str();
    }
    const std::size_t stride = static_cast<std::size_t>(vq::scan::DibStride(h.width, h.bitCount));
    const std::size_t table = 4 * static_cast<std::size_t>(vq::scan::DibPaletteEntries(h.bitCount));
    if (dib.size() < vq::scan::kDibHeaderBytes + table + stride * static_cast<std::size_t>(h.height))
        return "bitmap shorter than its rows";
    const std::uint8_t* palette = dib.data() + vq::scan::kDibHeaderBytes;
    const std::uint8_t* pixels = palette + table;
    const std::size_t pnmRow = pnm.kind == '4'   ? (static_cast<std::size_t>(pnm.width) + 7) / 8
                               : pnm.kind == '5' ? static_cast<std::size_t>(pnm.width)
                                                 : 3 * static_cast<std::size_t>(pnm.width);
    for (int y = 0; y < h.height; ++y) {
        const std::uint8_t* ours = pixels + static_cast<std::size_t>(h.height - 1 - y) * stride;
        const std::uint8_t* theirs = pnm.data.data() + static_cast<std::size_t>(y) * pnmRow;
        for (int x = 0; x < h.width; ++x) {
            int o[3];
            int t[3];
            if (pnm.kind == '4') {
                const int bit = (ours[x / 8] >> (7 - x % 8)) & 1;
                const std::uint8_t* entry = palette + 4 * bit;
                o[0] = entry[2], o[1] = entry[1], o[2] = entry[0];
                const int black = (theirs[x / 8] >> (7 - x % 8)) & 1;
                t[0] = t[1] = t[2] = black ? 0 : 255;
            } else if (pnm.kind == '5') {
                const std::uint8_t* entry = palette + 4 * ours[x];
                o[0] = entry[2], o[1] = entry[1], o[2] = entry[0];
                t[0] = t[1] = t[2] = theirs[x];
            } else {
                o[0] = ours[3 * x + 2], o[1] = ours[3 * x + 1], o[2] = ours[3 * x];
                t[0] = theirs[3 * x], t[1] = theirs[3 * x + 1], t[2] = theirs[3 * x + 2];
            }
            if (o[0] != t[0] || o[1] != t[1] || o[2] != t[2]) {
                why << "pixel (" << x << ", " << y << ") is " << o[0] << "," << o[1] << "," << o[2] << ", the picture's "
                    << t[0] << "," << t[1] << "," << t[2];
                return why.str();
            }
        }
    }
    return "";
}

}  // namespace vqtest
