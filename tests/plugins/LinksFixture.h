#pragma once
// Tests of the links plug-in over the recording host: the plug-in started
// afresh, links.pdf made by Ghostscript from tests/fixtures/links/links.ps
// opened through the core's tables as the active document, its first page
// the view's page, and what qpdf says of the files saved.

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Links/LinksPlugIn.h"
#include "tests/plugins/AnnotFixture.h"
#include "tests/plugins/RecordingHost.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/TempDir.h"

namespace plugintest {

struct LinksProcs {
    static void Reset() { v5links::ResetPlugIn(); }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return v5links::SetupSDK(version, handshake);
    }
};

// The links of links.ps on page 1, in Annots order; link i spans x 70 to
// 200 and y 690 - 50 i to 715 - 50 i (device rows 77 + 50 i to 102 + 50 i).
enum FixtureLink {
    kUriLink,         // URI, solid 1, blue, H /I
    kGoToLink,        // GoTo page 3, Border dashes [3 2], width 2, red, H /O
    kGoToRLink,       // GoToR, width 4, green, H /P
    kNamedLink,       // Named, width 0, no C, H /N
    kEmptyUriLink,    // URI (), solid 1, black, no H
    kWideLink,        // GoTo page 2, width 5, blue, H /I
    kStyledLink,      // BS << /W 3 /S /D /D [3] >>, red, H /O
    kUnderlinedLink,  // BS << /W 2.5 /S /U >>, Border width 2, blue, H /O
    kFixtureLinkCount
};

// links.pdf, open as the active document shown in the view, once Make
// has run (after the host's start).
class LinksDoc {
public:
    LinksDoc() = default;
    // name: the fixture's base name (tests/fixtures/links/<name>.ps).
    void Make(const std::string& name = "links")
    {
        const std::string ps = std::string(VQ_TEST_FIXTURES) + "/links/" + name + ".ps";
        path_ = (dir.path() / (name + ".pdf")).string();
        made_ = vqtest::CommandSucceeds("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + path_ +
                                        "' '" + ps + "'");
        if (!made_)
            return;
        pd = Open(path_);
        page = vq::hft::VqPDDocAcquirePage(pd, 0);
        State().activePDDoc = pd;
        State().viewPDDoc = pd;
        State().viewPage = page;
    }
    ~LinksDoc()
    {
        // The host's undo list goes before the document it names.
        FreeUndoGroups();
        State().viewPage = nullptr;
        if (page)
            vq::hft::VqPDPageRelease(page);
        if (pd)
            vq::hft::VqPDDocClose(pd);
    }
    LinksDoc(const LinksDoc&) = delete;
    LinksDoc& operator=(const LinksDoc&) = delete;

    bool Made() const { return made_ && pd && page; }
    const std::string& Path() const { return path_; }
    CosObj Link(int i) const { return vq::hft::VqPDPageGetAnnot(page, i); }
    ASInt32 Count() const { return vq::hft::VqPDPageGetNumAnnots(page); }

    // Saves the document whole into a new file of the folder; its path.
    std::string Save(const std::string& file)
    {
        const std::string path = (dir.path() / file).string();
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
        vq::hft::VqPDDocSaveWithFlags(pd, kPDSaveFull, name, nullptr, nullptr, nullptr);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        return path;
    }

    static PDDoc Open(const std::string& path)
    {
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
        const PDDoc doc = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        return doc;
    }

    PDDoc pd = nullptr;
    PDPage page = nullptr;
    vqtest::TempDir dir{"vq-links"};

private:
    std::string path_;
    bool made_ = false;
};

// ---- qpdf's reading of a saved file (qpdf --json=2, white space removed)

// The JSON text from s[start] ('{' or '[') to its matching bracket.
inline std::string Balanced(const std::string& s, std::size_t start)
{
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = start; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            return s.substr(start, i - start + 1);
    }
    return "";
}

// The top-level entries of a JSON object's text, key to value text.
inline std::map<std::string, std::string> JsonEntries(const std::string& object)
{
    std::map<std::string, std::string> out;
    std::size_t i = 1;
    while (i < object.size() && object[i] == '"') {
        const std::size_t keyEnd = object.find('"', i + 1);
        const std::string key = object.substr(i + 1, keyEnd - i - 1);
        std::size_t v = keyEnd + 2;
        std::string value;
        if (object[v] == '{' || object[v] == '[') {
            value = Balanced(object, v);
        } else if (object[v] == '"') {
            std::size_t e = v + 1;
            while (e < object.size() && object[e] != '"')
                e += object[e] == '\\' ? 2 : 1;
            value = object.substr(v, e - v + 1);
        } else {
            value = object.substr(v, object.find_first_of(",}", v) - v);
        }
        out[key] = value;
        i = v + value.size();
        if (i < object.size() && object[i] == ',')
            ++i;
    }
    return out;
}

