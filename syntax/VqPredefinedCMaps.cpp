/*
 * Finds CMap resource files by name, turns them into lookups from codes to CIDs and from CIDs to
 * Unicode, and keeps the results for the process. ReadChain locates a file, feeds the CMap it
 * builds on to the handler and then the file itself. CodeCidMap is such a handler: it gathers
 * ranges during the read, and Finish has to run before Cid can answer from them, while CodeLength
 * works on the code space as gathered. The shared lookups keep what they found in static maps
 * behind a mutex; a failed lookup is tried again on the next call.
 */
#include "syntax/VqPredefinedCMaps.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace vq::syntax {

namespace {

// A predefined CMap file is small (the largest of poppler-data is under
// 700 KB); a larger one is not read.
constexpr std::uintmax_t kMaxCMapFileBytes = 4u << 20;
// The CMap asked for is depth 0, so four more may follow below it. The limit also ends a chain
// whose files name each other in a circle.
constexpr int kMaxUseCMapDepth = 4;
// The largest collection (Adobe-Japan1) has some 23,000 CIDs.
constexpr std::size_t kMaxCids = 65536;

bool IsPlainName(std::string_view name)
{
    // No slash passes the character test below, and refusing a leading period rules out "." and
    // "..", so the name stays one component under the folder it is appended to.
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
    // The size is checked before any byte is read; a missing file sets ec and ends here too.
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
    // The name does not tell its collection, so each folder under cMap is tried and the first
    // regular file of that name is taken. With ec given, a root that cannot be opened yields no
    // entries, and the result is the empty path ReadChain tests for.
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
    const std::size_t at = bytes.find("usecmap");
    if (at == std::string::npos)
        return {};
    // Walks backwards from the operator: for "/90ms-RKSJ-H usecmap" end stops after the last H and
    // start just after the slash, giving "90ms-RKSJ-H". A word without a slash before it is no
    // name and gives an empty string.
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
    // The result is ignored on purpose of the order alone: when the base cannot be read, the
    // entries of this CMap still reach the handler.
    if (!used.empty())
        ReadChain(used, handler, options, depth + 1);
    ReadCMap(bytes, handler, options);
    return true;
}

}  // namespace

std::string CMapResourceFolder()
{
    // An empty variable counts as unset. It is read at each call, but maps and tables already
    // cached stay as they were read.
    if (const char* folder = std::getenv("VQ_CMAP_RESOURCES"); folder && *folder)
        return folder;
    return "/usr/share/poppler";
}

bool ReadPredefinedCMap(std::string_view name, CMapHandler& handler, const CMapOptions& options)
{
    return ReadChain(name, handler, options, 0);
}

