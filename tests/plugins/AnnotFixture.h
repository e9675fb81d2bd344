#pragma once
// Documents of one page whose annotations are written as dictionary bodies
// in the test, opened through the core's tables, and a listener of the
// core's annotation-change notices.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "tests/plugins/RecordingHost.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace plugintest {

inline ASAtom Atom(const char* name) { return vq::hft::VqASAtomFromString(name); }

// A stream object of a fixture: its number (50 and up), dictionary entries
// and data.
struct FixtureStream {
    int number;
    std::string dict;
    std::string data;
};

// A page (612 by 792 unless told) with one annotation per body ("/Subtype
// /Square /Rect [...] ..." without the brackets); annotation i is object
// 10 + i.
class AnnotDoc {
public:
    explicit AnnotDoc(const std::vector<std::string>& annots, const std::string& pageExtra = "",
                      const std::string& content = "", const std::string& mediaBox = "0 0 612 792",
                      const std::vector<FixtureStream>& streams = {})
    {
        vqtest::PdfBuilder b;
        std::string refs;
        for (std::size_t i = 0; i < annots.size(); ++i)
            refs += std::to_string(10 + i) + " 0 R ";
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R /Annots [" + refs + "] " +
                        pageExtra + " >>");
        b.Stream(4, "", content);
        for (std::size_t i = 0; i < annots.size(); ++i)
            b.Object(static_cast<int>(10 + i), "<< /Type /Annot " + annots[i] + " >>");
        for (const FixtureStream& f : streams)
            b.Stream(f.number, f.dict, f.data);
        b.Section("/Root 1 0 R");
        path_ = dir_.write("annots.pdf", b.Bytes()).string();
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path_.c_str(), nullptr);
        pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        cos = vq::hft::VqPDDocGetCosDoc(pd);
        page = vq::hft::VqPDDocAcquirePage(pd, 0);
    }
    ~AnnotDoc()
    {
        if (page)
            vq::hft::VqPDPageRelease(page);
        if (pd)
            vq::hft::VqPDDocClose(pd);
    }
    AnnotDoc(const AnnotDoc&) = delete;
    AnnotDoc& operator=(const AnnotDoc&) = delete;

    CosObj Annot(int i) const { return vq::hft::VqPDPageGetAnnot(page, i); }
    // A file beside the document's.
    std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

    PDDoc pd = nullptr;
    CosDoc cos = nullptr;
    PDPage page = nullptr;

private:
    vqtest::TempDir dir_{"vq-annots"};
    std::string path_;
};

// Lines of text the core itself writes on a page, in a standard font
// (Helvetica 12, WinAnsiEncoding), each from x 72 at its baseline y; the
// page's contents are replaced. False when the core refuses a step.
inline bool WriteHelveticaLines(PDPage page, const std::vector<std::pair<std::string, int>>& lines)
{
    using namespace vq::hft;
    const CosDoc cos = VqPDDocGetCosDoc(VqPDPageGetDoc(page));
    const CosObj fontDict = VqCosNewDict(cos, 1, 4);
    VqCosDictPut(fontDict, Atom("Type"), VqCosNewName(cos, 0, Atom("Font")));
    VqCosDictPut(fontDict, Atom("Subtype"), VqCosNewName(cos, 0, Atom("Type1")));
    VqCosDictPut(fontDict, Atom("BaseFont"), VqCosNewName(cos, 0, Atom("Helvetica")));
    VqCosDictPut(fontDict, Atom("Encoding"), VqCosNewName(cos, 0, Atom("WinAnsiEncoding")));
    const PDEFont font = VqPDEFontCreateFromCosObj(&fontDict);
    if (!font)
        return false;
    const PDEText text = VqPDETextCreate();
    PDETextStateRecord state{};
    state.setFlags = 0x1B;
    state.fontSize = 12 * ASFixedOne;
    state.hScale = 100 * ASFixedOne;
    bool ok = true;
    for (const auto& [line, y] : lines) {
        const ASFixedMatrix m{ASFixedOne, 0, 0, ASFixedOne, 72 * ASFixedOne, y * ASFixedOne};
        ok = ok && VqPDETextAdd(text, 1, 0x7FFFFFFE, reinterpret_cast<const ASUns8*>(line.data()),
                                static_cast<ASInt32>(line.size()), font, nullptr, 0, &state, sizeof state, &m, nullptr);
    }
    const PDEContent content = VqPDPageAcquirePDEContent(page, nullptr);
    while (VqPDEContentGetNumElems(content) > 0)
        VqPDEContentRemoveElem(content, 0);
    VqPDEContentAddElem(content, 0x7FFFFFFE, reinterpret_cast<PDEElement>(text));
    ok = ok && VqPDPageSetPDEContent(page, nullptr);
    VqPDPageReleasePDEContent(page, nullptr);
    VqPDERelease(reinterpret_cast<PDEObject>(text));
    VqPDERelease(reinterpret_cast<PDEObject>(font));
    return ok;
}

