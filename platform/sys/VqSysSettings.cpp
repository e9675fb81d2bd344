/*
 * Keeps a registry-like tree of keys and typed values in one text file per hive. No tree is
 * cached: each read loads and parses the whole file, looks up a key path and drops the tree again.
 * Each change runs through ModifyHive, which takes the hive's lock, loads the file afresh, lets a
 * callback edit the tree and replaces the file with the newly written text. Readers take the lock
 * only when a file does not parse. Failures return false and leave the reason in the last error;
 * the only state shared between calls is two counters.
 */
#include "platform/sys/VqSysSettings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/sys/VqSysDesktop.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysPath.h"
#include "platform/sys/VqSysPosix.h"

// The file format, one hive per file, UTF-8 with LF line ends:
//
//   ; comment
//   [Software\VeltoPDF\Main]
//   "Last File"=str:"/home/a/\"b\".pdf"
//   "Count"=dword:0000002a
//   "Blob"=hex:00,ff,10
//
// A key is a bracketed path of components joined by '\'; in a component '%',
// '[', ']', control bytes and bytes that are not UTF-8 are written %XX. Value
// names and strings are quoted; in them '\\', '"', LF, CR and tab are written
// \\ \" \n \r \t, and other control bytes and bytes that are not UTF-8 \xHH.
// "[]" holds the values of the hive's root. Every key has a section, parents
// before their subkeys, so keys without values survive a round trip.

