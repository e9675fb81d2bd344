/*
 * Reads predefined CMaps and CID to Unicode tables from a resource folder on disk. A CMap is
 * looked up by name in the collections' folders and, after the one it builds on, passed to the
 * caller's handler. The names become parts of paths, so both public readers check them before
 * touching the disk.
 */
#include "Libraries/PdfSyntax/VqPredefinedCMaps.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vq::syntax {

namespace {

// A predefined CMap file is small (the largest of poppler-data is under
// 700 KB); a larger one is not read.
constexpr std::uintmax_t kMaxCMapFileBytes = 4u << 20;
// Ends a chain of CMaps that refer to each other in a circle; depths 0 to 4 allow five files.
constexpr int kMaxUseCMapDepth = 4;
// The largest collection (Adobe-Japan1) has some 23,000 CIDs.
constexpr std::size_t kMaxCids = 65536;

// Without a slash or a leading dot, the name stays a single entry of the folder it is joined to;
// .. is refused too.
bool IsPlainName(std::string_view name)
{
    if (name.empty() || name.size() > 64 || name.front() == '.')
        return false;
    for (char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.' || c == '+';
        if (!ok)
            return false;
    }
    return true;
}

bool ReadFile(const std::filesystem::path& path, std::string* bytes)
{
    std::error_code ec;
    // The size is asked first, so a file over the limit is turned down before any of it is loaded.
    // A missing file sets ec.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxCMapFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The file of a predefined CMap: in the collection's folder of its own.
std::filesystem::path FindCMap(std::string_view name)
{
    const std::filesystem::path root = std::filesystem::path(CMapResourceFolder()) / "cMap";
    std::error_code ec;
    // With ec given, a missing root makes the loop run zero times, and the empty path tells the
    // caller that nothing was found.
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
        const std::filesystem::path candidate = entry.path() / std::string(name);
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    return {};
}

// The CMap a CMap builds on: the name before the usecmap operator.
std::string UsedCMap(const std::string& bytes)
{
    // Walks back from the operator over white space and then over the name: /H usecmap gives H. If
    // no slash stands right before that word, the result is empty.
    const std::size_t at = bytes.find("usecmap");
    if (at == std::string::npos)
        return {};
    std::size_t end = at;
    while (end > 0 && (bytes[end - 1] == ' ' || bytes[end - 1] == '\n' || bytes[end - 1] == '\r' ||
                       bytes[end - 1] == '\t'))
        --end;
    std::size_t start = end;
    while (start > 0 && bytes[start - 1] != '/' && bytes[start - 1] != ' ' && bytes[start - 1] != '\n')
        --start;
    if (start == 0 || bytes[start - 1] != '/')
        return {};
    return bytes.substr(start, end - start);
}

bool ReadChain(std::string_view name, CMapHandler& handler, const CMapOptions& options, int depth)
{
    if (depth > kMaxUseCMapDepth || !IsPlainName(name))
        return false;
    const std::filesystem::path path = FindCMap(name);
    std::string bytes;
    if (path.empty() || !ReadFile(path, &bytes))
        return false;
    // What the CMap builds on comes first, so that its own entries win.
    const std::string used = UsedCMap(bytes);
    // The result is ignored on purpose of the return value: when the base cannot be read, this
    // CMap's own entries still go to the handler and the call succeeds.
    if (!used.empty())
        ReadChain(used, handler, options, depth + 1);
    ReadCMap(bytes, handler, options);
    return true;
}

}  // namespace

std::string CMapResourceFolder()
{
    // An empty variable counts as unset. It is looked up at each call, so a change takes effect at
    // the next read.
    if (const char* folder = std::getenv("VQ_CMAP_RESOURCES"); folder && *folder)
        return folder;
    return "/usr/share/poppler";
}

bool ReadPredefinedCMap(std::string_view name, CMapHandler& handler, const CMapOptions& options)
{
    return ReadChain(name, handler, options, 0);
}

// Each line of the file is one CID, counted from 0, and holds its code point in hexadecimal: 20ac
// on the third line makes table[2] 0x20AC. The table is empty when the name is refused or the file
// cannot be read.
std::vector<char32_t> ReadCidToUnicode(std::string_view collection)
{
    std::vector<char32_t> table;
    if (!IsPlainName(collection))
        return table;
    std::string bytes;
    if (!ReadFile(std::filesystem::path(CMapResourceFolder()) / "cidToUnicode" / std::string(collection), &bytes))
        return table;
    char32_t value = 0;
    bool digits = false;
    for (char c : bytes) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d >= 0) {
            // Once past Unicode's range the value stops growing, so a long line cannot wrap round
            // to a valid code point; it is stored as 0.
            if (value < 0x110000)
                value = value * 16 + static_cast<char32_t>(d);
            digits = true;
        } else if (c == '\n') {
            if (table.size() >= kMaxCids)
                break;
            // A line without digits still adds a 0, which keeps the later CIDs at their index.
            table.push_back(digits && value < 0x110000 ? value : 0);
            value = 0;
            digits = false;
        }
    }
    // The last line may lack its line end.
    if (digits && table.size() < kMaxCids)
        table.push_back(value < 0x110000 ? value : 0);
    return table;
}

}  // namespace vq::syntax
