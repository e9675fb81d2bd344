#pragma once
// The bookmarks plug-in started over the recording host, and documents
// with outlines: the fixture of the bookmarks tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/hft/VqHFTCall.h"
#include "plugins/V5Bookmarks/BookmarksPlugIn.h"
#include "tests/plugins/RecordingHost.h"
#include "tests/plugins/StartedPlugIn.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TempDir.h"

namespace bookmarkstest {

using namespace plugintest;
using namespace bookmarks;
using multitree::Item;

struct BookmarksProcs {
    static void Reset()
    {
        bookmarks::ResetPlugIn();
        // A stand-in for the pane's window: the tests make no windows.
        bookmarks::SetPaneWindowMaker([](void*, const char*, CBookmarksPane*) -> void* { return &Window(); },
                                      nullptr);
    }
    static ASBool Setup(ASInt32 version, const VqPIHandshakeRec* handshake)
    {
        return bookmarks::SetupSDK(version, handshake);
    }
    static int& Window()
    {
        static int window;
        return window;
    }
};

// A file of three pages whose outline is the catalog's extra entry and the
// objects given (numbered from 20).
class OutlineDoc {
public:
    OutlineDoc(const std::string& catalogExtra, const std::vector<std::string>& objects)
    {
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>");
        for (int i = 3; i <= 5; ++i)
            b.Object(i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        for (std::size_t i = 0; i < objects.size(); ++i)
            b.Object(20 + static_cast<int>(i), objects[i]);
        b.Section("/Root 1 0 R");
        Open(dir.write("outline.pdf", b.Bytes()).string());
    }
    void Open(const std::string& path)
    {
        const VqASPathName name =
            vq::hft::VqASFileSysCreatePathName(nullptr, vq::hft::VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        pd = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
    }
    ~OutlineDoc()
    {
        if (pd)
            vq::hft::VqPDDocClose(pd);
    }
    // A file made elsewhere (copied into the test's folder).
    explicit OutlineDoc(const std::filesystem::path& file)
    {
        const std::string path = (dir.path() / "outline.pdf").string();
        std::filesystem::copy_file(file, path, std::filesystem::copy_options::overwrite_existing);
        Open(path);
    }
    OutlineDoc(const OutlineDoc&) = delete;
    OutlineDoc& operator=(const OutlineDoc&) = delete;

    // The outline item reached from the root by the keys in turn
    // ("First", "Next", ...).
    CosObj Item(std::initializer_list<const char*> keys) const
    {
        CosObj obj = vq::hft::VqPDDocGetBookmarkRoot(pd);
        for (const char* key : keys)
            obj = vq::hft::VqCosDictGet(obj, vq::hft::VqASAtomFromString(key));
        return obj;
    }

    vqtest::TempDir dir{"vq-bookmarks"};
    PDDoc pd = nullptr;
};

class Bookmarks : public StartedPlugIn<BookmarksProcs> {
protected:
    void SetUp() override
    {
        StartedPlugIn<BookmarksProcs>::SetUp();
        State().panels.insert("AVRibbon:Categories:Home|AVRibbon:Panel:ShowHide");
        State().modelledPanels.insert("AVRibbon:Panel:BookmarkLink");
    }

    // The labels of a tree as "label" lines indented two spaces a level,
    // "+" before an expanded item, "-" before a closed one with children.
    static std::vector<std::string> Shape(const CBookmarkTree& tree, Item first = nullptr, int depth = 0)
    {
        std::vector<std::string> out;
        for (Item i = first ? first : tree.GetRoot(); i; i = tree.GetNextSibling(i)) {
            const char mark = i->children.empty() ? ' ' : (i->expanded ? '+' : '-');
            out.push_back(std::string(2 * depth, ' ') + mark + i->label);
            if (Item child = tree.GetChild(i)) {
                const auto below = Shape(tree, child, depth + 1);
                out.insert(out.end(), below.begin(), below.end());
            }
        }
        return out;
    }
    static Item Find(const CBookmarkTree& tree, const std::string& label)
    {
        for (Item i = tree.GetRoot(); i;) {
            if (i->label == label)
                return i;
            // Depth first through every item, loaded or not.
            if (tree.GetChild(i)) {
                i = tree.GetChild(i);
                continue;
            }
            while (i && !tree.GetNextSibling(i))
                i = tree.GetParent(i);
            i = i ? tree.GetNextSibling(i) : nullptr;
        }
        return nullptr;
    }
    template <class... A>
    static void Raise(ASInt32 type, A... args)
    {
        for (const auto& r : std::vector<HostState::Registration>(State().live))
            if (r.type == type)
                reinterpret_cast<void (*)(A..., void*)>(r.proc)(args..., r.data);
    }
    static std::vector<std::string> Logged(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& line : State().log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    using S = std::vector<std::string>;
};

}  // namespace bookmarkstest
