// page-objects FILE.pdf PAGE: the object tool's page object list of one
// page (counted from 1), one entry a line: its kind, its box in page space
// (left bottom right top) and, for a line of text, its text as UTF-8. For
// developers; it loads the core from beside itself as a plug-in reaches it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/hft/VqHFT.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysModule.h"
#include "platform/sys/VqSysPath.h"
#include "plugins/V5ObjectTool/PageObjects.h"

namespace {

using namespace vq::hft;

// Prints one page's object list from the command line. main loads the core, binds its function
// table and starts it; ListPage then opens the file, has the page object list built and prints
// each entry. The list is shared state read through PageObjects(), so it is released before its
// document closes. Calls into the core come after Bind and a successful initialize, and before
// terminate. The exit status is 2 for a wrong argument count and 1 for a reported failure.
double Points(ASFixed f) { return f / 65536.0; }

const char* KindName(ASInt32 kind)
{
    switch (kind) {
    case v5objtool::kImageObject:
        return "image";
    case v5objtool::kPathObject:
        return "path";
    case v5objtool::kTextLine:
        return "line";
    default:
        return "?";
    }
}

int ListPage(const char* file, ASInt32 page)
{
    const VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), file, nullptr);
    PDDoc doc = nullptr;
    try {
        doc = VqPDDocOpen(name, nullptr, nullptr, 0);
    } catch (const CVqException& e) {
        std::fprintf(stderr, "page-objects: cannot open %s (error 0x%x)\n", file, static_cast<unsigned>(e.Code()));
    }
    // Reached whether or not the open succeeded, as the handler above leaves doc null instead of
    // returning.
    VqASFileSysReleasePath(nullptr, name);
    if (!doc)
        return 1;
    int status = 0;
    // With 5 pages, 1 to 5 pass and go to the builder as 0 to 4. An argument that is no number
    // comes out of strtol as 0 and is refused here.
    if (page < 1 || page > VqPDDocGetNumPages(doc)) {
        std::fprintf(stderr, "page-objects: %s has no page %d\n", file, static_cast<int>(page));
        status = 1;
    } else if (!v5objtool::BuildPageObjectListOf(doc, page - 1)) {
        std::fprintf(stderr, "page-objects: the page's content cannot be read\n");
        status = 1;
    } else {
        for (const auto& entry : v5objtool::PageObjects().entries) {
            ASFixedRect box{};
            entry->GetBox(&box);
            // Box edges are 16.16 fixed point: 4718592 prints as 72.00.
            std::printf("%-5s %8.2f %8.2f %8.2f %8.2f", KindName(entry->kind), Points(box.left), Points(box.bottom),
                        Points(box.right), Points(box.top));
            if (entry->kind == v5objtool::kTextLine)
                std::printf("  %s", entry->GetUtf8Text().c_str());
            std::printf("\n");
        }
    }
    // Runs after a refused page or a failed build too, since those only set status.
    v5objtool::ReleasePageObjectList();
    try {
        // A failure to close is swallowed, so the status of the listing stands.
        VqPDDocClose(doc);
    } catch (const CVqException&) {
    }
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: page-objects FILE.pdf PAGE\n");
        return 2;
    }
    const long page = std::strtol(argv[2], nullptr, 10);
    std::string error;
    void* core = vq::sys::LoadModule(vq::sys::ProgramFolder(), "vpdf.dll", &error);
    if (!core) {
        std::fprintf(stderr, "page-objects: cannot load the core: %s\n", error.c_str());
        return 1;
    }
    const auto provide = reinterpret_cast<ProvideCoreHFTProc>(vq::sys::FindSymbol(core, "ProvideCoreHFT"));
    const auto initialize = reinterpret_cast<InitializeAppProc>(vq::sys::FindSymbol(core, "InitializeApp"));
    const auto terminate = reinterpret_cast<TerminateAppProc>(vq::sys::FindSymbol(core, "TerminateApp"));
    if (!provide || !initialize || !terminate) {
        std::fprintf(stderr, "page-objects: the core lacks its exports\n");
        return 1;
    }
    Bind(provide());
    if (!initialize()) {
        std::fprintf(stderr, "page-objects: the core did not start\n");
        return 1;
    }
    const int status = ListPage(argv[1], static_cast<ASInt32>(page));
    terminate();
    return status;
}