namespace vq::sys {

namespace {

using detail::RetryEintr;

// A node owns its subtree by value, so erasing it removes everything below. Sibling names are
// unique when compared by SameName. Pointers to subkeys or values go stale when the vector holding
// them grows or shrinks.
struct Key {
    std::string name;  // as first written
    std::vector<std::pair<std::string, Value>> values;
    std::vector<Key> subkeys;  // sorted by folded name
};

// Folds ASCII letters only and ignores the locale, so names differing in the case of an accented
// letter are different names. It also decides the order of subkeys.
std::string Fold(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Folding keeps the length, so names of different sizes are told apart without making copies.
bool SameName(std::string_view a, std::string_view b) { return a.size() == b.size() && Fold(a) == Fold(b); }

// Components of a backslash-separated key path; empty components are ignored,
// so "" is the hive's root.
std::vector<std::string> SplitKeyPath(const std::string& keyPath)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The loop also runs with start at the very end, which yields an empty component that is
    // dropped. "\A\\B\" gives "A" and "B".
    while (start <= keyPath.size()) {
        std::size_t end = keyPath.find('\\', start);
        if (end == std::string::npos)
            end = keyPath.size();
        if (end > start)
            parts.push_back(keyPath.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The result points into key.subkeys and holds only until a subkey is added or erased there.
Key* FindSubkey(Key& key, const std::string& name)
{
    for (Key& sub : key.subkeys)
        if (SameName(sub.name, name))
            return &sub;
    return nullptr;
}

// Stops at the first missing component and creates nothing. An empty list of parts gives root
// itself.
Key* FindKey(Key& root, const std::vector<std::string>& parts)
{
    Key* key = &root;
    for (const std::string& part : parts)
        if (!(key = FindSubkey(*key, part)))
            return nullptr;
    return key;
}

// Creates whatever levels are missing. A level that exists keeps its first spelling, so asking for
// "main" finds "Main" and does not rename it.
Key& MakeKey(Key& root, const std::vector<std::string>& parts)
{
    Key* key = &root;
    for (const std::string& part : parts) {
        Key* sub = FindSubkey(*key, part);
        if (!sub) {
            const std::string folded = Fold(part);
            // Inserting before the first greater folded name keeps the list sorted: "Beta" lands
            // between "alpha" and "Gamma".
            auto at = std::find_if(key->subkeys.begin(), key->subkeys.end(),
                                   [&](const Key& k) { return Fold(k.name) > folded; });
            sub = &*key->subkeys.insert(at, Key{part, {}, {}});
        }
        key = sub;
    }
    return *key;
}

Value* FindValue(Key& key, const std::string& name)
{
    for (auto& [n, v] : key.values)
        if (SameName(n, name))
            return &v;
    return nullptr;
}

// ---- Writing the text form ----

const char kHex[] = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence of at least two bytes at s[i], or 0.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i)
{
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t cp;
    // C0 and C1 are left out because they could only start overlong two-byte forms. That is why
    // the range check at the end covers three and four bytes alone.
    if (lead >= 0xC2 && lead <= 0xDF)
        len = 2, cp = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        len = 3, cp = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        len = 4, cp = lead & 0x07;
    else
        return 0;
    if (s.size() - i < len)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF, so such bytes get escaped one
    // by one.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

// Writes two digits even for small values, because the parser reads exactly two: byte 0x1b becomes
// %1b in a key.
void AppendHex(std::string& out, const char* lead, unsigned char c)
{
    out += lead;
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
}

// Appends s: runs of ASCII bytes that keep(byte) accepts and well-formed
// UTF-8 sequences as they are, every other byte through escape(out, byte).
template <typename Keep, typename Escape>
void AppendEscaped(std::string& out, std::string_view s, Keep keep, Escape escape)
{
    // keep is asked about ASCII bytes only; for higher bytes well-formed UTF-8 decides.
    auto kept = [&](std::size_t i) { return static_cast<unsigned char>(s[i]) < 0x80 && keep(s[i]); };
    for (std::size_t i = 0; i < s.size();) {
        std::size_t end = i;
        while (end < s.size() && kept(end))
            ++end;
        if (end > i) {
            out.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        // An ASCII byte that got this far was refused by keep, so it is escaped without looking
        // for a sequence.
        if (const std::size_t len = static_cast<unsigned char>(s[i]) >= 0x80 ? Utf8SequenceAt(s, i) : 0) {
            out.append(s.substr(i, len));
            i += len;
            continue;
        }
        escape(out, static_cast<unsigned char>(s[i]));
        ++i;
    }
}

bool Printable(char c) { return c >= 0x20 && c != 0x7F; }

// '%' must be escaped since it starts an escape, and brackets because ParseKeyName refuses them
// bare. "50%[x]" becomes "50%25%5bx%5d".
void AppendKeyName(std::string& out, std::string_view name)
{
    AppendEscaped(
        out, name, [](char c) { return Printable(c) && c != '%' && c != '[' && c != ']'; },
        [](std::string& o, unsigned char c) { AppendHex(o, "%", c); });
}

// Line breaks inside the text are escaped, so a value always stays on one line. Parse depends on
// that when it splits the file at LF.
void AppendQuoted(std::string& out, std::string_view text)
{
    out.push_back('"');
    AppendEscaped(
        out, text, [](char c) { return Printable(c) && c != '\\' && c != '"'; },
        [](std::string& o, unsigned char c) {
            switch (c) {
            case '\\': o += "\\\\"; break;
            case '"': o += "\\\""; break;
            case '\n': o += "\\n"; break;
            case '\r': o += "\\r"; break;
            case '\t': o += "\\t"; break;
            default: AppendHex(o, "\\x", c); break;
            }
        });
    out.push_back('"');
}

// Writes the key's own section first and then goes down into the subkeys. path is already escaped
// and must not be escaped again.
void AppendKey(std::string& out, const Key& key, const std::string& path)
{
    // The root gets its "[]" section only if it holds values; any other key gets one even when
    // empty.
    if (!path.empty() || !key.values.empty()) {
        // Only the header comment leaves out without a final line break. Ending that line here
        // makes the "\n[" below a blank line before each section.
        if (!out.empty() && out.back() != '\n')
            out.push_back('\n');
        out += "\n[" + path + "]\n";
    }
    for (const auto& [name, value] : key.values) {
        AppendQuoted(out, name);
        switch (value.type) {
        case ValueType::String:
            out += "=str:";
            AppendQuoted(out, value.text);
            break;
        case ValueType::Dword: {
            char buf[16];
            // Padded to eight digits: 42 is written as 0000002a.
            std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(value.number));
            out += "=dword:";
            out += buf;
            break;
        }
        // Empty data leaves just "hex:", which ParseValueLine reads back as zero bytes.
        case ValueType::Binary:
            out += "=hex:";
            for (std::size_t i = 0; i < value.bytes.size(); ++i) {
                if (i)
                    out.push_back(',');
                out.push_back(kHex[value.bytes[i] >> 4]);
                out.push_back(kHex[value.bytes[i] & 15]);
            }
            break;
        }
        out.push_back('\n');
    }
    for (const Key& sub : key.subkeys) {
        std::string subPath = path;
        if (!subPath.empty())
            subPath.push_back('\\');
        AppendKeyName(subPath, sub.name);
        AppendKey(out, sub, subPath);
    }
}

// The header lines start with ';', so Parse skips them. Nothing else but keys and values is
// written, so comments added by hand are lost at the next change.
std::string Serialize(const Key& root)
{
    std::string out =
        "; VeltoPDF settings. [key\\path] sections; \"name\"=str:\"text\", dword:hex, hex:bytes.\n"
        "; In keys %XX, in quotes \\\\ \\\" \\n \\r \\t \\xHH stand for bytes.";
    AppendKey(out, root, "");
    out.push_back('\n');
    return out;
}

// ---- Reading the text form ----

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Returns false if fewer than two characters are left at i or either is no hex digit; b is then
// unchanged.
bool HexByte(std::string_view s, std::size_t i, unsigned char& b)
{
    if (i + 2 > s.size() || HexDigit(s[i]) < 0 || HexDigit(s[i + 1]) < 0)
        return false;
    b = static_cast<unsigned char>(HexDigit(s[i]) * 16 + HexDigit(s[i + 1]));
    return true;
}

// An empty component is an error here, whereas SplitKeyPath ignores one: a section [A\\B] makes
// the file unreadable, but the same path from a caller means A\B.
bool ParseKeyName(std::string_view s, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '[' || s[i] == ']')
            return false;
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        unsigned char b;
        if (!HexByte(s, i + 1, b))
            return false;
        out.push_back(static_cast<char>(b));
        // Skips the two digits; the loop's own step moves past the '%'.
        i += 2;
    }
    return !out.empty();
}

// Parses a quoted text at s[pos]; pos ends after the closing quote.
bool ParseQuoted(std::string_view s, std::size_t& pos, std::string& out)
{
    out.clear();
    if (pos >= s.size() || s[pos] != '"')
        return false;
    for (std::size_t i = pos + 1; i < s.size(); ++i) {
        // Copies everything up to the next quote or backslash in one go. With neither left, run is
        // the end of the text and the missing closing quote is reported below.
        const std::size_t run = std::min(s.find_first_of("\"\\", i), s.size());
        out.append(s.substr(i, run - i));
        if ((i = run) >= s.size())
            break;
        if (s[i] == '"') {
            pos = i + 1;
            return true;
        }
        if (++i >= s.size())
            return false;
        switch (s[i]) {
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'x': {
            unsigned char b;
            if (!HexByte(s, i + 1, b))
                return false;
            out.push_back(static_cast<char>(b));
            i += 2;
            break;
        }
        // An unknown escape is refused rather than kept as it stands, and that fails the whole
        // file.
        default: return false;
        }
    }
    return false;  // no closing quote
}

// No blanks are allowed around '=' or after the type. On failure name and value may already be
// partly filled.
bool ParseValueLine(std::string_view line, std::string& name, Value& value)
{
    std::size_t pos = 0;
    if (!ParseQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=')
        return false;
    const std::string_view rest = line.substr(pos + 1);
    value = Value{};
    if (rest.substr(0, 4) == "str:") {
        value.type = ValueType::String;
        std::size_t p = 4;
        // Anything behind the closing quote makes the line invalid.
        return ParseQuoted(rest, p, value.text) && p == rest.size();
    }
    if (rest.substr(0, 6) == "dword:") {
        const std::string_view digits = rest.substr(6);
        // Short forms are fine, so "2a" reads as 2 * 16 + 10 = 42. More than eight digits would
        // overflow 32 bits.
        if (digits.empty() || digits.size() > 8)
            return false;
        value.type = ValueType::Dword;
        for (char c : digits) {
            if (HexDigit(c) < 0)
                return false;
            value.number = value.number * 16 + static_cast<std::uint32_t>(HexDigit(c));
        }
        return true;
    }
    if (rest.substr(0, 4) == "hex:") {
        const std::string_view bytes = rest.substr(4);
        value.type = ValueType::Binary;
        // Each step covers two digits and a comma. For "00,ff,10" i is 0, 3 and 6, and at 6 the
        // text ends where a comma would stand, so none is needed.
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            unsigned char b;
            if (!HexByte(bytes, i, b) || (i + 2 < bytes.size() && bytes[i + 2] != ','))
                return false;
            if (i + 2 < bytes.size() && i + 3 == bytes.size())
                return false;  // a trailing comma
            value.bytes.push_back(b);
        }
        return true;
    }
    return false;
}

// One bad line fails the whole text. Skipping it instead would let the next change rewrite the
// file without it. root may be half filled after a failure.
bool Parse(std::string_view text, Key& root)
{
    root = Key{};
    Key* current = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Trimming cannot touch a value, since strings end in a quote. It also lets files with
        // CRLF line ends through.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // A lone "[" fails here, so the line has at least two characters when its size less 2
            // is taken below.
            if (line.back() != ']')
                return false;
            const std::string_view inner = line.substr(1, line.size() - 2);
            std::vector<std::string> parts;
            // "[]" leaves parts empty, for which MakeKey returns the root.
            if (!inner.empty()) {
                std::size_t s = 0;
                for (;;) {
                    const std::size_t e = std::min(inner.find('\\', s), inner.size());
                    std::string part;
                    if (!ParseKeyName(inner.substr(s, e - s), part))
                        return false;
                    parts.push_back(std::move(part));
                    if (e == inner.size())
                        break;
                    s = e + 1;
                }
            }
            // MakeKey may move keys in memory and leave the old current dangling, so it is
            // replaced at once. A section that appears twice adds to the same key.
            current = &MakeKey(root, parts);
            continue;
        }
        std::string name;
        Value value;
        // A value before the first section belongs to no key and is an error.
        if (!current || !ParseValueLine(line, name, value))
            return false;
        // Of two equal names the later value wins, but the place and spelling of the first stay.
        if (Value* existing = FindValue(*current, name))
            *existing = std::move(value);
        else
            current->values.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

// ---- The hive's files ----

using detail::Env;
using detail::WithSlash;

// Creates folder and its missing parents.
bool MakeFolders(const std::string& folder)
{
    // Starts at 1 so that the leading '/' of an absolute path is not taken for an empty folder
    // name. "/a/b" creates "/a", then "/a/b".
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/')
            continue;
        const std::string part = folder.substr(0, pos);
        // EEXIST covers both a folder that was there before and one another process has just made.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return FailErrnoForPath(errno, SysOp::CreateFolder, part);
    }
    return true;
}

// Reads a whole file; a missing file (or folder) reads as empty.
std::atomic<std::uint64_t> gLoads{0};
// Successful replacements by this process, over both hives. HiveVersion puts it into its result.
std::atomic<std::uint64_t> gWrites{0};

// A missing file gives true and an empty text, so a hive that was never written acts as an empty
// tree. Any other failure to open or read gives false, and text may then hold a part of the file.
bool ReadWhole(const std::string& path, std::string& text)
{
    text.clear();
    File f;
    if (!f.Open(path, File::kRead)) {
        const std::uint32_t err = GetLastError();
        return err == kErrFileNotFound || err == kErrPathNotFound;
    }
    char buf[1 << 14];
    for (;;) {
        std::size_t got = 0;
        if (!f.Read(buf, sizeof buf, got))
            return false;
        if (got == 0)
            return true;
        text.append(buf, got);
    }
}

// Holds the exclusive lock of a hive for as long as it lives.
class HiveLock {
public:
    // The lock sits on a separate file because the settings file itself gets replaced: a lock on
    // it would stay with the old inode while the next writer locks the new one. The lock file is
    // left in place afterwards.
    bool Acquire(const std::string& settingsFile)
    {
        if (!MakeFolders(detail::ParentOf(settingsFile)))
            return false;
        const std::string lockPath = settingsFile + ".lock";
        // Without O_CLOEXEC a program started meanwhile would inherit the descriptor and could
        // hold the lock after this object is gone.
        fd_ = RetryEintr([&] { return ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); });
        if (fd_ < 0)
            return FailErrnoForPath(errno, SysOp::Create, lockPath);
        // Waits without a time limit until the present holder lets go. On failure the destructor
        // still closes fd_.
        if (RetryEintr([&] { return ::flock(fd_, LOCK_EX); }) != 0)
            return FailErrno(SysOp::Lock);
        return true;
    }
    ~HiveLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // releases the lock
    }

private:
    int fd_ = -1;
};