// Records the keys of the core's will-change (26) and did-change (27)
// notices while it lives, as "will C" and "did C".
class ChangeNotices {
public:
    ChangeNotices()
    {
        gList = &notices;
        vq::hft::VqAVAppRegisterNotification(26, this, reinterpret_cast<VqAVNotificationProc>(&Will), nullptr);
        vq::hft::VqAVAppRegisterNotification(27, this, reinterpret_cast<VqAVNotificationProc>(&Did), nullptr);
    }
    ~ChangeNotices()
    {
        vq::hft::VqAVAppUnregisterNotification(26, this, reinterpret_cast<VqAVNotificationProc>(&Will), nullptr);
        vq::hft::VqAVAppUnregisterNotification(27, this, reinterpret_cast<VqAVNotificationProc>(&Did), nullptr);
        gList = nullptr;
    }
    ChangeNotices(const ChangeNotices&) = delete;
    ChangeNotices& operator=(const ChangeNotices&) = delete;

    std::vector<std::string> notices;

private:
    static void Will(CosObj, ASAtom key, void*)
    {
        if (gList)
            gList->push_back(std::string("will ") + vq::hft::VqASAtomGetString(key));
    }
    static void Did(CosObj, ASAtom key, ASErrorCode, void*)
    {
        if (gList)
            gList->push_back(std::string("did ") + vq::hft::VqASAtomGetString(key));
    }
    static inline std::vector<std::string>* gList = nullptr;
};

// What an object is, written as PDF text (numbers as the core holds them:
// fixed numbers with up to four decimals, trailing zeros dropped), for
// comparing dictionaries the plug-in wrote with what a test expects.
inline std::string Text(CosObj obj)
{
    using namespace vq::hft;
    switch (VqCosObjGetType(obj)) {
    case CosNull:
        return "null";
    case CosInteger:
        return std::to_string(VqCosIntegerValue(obj));
    case CosFixed: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.4f", VqCosFixedValue(obj) / 65536.0);
        std::string s = buffer;
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
        return s;
    }
    case CosBoolean:
        return VqCosBooleanValue(obj) ? "true" : "false";
    case CosName:
        return std::string("/") + VqASAtomGetString(VqCosNameValue(obj));
    case CosString: {
        ASInt32 length = 0;
        const char* bytes = VqCosStringValue(obj, &length);
        return "(" + std::string(bytes, length) + ")";
    }
    case CosArray: {
        std::string s = "[";
        for (ASInt32 i = 0; i < VqCosArrayLength(obj); ++i)
            s += (i ? " " : "") + Text(VqCosArrayGet(obj, i));
        return s + "]";
    }
    case CosDict:
    case CosStream: {
        // Keys in sorted order, so the text does not depend on the store's.
        std::vector<std::pair<std::string, CosObj>> entries;
        VqCosObjEnum(
            obj,
            [](CosObj key, CosObj value, void* data) -> ASBool {
                static_cast<std::vector<std::pair<std::string, CosObj>>*>(data)->emplace_back(
                    VqASAtomGetString(VqCosNameValue(key)), value);
                return 1;
            },
            &entries);
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string s = VqCosObjGetType(obj) == CosStream ? "stream<<" : "<<";
        for (const auto& [key, value] : entries)
            s += " /" + key + " " + (VqCosObjGetType(value) == CosStream ? std::string("stream") : Text(value));
        return s + " >>";
    }
    default:
        return "?";
    }
}

// The entry of a dictionary as text; "absent" when it has none.
inline std::string Entry(CosObj dict, const char* key)
{
    if (!vq::hft::VqCosDictKnown(dict, Atom(key)))
        return "absent";
    return Text(vq::hft::VqCosDictGet(dict, Atom(key)));
}

// The decoded data of a stream.
inline std::string StreamData(CosObj stream)
{
    using namespace vq::hft;
    const VqASStm stm = VqCosStreamOpenStm(stream, 2);
    std::string data;
    char buffer[4096];
    for (ASUns32 n; (n = VqASStmRead(buffer, 1, sizeof buffer, stm)) > 0;)
        data.append(buffer, n);
    VqASStmClose(stm);
    return data;
}

}  // namespace plugintest