bool CodeCidMap::CodeSpace(std::uint32_t low, std::uint32_t high, int bytes)
{
    if (bytes < 1 || bytes > 4 || space_.size() >= kMaxCodeSpaceRanges)
        return true;
    SpaceRange r{{}, {}, bytes};
    for (int i = 0; i < bytes; ++i) {
        // The first byte of a code is its highest: for two bytes and low 0x8140, shift 8 gives
        // 0x81 and shift 0 gives 0x40. CodeLength compares byte by byte in this order.
        const int shift = 8 * (bytes - 1 - i);
        r.low[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(low >> shift);
        r.high[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high >> shift);
        // A range whose byte runs backwards holds no code.
        if (r.low[static_cast<std::size_t>(i)] > r.high[static_cast<std::size_t>(i)])
            return true;
    }
    space_.push_back(r);
    return true;
}

bool CodeCidMap::Cids(std::uint32_t low, std::uint32_t high, int bytes, std::uint32_t cid)
{
    // The byte count goes above the 32 bits of the code, so the one-byte code 20 (key 0x100000020)
    // and the two-byte code 0020 (key 0x200000020) stay apart. Cid builds its key the same way.
    if (bytes >= 1 && bytes <= 4 && low <= high)
        read_.push_back({std::uint64_t{low} | std::uint64_t(bytes) << 32, std::uint64_t{high} | std::uint64_t(bytes) << 32,
                         cid});
    return true;
}

void CodeCidMap::Finish()
{
    // From the last range read to the first, each keeps the codes no later
    // one took: `covered` holds the codes taken so far as merged runs, so
    // every range costs a few steps however the ranges overlap.
    std::map<std::uint64_t, std::uint64_t> covered;
    pieces_.clear();
    // Take 20-7E to CID 1, then 30-39 to CID 500, read in that order. The later range is placed
    // whole first; the earlier one then yields 20-2F from CID 1 and 3A-7E from CID 27, as 3A lies
    // 26 codes past 20.
    for (auto r = read_.rbegin(); r != read_.rend(); ++r) {
        std::uint64_t from = r->low;
        std::uint64_t runLow = r->low, runHigh = r->high;
        auto it = covered.upper_bound(r->low);
        // The run before may reach into this range or touch its start; stepping back lets the loop
        // merge it.
        if (it != covered.begin() && std::prev(it)->second + 1 >= r->low)
            --it;
        // The + 1 takes in a run that starts right after the range, so touching runs become one
        // and covered stays short.
        while (it != covered.end() && it->first <= r->high + 1) {
            if (it->first > from)
                pieces_.push_back({from, std::min(r->high, it->first - 1), r->cid + (from - r->low)});
            from = std::max(from, it->second + 1);
            runLow = std::min(runLow, it->first);
            runHigh = std::max(runHigh, it->second);
            it = covered.erase(it);
        }
        if (from <= r->high)
            pieces_.push_back({from, r->high, r->cid + (from - r->low)});
        covered[runLow] = runHigh;
    }
    // Pieces were cut in reading order from last to first, and the binary search in Cid needs them
    // by low key.
    std::sort(pieces_.begin(), pieces_.end(), [](const Piece& a, const Piece& b) { return a.low < b.low; });
    // The ranges read are given up here, so a second Finish with nothing new read would leave the
    // map without CIDs.
    read_.clear();
    read_.shrink_to_fit();
}

int CodeCidMap::CodeLength(const std::uint8_t* bytes, std::size_t size) const
{
    if (space_.empty() || size == 0)
        return 0;
    // Shorter codes are tried first, and every byte has to lie within the bounds of its own
    // position.
    for (int n = 1; n <= 4 && static_cast<std::size_t>(n) <= size; ++n)
        for (const SpaceRange& r : space_) {
            if (r.bytes != n)
                continue;
            int i = 0;
            while (i < n && bytes[i] >= r.low[static_cast<std::size_t>(i)] && bytes[i] <= r.high[static_cast<std::size_t>(i)])
                ++i;
            if (i == n)
                return n;
        }
    // 5 means none found, as a range has at most four bytes. With 00-80 and 8140-9FFC, the bytes
    // 81 20 match neither, but 81 starts the second range, so the answer is 2, or 1 if the string
    // ends after 81.
    int partial = 5, shortest = 5;
    for (const SpaceRange& r : space_) {
        shortest = std::min(shortest, r.bytes);
        if (bytes[0] >= r.low[0] && bytes[0] <= r.high[0])
            partial = std::min(partial, r.bytes);
    }
    return static_cast<int>(std::min<std::size_t>(partial < 5 ? partial : shortest, size));
}

std::uint32_t CodeCidMap::Cid(std::uint32_t code, int bytes) const
{
    const std::uint64_t key = std::uint64_t{code} | std::uint64_t(bytes) << 32;
    // Finds the first piece that starts after the key; the one before it is the sole piece that
    // can hold the key, since pieces are disjoint.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), key, [](std::uint64_t k, const Piece& p) { return k < p.low; });
    if (it == pieces_.begin())
        return 0;
    --it;
    if (key > it->high)
        return 0;
    const std::uint64_t cid = std::uint64_t{it->cid} + (key - it->low);
    return cid > 0xFFFF ? 0 : static_cast<std::uint32_t>(cid);
}

std::shared_ptr<const CodeCidMap> PredefinedCodeCidMap(std::string_view name)
{
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const CodeCidMap>, std::less<>> maps;
    // Held through the read as well, so threads asking for the same name at once wait for one read
    // instead of repeating it.
    std::lock_guard<std::mutex> hold(lock);
    if (const auto it = maps.find(name); it != maps.end())
        return it->second;
    auto map = std::make_shared<CodeCidMap>();
    if (!ReadPredefinedCMap(name, *map))
        return nullptr;  // not kept: a hostile file could name any number
    map->Finish();
    maps.emplace(std::string(name), map);
    return map;
}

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
            // Once past the Unicode range the value stops growing, so a long run of digits cannot
            // wrap round to a valid one; the line is then stored as 0.
            if (value < 0x110000)
                value = value * 16 + static_cast<char32_t>(d);
            digits = true;
        } else if (c == '\n') {
            if (table.size() >= kMaxCids)
                break;
            // A line without digits still takes an entry, or the CIDs after it would shift.
            table.push_back(digits && value < 0x110000 ? value : 0);
            value = 0;
            digits = false;
        }
    }
    // Takes a last line that has no newline; after a final newline digits is false and no entry is
    // added.
    if (digits && table.size() < kMaxCids)
        table.push_back(value < 0x110000 ? value : 0);
    return table;
}

std::shared_ptr<const std::vector<char32_t>> SharedCidToUnicode(std::string_view collection)
{
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const std::vector<char32_t>>, std::less<>> tables;
    std::lock_guard<std::mutex> hold(lock);
    if (const auto it = tables.find(collection); it != tables.end())
        return it->second;
    auto table = std::make_shared<const std::vector<char32_t>>(ReadCidToUnicode(collection));
    if (table->empty())
        return nullptr;
    tables.emplace(std::string(collection), table);
    return table;
}

std::shared_ptr<const std::vector<char32_t>> SharedCidToUcs2(std::string_view collection)
{
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const std::vector<char32_t>>, std::less<>> tables;
    std::lock_guard<std::mutex> hold(lock);
    if (const auto it = tables.find(collection); it != tables.end())
        return it->second;
    struct ByCid final : CMapHandler {
        std::vector<char32_t> table;
        bool Text(std::uint32_t cid, int bytes, const std::u16string& text) override
        {
            // The codes of this CMap are two-byte CIDs. The bound on cid comes before the resize
            // below and so limits the table's size.
            if (bytes != 2 || text.empty() || cid >= kMaxCids)
                return true;
            char32_t c = text[0];
            // Joins a surrogate pair: D842 DFB7 becomes 0x10000 + 0x10800 + 0x3B7 = 0x20BB7. Of
            // longer text just the first character is kept.
            if (c >= 0xD800 && c < 0xDC00 && text.size() >= 2 && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00u);
            if (table.size() <= cid)
                table.resize(cid + 1, 0);
            table[cid] = c;
            return true;
        }
    } byCid;
    if (!ReadPredefinedCMap(std::string(collection) + "-UCS2", byCid) || byCid.table.empty())
        return nullptr;
    auto table = std::make_shared<const std::vector<char32_t>>(std::move(byCid.table));
    tables.emplace(std::string(collection), table);
    return table;
}

}  // namespace vq::syntax