// Moves an unreadable hive file aside as "<file>.bad-<UTC time>", so that
// it can be repaired by hand and is never written over. Called under the lock.
void SetAside(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    struct tm utc;
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = path + ".bad-" + stamp;
    // Two files set aside in the same second share a stamp, so the later one gets "-1", then "-2"
    // and so on. Any error but a taken name ends the attempt and leaves the file where it is.
    for (int n = 0; n < 1000; ++n) {
        const std::string aside = n ? base + "-" + std::to_string(n) : base;
        if (detail::RenameNoReplace(path, aside) == 0)
            return;
        if (errno != EEXIST)
            break;
    }
}

// Loads a hive. A file that does not parse is set aside (under the lock, after
// reading it again, since a writer may just have replaced it) and the call
// fails with kErrRegistryCorrupt.
bool LoadHive(Hive hive, Key& root, bool locked)
{
    // locked tells whether the caller holds the hive's lock already. Once the file has been moved
    // aside, the next load finds none and succeeds with an empty hive.
    const std::string path = SettingsFile(hive);
    std::string text;
    ++gLoads;
    if (!ReadWhole(path, text))
        return false;
    if (Parse(text, root))
        return true;
    // Locking again while the caller holds the lock would wait forever, since flock treats a
    // second open of the file as another owner.
    if (!locked) {
        HiveLock lock;
        // Without the lock, for instance when the folder is not writable, the file stays in place
        // and the call still reports it as corrupt.
        if (lock.Acquire(path)) {
            if (!ReadWhole(path, text))
                return false;
            if (Parse(text, root))
                return true;
            SetAside(path);
        }
    } else {
        SetAside(path);
    }
    // Clears what was parsed before the bad line, so no partial tree reaches the caller.
    root = Key{};
    return Fail(kErrRegistryCorrupt);
}

