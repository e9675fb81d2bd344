// The object tool's page object list and its write-back on dense pages,
// one process a step, for scripts/bench-page-objects.sh to time whole
// beside poppler's and MuPDF's tools on the same files:
//   make-text OUT    a page of 5,000 text runs (100 lines of 50 runs)
//   make-paths OUT   a page of 20,000 paths (a map's strokes)
//   list IN          the list of page 1 built and released
//   commit IN OUT    the list built, the page written back with one undo
//                    step (CommitPageContent), the file saved in full
//   format IN OUT    the list built, the middle line edited: all of it set
//                    in LiberationMono at 9 points, the edit ended (the
//                    page written back), the file saved in full
// Each step prints the processor time of its phases on stderr, the process
// start (loading the libraries and the core) apart from the step's work.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/CoreLibraryBench.h"
#include "core/hft/VqHFT.h"
#include "core/hft/VqHFTCall.h"
#include "plugins/V5ObjectTool/ContentUndo.h"
#include "plugins/V5ObjectTool/FontList.h"
#include "plugins/V5ObjectTool/PageObjects.h"
#include "plugins/V5ObjectTool/TextEdit.h"
#include "plugins/V5ObjectTool/TextFormat.h"

namespace {

using namespace vq::hft;
namespace fs = std::filesystem;

// A one-page file around content, Helvetica as F1.
std::string OnePage(const std::string& content)
{
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    const auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           "/Resources << /Font << /F1 5 0 R >> >> >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    for (std::size_t o : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string TextPage()
{
    std::string c;
    static const char* const kWords[] = {"alpha", "bravo", "delta", "gamma", "omega"};
    for (int line = 0; line < 100; ++line) {
        c += "BT /F1 5 Tf 20 " + std::to_string(780 - line * 7.5) + " Td";
        for (int run = 0; run < 50; ++run)
            c += std::string(run ? " 11.5 0 Td" : "") + " (" + kWords[(line + run) % 5] + ") Tj";
        c += " ET\n";
    }
    return c;
}

std::string PathPage()
{
    std::string c = "0.3 w\n";
    for (int i = 0; i < 20000; ++i) {
        const int x = 10 + (i % 200) * 3, y = 20 + (i / 200) * 7;
        c += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 2) + " " +
             std::to_string(y + 3) + " l " + std::to_string(x + 1) + " " + std::to_string(y + 5) + " l S\n";
    }
    return c;
}

int gDoc;
PDDoc gPDDoc = nullptr;
AVDoc ActiveDoc() { return reinterpret_cast<AVDoc>(&gDoc); }
PDDoc DocPDDoc(AVDoc) { return gPDDoc; }
AVPageView NoPageView(AVDoc) { return nullptr; }
AVCursor NoCursor() { return nullptr; }
AVCursor SetNoCursor(AVCursor) { return nullptr; }
AVCursor StandardCursor(ASInt32) { return nullptr; }
ASBool BeginGroup(const char*) { return 1; }
std::vector<std::pair<AVUndoFreeProc, void*>> gSteps;
ASBool AddClientStep(AVUndoProc, AVUndoProc, AVUndoFreeProc free, void* data)
{
    gSteps.emplace_back(free, data);
    return 1;
}
ASBool ClearSelection(AVDoc, ASBool) { return 1; }

PDDoc Open(const std::string& path)
{
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
    const PDDoc doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    VqASFileSysReleasePath(nullptr, name);
    return doc;
}

double ProcessorSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// "start 0.190 open 0.003 ...": the processor seconds of each phase.
class Phases {
public:
    Phases() : last_(ProcessorSeconds()) { line_ = "processor seconds: start " + Seconds(last_); }
    void End(const char* phase)
    {
        const double now = ProcessorSeconds();
        line_ += std::string(" ") + phase + " " + Seconds(now - last_);
        last_ = now;
    }
    ~Phases() { std::fprintf(stderr, "%s\n", line_.c_str()); }

private:
    static std::string Seconds(double s)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", s);
        return text;
    }
    double last_;
    std::string line_;
};

// A viewer service the benchmark's table lacks says which before it stops.
template <int N>
void MissingSlot()
{
    std::fprintf(stderr, "viewer slot %d called\n", N);
    std::abort();
}
template <int... N>
void FillMissing(HFTProc* table, std::integer_sequence<int, N...>)
{
    ((table[N] = reinterpret_cast<HFTProc>(&MissingSlot<N>)), ...);
}