class QpdfObjects {
public:
    explicit QpdfObjects(const std::string& pdf)
    {
        json_ = vqtest::CommandOutput("qpdf --json=2 --json-key=qpdf --json-key=pages '" + pdf + "' 2>/dev/null");
        std::string compact;
        bool quoted = false;
        for (std::size_t i = 0; i < json_.size(); ++i) {
            const char c = json_[i];
            if (quoted && c == '\\') {
                compact += c;
                compact += json_[++i];
                continue;
            }
            if (c == '"')
                quoted = !quoted;
            if (quoted || (c != ' ' && c != '\n'))
                compact += c;
        }
        json_ = compact;
    }
    // The value of object "N 0 R"; empty when it has none.
    std::string Value(const std::string& ref) const
    {
        const std::string key = "\"obj:" + ref + "\":{\"value\":";
        const std::size_t at = json_.find(key);
        return at == std::string::npos ? "" : Balanced(json_, at + key.size());
    }
    // The annotations of the file's only page with Annots, in order, as
    // their entries.
    std::vector<std::map<std::string, std::string>> PageAnnots() const
    {
        std::vector<std::map<std::string, std::string>> out;
        std::size_t at = json_.find("\"/Annots\":");
        while (at != std::string::npos && json_[at + 10] != '[' && json_[at + 10] != '"')
            at = json_.find("\"/Annots\":", at + 1);
        if (at == std::string::npos)
            return out;
        const std::string list = Resolved(json_[at + 10] == '['
                                              ? Balanced(json_, at + 10)
                                              : json_.substr(at + 10, json_.find('"', at + 11) - at - 9));
        for (std::size_t i = 0; (i = list.find('"', i)) != std::string::npos;) {
            const std::size_t end = list.find('"', i + 1);
            out.push_back(JsonEntries(Value(list.substr(i + 1, end - i - 1))));
            i = end + 1;
        }
        return out;
    }

    // The page objects ("N 0 R") in page order.
    std::vector<std::string> PageRefs() const
    {
        std::vector<std::string> out;
        const std::size_t at = json_.find("\"pages\":[");
        if (at == std::string::npos)
            return out;
        const std::string list = Balanced(json_, at + 8);
        const std::string key = "\"object\":\"";
        for (std::size_t i = 0; (i = list.find(key, i)) != std::string::npos;) {
            const std::size_t start = i + key.size();
            const std::size_t end = list.find('"', start);
            out.push_back(list.substr(start, end - start));
            i = end;
        }
        return out;
    }
    // An indirect value ("N 0 R" quoted) as the object's value; any other
    // as it stands.
    std::string Resolved(const std::string& value) const
    {
        if (value.size() > 2 && value.front() == '"' && value.find(" R\"") != std::string::npos)
            return Value(value.substr(1, value.size() - 2));
        return value;
    }
    // The entries of an object given as "N 0 R" (quoted or not) or inline.
    std::map<std::string, std::string> Entries(const std::string& value) const
    {
        std::string v = value;
        if (v.size() > 2 && v.front() == '"' && v.find(" R\"") != std::string::npos)
            v = Value(v.substr(1, v.size() - 2));
        return v.empty() || v.front() != '{' ? std::map<std::string, std::string>{} : JsonEntries(v);
    }

private:
    std::string json_;
};

// Whether qpdf --check passes the file; what it said.
inline bool QpdfPasses(const std::string& pdf, std::string* said)
{
    *said = vqtest::CommandOutput("qpdf --check '" + pdf + "' 2>&1; echo exit $?");
    return said->find("exit 0") != std::string::npos;
}

// What the link holds of the entries that carry its look, as PDF text.
inline std::string Look(CosObj link)
{
    std::string out;
    for (const char* key : {"Border", "BS", "H", "C"})
        out += std::string(out.empty() ? "" : " ") + "/" + key + " " + Entry(link, key);
    return out;
}

using LinksTest = StartedPlugIn<LinksProcs>;

}  // namespace plugintest
