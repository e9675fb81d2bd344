/*
 * Gives the optimizer's tests a fixture and the helpers that read documents back. A test sets keys
 * in section, lets OptimizeCopy run COptimizer on a copy of a file, then opens that copy afresh
 * and compares what KindsIn or the small object readers find in it. The dialog hook shares asked
 * and answer with the test, while State() carries the host's log and active document. TearDown
 * releases the hooks, the documents and the section before it hands over to the base class.
 */
#pragma once
// The optimizer's tests over the recording host and the real core: the
// plug-in started, a preference section of the test's own, the save dialog
// answered by the test, and the kinds of removable things a document holds,
// read back through the core.

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/hft/CVqException.h"
#include "core/hft/VqHFTCall.h"
#include "platform/ui/VqUiCommonDialogs.h"
#include "plugins/Velto5_Optimizer/COptimizer.h"
#include "plugins/Velto5_Optimizer/OptimizeDriver.h"
#include "plugins/Velto5_Optimizer/OptimizeSettings.h"
#include "plugins/Velto5_Optimizer/OptimizerPlugIn.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/CommandOutput.h"
#include "tests/support/OptimizableDocument.h"
#include "tests/support/RenderCompare.h"
#include "tests/support/TempDir.h"

namespace plugintest {
namespace optimizer_test {

namespace fs = std::filesystem;
using namespace vq::hft;

// Passed to StartedPlugIn as its template argument, so the calls are static and need no object.
struct OptimizerProcs {
    static void Reset() { optimizer::ResetPlugIn(); }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return optimizer::SetupSDK(version, handshake);
    }
};

inline ASAtom A(const char* name) { return VqASAtomFromString(name); }
inline bool Null(CosObj o) { return VqCosObjGetType(o) == CosNull; }
// The entry of a dictionary; the null object for anything else.
inline CosObj Get(CosObj dict, const char* key)
{
    // The key goes in with its length and is not turned into an atom, so names too long for an
    // atom can still be looked up. As other types give the null object, calls can be nested
    // without checks between them.
    return VqCosObjGetType(dict) == CosDict ? VqCosDictGetByName(dict, key, static_cast<ASInt32>(std::strlen(key)))
                                            : CosObj{};
}

// The text is built from the reported length, so zero bytes inside a string survive. An object
// without a string value gives an empty string.
inline std::string StringOf(CosObj o)
{
    ASInt32 length = 0;
    const char* text = VqCosStringValue(o, &length);
    return text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// Gives null when the core throws, so callers test the result instead of catching. The caller
// closes the document.
inline PDDoc OpenDoc(const std::string& path)
{
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, A("Cstring"), path.c_str(), nullptr);
    PDDoc doc = nullptr;
    try {
        doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    } catch (const CVqException&) {
        doc = nullptr;
    }
    // Reached after success and after a caught exception alike, so the path name is released
    // either way.
    VqASFileSysReleasePath(nullptr, name);
    return doc;
}

// The log lines that begin with prefix, in order.
inline std::vector<std::string> Logged(const std::string& prefix)
{
    std::vector<std::string> out;
    // rfind with position 0 can match only at the start of the line, so a prefix found further
    // along does not count.
    for (const std::string& line : State().log)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The kinds of removable things a document holds, by the names the table
// below uses.
inline std::set<std::string> KindsIn(PDDoc doc)
{
    // A set, so a kind found on several pages or in several annotations appears once and tests
    // compare without regard to order.
    std::set<std::string> kinds;
    const CosObj catalog = VqCosDocGetRoot(VqPDDocGetCosDoc(doc));
    for (const char* key : {"AcroForm", "AA", "OpenAction"})
        if (!Null(VqCosDictGet(catalog, A(key))))
            kinds.insert(key);
    const CosObj names = VqCosDictGet(catalog, A("Names"));
    if (VqCosObjGetType(names) == CosDict)
        for (const char* key : {"Dests", "EmbeddedFiles", "JavaScript"})
            if (!Null(VqCosDictGet(names, A(key))))
                kinds.insert(key);
    // The outline, depth first, bounded as the fixtures are small.
    std::vector<CosObj> stack;
    // The outline root itself adds no kind; the walk starts at its First item.
    const CosObj outlines = VqCosDictGet(catalog, A("Outlines"));
    if (VqCosObjGetType(outlines) == CosDict)
        stack.push_back(VqCosDictGet(outlines, A("First")));
    // The guard counts entries popped, not bookmarks. Each item pushes two links, so n items take
    // 2n + 1 steps: 49 bookmarks need 99 and still fit. It also ends the walk when Next or First
    // leads back to an earlier item.
    for (int guard = 0; !stack.empty() && guard < 100; ++guard) {
        const CosObj item = stack.back();
        stack.pop_back();
        // A missing Next or First was pushed unchecked and is dropped here.
        if (VqCosObjGetType(item) != CosDict)
            continue;
        kinds.insert("bookmark " + StringOf(VqCosDictGet(item, A("Title"))));
        // Next goes on the stack before First, so the children come off before the following
        // sibling.
        stack.push_back(VqCosDictGet(item, A("Next")));
        stack.push_back(VqCosDictGet(item, A("First")));
    }
    for (ASInt32 p = 0; p < VqPDDocGetNumPages(doc); ++p) {
        const PDPage page = VqPDDocAcquirePage(doc, p);
        const CosObj dict = VqPDPageGetCosObj(page);
        if (!Null(VqCosDictGet(dict, A("Thumb"))))
            kinds.insert("thumbnail");
        // Only the font named F2 is examined, and only in the page's own Resources; Get yields
        // null when a step is missing, and the two checks below then add nothing.
        const CosObj font = Get(Get(Get(dict, "Resources"), "Font"), "F2");
        const CosObj descriptor = Get(font, "FontDescriptor");
        if (VqCosObjGetType(descriptor) == CosDict && !Null(VqCosDictGet(descriptor, A("FontFile2"))))
            kinds.insert("font file");
        if (VqCosObjGetType(font) == CosDict)
            kinds.insert(std::string("font named ") + VqASAtomGetString(VqCosNameValue(VqCosDictGet(font, A("BaseFont")))));
        const CosObj annots = VqCosDictGet(dict, A("Annots"));
        // The type test is part of the loop condition, so a page without an Annots array runs the
        // loop zero times and the length is never asked of anything else.
        for (ASInt32 i = 0; VqCosObjGetType(annots) == CosArray && i < VqCosArrayLength(annots); ++i) {
            const CosObj annot = VqCosArrayGet(annots, i);
            const std::string subtype = VqASAtomGetString(VqCosNameValue(VqCosDictGet(annot, A("Subtype"))));
            // Annotations other than links are recorded under their bare subtype; links go on to
            // be told apart by their action.
            if (subtype != "Link") {
                kinds.insert(subtype);
                continue;
            }
            // A link with an action is named after its S entry, giving "URI link" or "GoTo link";
            // one without counts as "Dest link".
            const CosObj action = VqCosDictGet(annot, A("A"));
            if (Null(action))
                kinds.insert("Dest link");
            else
                kinds.insert(std::string(VqASAtomGetString(VqCosNameValue(VqCosDictGet(action, A("S"))))) + " link");
        }
        VqPDPageRelease(page);
    }
    return kinds;
}

// Opens and closes the document itself. A file that cannot be opened yields a set with one telling
// entry, so a comparison fails with a readable reason.
inline std::set<std::string> KindsIn(const std::string& path)
{
    const PDDoc doc = OpenDoc(path);
    if (!doc)
        return {"does not open"};
    std::set<std::string> kinds = KindsIn(doc);
    VqPDDocClose(doc);
    return kinds;
}

class OptimizerTest : public StartedPlugIn<OptimizerProcs> {
protected:
    void SetUp() override
    {
        StartedPlugIn::SetUp();
        section = VqASCabNew();
        // The hook captures this fixture, which is why TearDown must take it away before the
        // object is gone. Each request is recorded before the answer is looked at, so refused
        // dialogs are in asked too.
        vq::ui::SetFileDialogHook([this](const vq::ui::FileDialogOptions& o, std::vector<std::string>& paths) {
            asked.push_back(o);
            if (!answer)
                return false;
            paths.push_back(*answer);
            return true;
        });
    }
    void TearDown() override
    {
        vq::ui::SetFileDialogHook(nullptr);
        optimizer::SetOptimizeDialog(nullptr);
        // Documents handed to Activate are closed here, so a test must not close them as well.
        for (PDDoc d : open)
            VqPDDocClose(d);
        VqASCabDestroy(section);
        StartedPlugIn::TearDown();
    }
    std::string WriteFixture(const std::string& name, const vqtest::OptimizableSpec& spec = {})
    {
        const std::string path = (dir.path() / name).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary) << vqtest::OptimizablePdf(spec);
        return path;
    }
    // Adds to whatever section already holds; keys set by an earlier call stay set.
    void Keys(std::initializer_list<const char*> keys)
    {
        for (const char* key : keys)
            VqASCabPutBool(section, key, 1);
    }
    // Optimises a copy of source at target through the optimizer itself;
    // false when the run reported a failure.
    bool OptimizeCopy(const std::string& source, const std::string& target, std::string* error = nullptr)
    {
        // Overwriting lets a test run several rounds with one target name.
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        const PDDoc doc = OpenDoc(target);
        if (!doc)
            return false;
        // The inner block destroys the optimizer before the document it works on is closed. The
        // error text is fetched inside it, while run still exists.
        bool ok = false;
        {
            optimizer::COptimizer run(section, doc);
            ok = run.Run();
            if (error)
                *error = run.GetErrorText();
        }
        VqPDDocClose(doc);
        return ok;
    }
    // The document stays open and active for the host until TearDown.
    PDDoc Activate(const std::string& path)
    {
        const PDDoc doc = OpenDoc(path);
        open.push_back(doc);
        State().activePDDoc = doc;
        return doc;
    }

    vqtest::TempDir dir{"vq-optimizer"};
    // Owned by the fixture. A test may destroy it and put a new one in its place; TearDown
    // destroys the one then held.
    ASCab section = nullptr;
    std::vector<vq::ui::FileDialogOptions> asked;
    // While this is empty the hook returns false and adds no path; otherwise it supplies the one
    // path.
    std::optional<std::string> answer;
    std::vector<PDDoc> open;
};

using optimizer::kKeyLinearize;
using optimizer::kKeyRemoveAnnot;
using optimizer::kKeyRemoveAttach;
using optimizer::kKeyRemoveBmk;
using optimizer::kKeyRemoveFonts;
using optimizer::kKeyRemoveForms;
using optimizer::kKeyRemoveInvalid;
using optimizer::kKeyRemoveJavaScript;
using optimizer::kKeyRemoveLinks;
using optimizer::kKeyRemoveNamedDest;
using optimizer::kKeyRemoveThumb;

}  // namespace optimizer_test
}  // namespace plugintest