// The middle text line in a new font and size, then the edit ended.
bool FormatMiddleLine()
{
    std::vector<v5objtool::CVqPageObject*> lines;
    for (const auto& e : v5objtool::PageObjects().entries)
        if (e->kind == v5objtool::kTextLine)
            lines.push_back(e.get());
    if (lines.empty())
        return false;
    auto* edit = new v5objtool::CVqTextSelection(ActiveDoc(), 0, lines[lines.size() / 2]);
    bool done = false;
    if (edit->IsValid()) {
        edit->SelectAll();
        v5objtool::TextAttributes& at = edit->Attributes();
        for (const v5objtool::FontEntryRef& f : v5objtool::FontList())
            if (f->name == "LiberationMono")
                at.font = f;
        at.size = 9;
        at.changes = v5objtool::kChangeFont | v5objtool::kChangeSize;
        done = at.font && at.font->name == "LiberationMono" && v5objtool::ApplyAttributes(*edit, 0, edit->NumBytes());
    }
    delete edit;
    return done;
}

int Run(const std::string& step, const std::string& in, const std::string& out)
{
    Phases phases;
    const PDDoc doc = Open(in);
    gPDDoc = doc;
    phases.End("open");
    if (!v5objtool::BuildPageObjectListOf(doc, 0)) {
        std::fprintf(stderr, "the list of %s was not built\n", in.c_str());
        return 1;
    }
    std::printf("%zu entries\n", v5objtool::PageObjects().entries.size());
    phases.End("list");
    if (step == "format" && !FormatMiddleLine()) {
        std::fprintf(stderr, "the middle line of %s was not formatted\n", in.c_str());
        return 1;
    }
    if (step == "commit")
        v5objtool::CommitPageContent("Drag Objects");
    if (step != "list")
        phases.End(step.c_str());
    if (step == "commit" || step == "format") {
        const VqASPathName to = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), out.c_str(), nullptr);
        VqPDDocSaveWithFlags(doc, kPDSaveFull, to, nullptr, nullptr, nullptr);
        VqASFileSysReleasePath(nullptr, to);
        phases.End("save");
    }
    v5objtool::ReleasePageObjectList();
    for (const auto& [free, data] : gSteps)
        free(data);
    VqPDDocClose(doc);
    phases.End("close");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string step = argc > 1 ? argv[1] : "";
    if ((step == "make-text" || step == "make-paths") && argc == 3) {
        std::ofstream(argv[2], std::ios::binary) << OnePage(step == "make-text" ? TextPage() : PathPage());
        return 0;
    }
    if (!((step == "list" && argc == 3) || ((step == "commit" || step == "format") && argc == 4))) {
        std::fprintf(stderr,
                     "usage: bench_page_objects make-text OUT | make-paths OUT | list IN | commit IN OUT | format IN OUT\n");
        return 2;
    }
    const fs::path dir = vqbench::StartCoreLibrary("page-objects");
    if (dir.empty())
        return 1;
    // The core's tables with a small viewer table of the benchmark's own.
    static HFTProc av[700] = {};
    FillMissing(av, std::make_integer_sequence<int, 700>());
    av[12] = reinterpret_cast<HFTProc>(&ActiveDoc);
    av[48] = reinterpret_cast<HFTProc>(&DocPDDoc);
    av[49] = reinterpret_cast<HFTProc>(&NoPageView);
    av[160] = reinterpret_cast<HFTProc>(&StandardCursor);
    av[161] = reinterpret_cast<HFTProc>(&SetNoCursor);
    av[162] = reinterpret_cast<HFTProc>(&NoCursor);
    av[60] = reinterpret_cast<HFTProc>(&ClearSelection);
    av[636] = reinterpret_cast<HFTProc>(&BeginGroup);
    av[640] = reinterpret_cast<HFTProc>(&AddClientStep);
    HFT base[kCopiedEntryCount] = {};
    for (int i = 0; i < kCopiedEntryCount; ++i)
        base[i] = gTables[i].table;
    base[kAVHFT] = av;
    Bind(base);
    int status = 1;
    try {
        status = Run(step, argv[2], argc > 3 ? argv[3] : "");
    } catch (const CVqException& e) {
        std::fprintf(stderr, "the core raised 0x%x\n", static_cast<unsigned>(e.Code()));
    }
    fs::remove_all(dir);
    return status;
}