// Changes a hive under its lock: reads the file again, applies change (which
// says whether it changed anything) and replaces the file through a
// temporary file beside it.
template <typename Change>
bool ModifyHive(Hive hive, Change change)
{
    const std::string path = SettingsFile(hive);
    // Held from before the read until after the replacement. Otherwise two writers could start
    // from the same text and the second would undo the first one's change.
    HiveLock lock;
    if (!lock.Acquire(path))
        return false;
    Key root;
    if (!LoadHive(hive, root, true))
        return false;
    bool changed = false;
    // A change that fails sets the error itself, and the file stays as it was.
    if (!change(root, changed))
        return false;
    // Skipping the write leaves the file and its HiveVersion as they were, so storing an equal
    // value causes no reload elsewhere.
    if (!changed)
        return true;
    const std::string text = Serialize(root);
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string tmp;
    if (!CreateUniqueTempFile(detail::ParentOf(path), name + ".tmp-", tmp, ""))
        return false;
    File f;
    std::size_t written = 0;
    // The order matters: closing comes before replacing, so an error that shows up only on closing
    // still keeps the old file.
    if (!f.Open(tmp, File::kWrite) || !f.Write(text.data(), text.size(), written) || !f.Close() ||
        !ReplaceFile(tmp, path)) {
        // The error is saved first, since closing and unlinking may overwrite it.
        const std::uint32_t err = GetLastError();
        if (f.IsOpen())
            f.Close();
        ::unlink(tmp.c_str());
        return Fail(err);
    }
    ++gWrites;
    return true;
}

// An enum can carry other numbers through a cast. AppendKey would write such a value as a bare
// name, which Parse refuses, making the whole hive unreadable.
bool KnownType(ValueType type)
{
    return type == ValueType::String || type == ValueType::Dword || type == ValueType::Binary;
}

}  // namespace

// The override serves both hives; they then share the folder and differ only by file name. A
// variable set to nothing counts as not set.
std::string ConfigFolder(Hive hive)
{
    const std::string overridden = Env("VELTOPDF_CONFIG_DIR");
    if (!overridden.empty())
        return WithSlash(overridden);
    if (hive == Hive::LocalMachine)
        return "/etc/VeltoPDF/";
    return XdgConfigHome() + "VeltoPDF/";
}

std::string DataFolder()
{
    const std::string overridden = Env("VELTOPDF_DATA_DIR");
    if (!overridden.empty())
        return WithSlash(overridden);
    return XdgDataHome() + "VeltoPDF/";
}

std::string SettingsFile(Hive hive)
{
    return ConfigFolder(hive) + (hive == Hive::CurrentUser ? "user.settings" : "machine.settings");
}

// A token to compare for equality, made without reading the file: while it stays the same, a
// caller can keep what it has loaded.
std::string HiveVersion(Hive hive)
{
    const std::string path = SettingsFile(hive);
    // The counter catches this process's own writes even if the file's times look unchanged. As it
    // covers both hives, writing one changes the token of the other too, which costs at most a
    // needless reload.
    std::string version = path + '|' + std::to_string(gWrites.load());
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return version + "|none";
    // Writers replace the file, so a change gives another inode or times.
    for (const auto n : {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                         static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                         static_cast<long long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_ctim.tv_sec),
                         static_cast<long long>(st.st_ctim.tv_nsec)})
        version += '|' + std::to_string(n);
    return version;
}

// Counts calls of LoadHive, failed ones included; the second read of a damaged file adds nothing.
std::uint64_t HiveLoads()
{
    return gLoads.load();
}

// A missing key and a missing value give the same error. out changes only on success.
bool ReadValue(Hive hive, const std::string& keyPath, const std::string& name, Value& out)
{
    Key root;
    if (!LoadHive(hive, root, false))
        return false;
    Key* key = FindKey(root, SplitKeyPath(keyPath));
    const Value* value = key ? FindValue(*key, name) : nullptr;
    if (!value)
        return Fail(kErrKeyNotFound);
    out = *value;
    return true;
}

// Types are not converted: a number stored under the name gives kErrUnsupportedType and leaves out
// alone.
bool ReadString(Hive hive, const std::string& keyPath, const std::string& name, std::string& out)
{
    Value v;
    if (!ReadValue(hive, keyPath, name, v))
        return false;
    if (v.type != ValueType::String)
        return Fail(kErrUnsupportedType);
    out = std::move(v.text);
    return true;
}

bool ReadDword(Hive hive, const std::string& keyPath, const std::string& name, std::uint32_t& out)
{
    Value v;
    if (!ReadValue(hive, keyPath, name, v))
        return false;
    if (v.type != ValueType::Dword)
        return Fail(kErrUnsupportedType);
    out = v.number;
    return true;
}

bool WriteValue(Hive hive, const std::string& keyPath, const std::string& name, const Value& value)
{
    if (!KnownType(value.type))
        return Fail(kErrInvalidParameter);
    // Keep only the field of the value's type, so what is read back is what was meant.
    Value stored;
    stored.type = value.type;
    if (value.type == ValueType::String)
        stored.text = value.text;
    else if (value.type == ValueType::Dword)
        stored.number = value.number;
    else
        stored.bytes = value.bytes;
    return ModifyHive(hive, [&](Key& root, bool& changed) {
        const std::vector<std::string> parts = SplitKeyPath(keyPath);
        Key* key = FindKey(root, parts);
        if (!key) {
            // Creating the key counts as a change by itself. Its address is taken before the value
            // is added, which moves only the values, not the key.
            key = &MakeKey(root, parts);
            changed = true;
        }
        Value* existing = FindValue(*key, name);
        if (!existing) {
            key->values.emplace_back(name, stored);
            // Comparing every field works because both stored and a parsed value leave the fields
            // of other types at their defaults.
            changed = true;
        } else if (existing->type != stored.type || existing->text != stored.text ||
                   existing->number != stored.number || existing->bytes != stored.bytes) {
            *existing = stored;
            changed = true;
        }
        return true;
    });
}

// A key that loses its last value stays and keeps its section in the file. Deleting something that
// is not there is an error.
bool DeleteValue(Hive hive, const std::string& keyPath, const std::string& name)
{
    return ModifyHive(hive, [&](Key& root, bool& changed) {
        Key* key = FindKey(root, SplitKeyPath(keyPath));
        if (!key)
            return Fail(kErrKeyNotFound);
        auto it = std::find_if(key->values.begin(), key->values.end(),
                               [&](const auto& v) { return SameName(v.first, name); });
        if (it == key->values.end())
            return Fail(kErrKeyNotFound);
        key->values.erase(it);
        changed = true;
        return true;
    });
}

bool DeleteKey(Hive hive, const std::string& keyPath)
{
    std::vector<std::string> parts = SplitKeyPath(keyPath);
    if (parts.empty())
        return Fail(kErrAccessDenied);  // a hive's root cannot go
    return ModifyHive(hive, [&](Key& root, bool& changed) {
        // Copied before pop_back destroys it. What remains in parts is the parent's path, which is
        // empty, and so the root, for a top-level key.
        const std::string last = parts.back();
        parts.pop_back();
        Key* parent = FindKey(root, parts);
        if (!parent)
            return Fail(kErrKeyNotFound);
        auto it = std::find_if(parent->subkeys.begin(), parent->subkeys.end(),
                               [&](const Key& k) { return SameName(k.name, last); });
        if (it == parent->subkeys.end())
            return Fail(kErrKeyNotFound);
        // The subkeys go with it, whatever they hold.
        parent->subkeys.erase(it);
        changed = true;
        return true;
    });
}

// Names come in the order of the file, which is the order in which they were added. names is
// cleared first, so it is empty after a failure.
bool EnumValues(Hive hive, const std::string& keyPath, std::vector<std::string>& names)
{
    names.clear();
    Key root;
    if (!LoadHive(hive, root, false))
        return false;
    const Key* key = FindKey(root, SplitKeyPath(keyPath));
    if (!key)
        return Fail(kErrKeyNotFound);
    for (const auto& v : key->values)
        names.push_back(v.first);
    return true;
}

// Lists direct subkeys only, sorted without regard to ASCII case but in their stored spelling.
bool EnumSubkeys(Hive hive, const std::string& keyPath, std::vector<std::string>& names)
{
    names.clear();
    Key root;
    if (!LoadHive(hive, root, false))
        return false;
    const Key* key = FindKey(root, SplitKeyPath(keyPath));
    if (!key)
        return Fail(kErrKeyNotFound);
    for (const Key& sub : key->subkeys)
        names.push_back(sub.name);
    return true;
}

// false can also mean that the hive could not be loaded; the last error is kErrKeyNotFound only
// when the key is really missing.
bool KeyExists(Hive hive, const std::string& keyPath)
{
    Key root;
    if (!LoadHive(hive, root, false))
        return false;
    return FindKey(root, SplitKeyPath(keyPath)) != nullptr || Fail(kErrKeyNotFound);
}

}  // namespace vq::sys
