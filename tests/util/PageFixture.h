#pragma once
// The fixture of the page-content, placed-image and resampling tests over
// the real core: documents opened from small files assembled in the test,
// the notifications of a changed page counted, the note alerts of a stand-in
// viewer table recorded, and the elements and streams of a page read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libraries/ZURid/Utilities/pdf/CBPUndoManager.h"
#include "core/hft/VqHFTCall.h"
#include "tests/core/hft/CoreLibrary.h"
#include "tests/util/ImageFixture.h"

namespace ZURID_NS {

// The test's hold on the module's undo manager, which the library itself
// never enables.
struct BPUndoManagerTestAccess {
    static void Enable(CBPUndoManager& m, bool on) { m.mEnabled = on ? 1 : 0; }
    // The newest action of the key, taken off its stack (the caller owns
    // it); null when there is none.
    static CBPUndoAction* Pop(CBPUndoManager& m, BPUndoKey key)
    {
        CBPUndoManager::Entry* entry = m.FindEntry(key);
        void* top = nullptr;
        if (!entry || !entry->actions.Pop(top))
            return nullptr;
        return static_cast<CBPUndoAction*>(top);
    }
};

}  // namespace ZURID_NS

namespace pagetest {

// The viewer table's note alert and active document, all other host
// services absent; the core's own notification slots stay.
struct AlertRecorder {
    static AlertRecorder* current;
    std::vector<std::string> alerts;
    PDDoc activeDoc = nullptr;
    std::vector<HFTProc> table;

    AlertRecorder()
    {
        const HFT real = vqtest::CoreLibrary::Get().base()[vq::hft::kAVHFT];
        table.assign(700, nullptr);
        table[41] = real[41];
        table[42] = real[42];
        using AlertProc = ASInt32 (*)(const char*);
        table[5] = reinterpret_cast<HFTProc>(static_cast<AlertProc>([](const char* text) -> ASInt32 {
            current->alerts.push_back(text ? text : "");
            return 1;
        }));
        // The active document stands for itself as the viewer's document.
        using ActiveProc = AVDoc (*)();
        using PDDocProc = PDDoc (*)(AVDoc);
        table[12] = reinterpret_cast<HFTProc>(
            static_cast<ActiveProc>([]() { return reinterpret_cast<AVDoc>(current->activeDoc); }));
        table[48] = reinterpret_cast<HFTProc>(
            static_cast<PDDocProc>([](AVDoc doc) { return reinterpret_cast<PDDoc>(doc); }));
    }
};
inline AlertRecorder* AlertRecorder::current = nullptr;

class Pages : public imagetest::ImageFiles {
protected:
    void SetUp() override
    {
        ImageFiles::SetUp();
        AlertRecorder::current = &host_;
        saved_ = vq::hft::gTables[vq::hft::kAVHFT];
        vq::hft::gTables[vq::hft::kAVHFT] = vq::hft::TablePair{host_.table.data(), vq::hft::kHFTVersion};
        vq::hft::VqAVAppRegisterNotification(20, this, reinterpret_cast<VqAVNotificationProc>(&Count20), this);
        vq::hft::VqAVAppRegisterNotification(36, this, reinterpret_cast<VqAVNotificationProc>(&Count36), this);
    }
    void TearDown() override
    {
        ZURID_NS::BPUndoManagerTestAccess::Enable(gBPUndoManager, false);
        gBPUndoManager.DeleteAll();
        vq::hft::VqAVAppUnregisterNotification(20, this, reinterpret_cast<VqAVNotificationProc>(&Count20), this);
        vq::hft::VqAVAppUnregisterNotification(36, this, reinterpret_cast<VqAVNotificationProc>(&Count36), this);
        vq::hft::gTables[vq::hft::kAVHFT] = saved_;
        AlertRecorder::current = nullptr;
        for (PDDoc d : docs_)
            vq::hft::VqPDDocClose(d);
        ImageFiles::TearDown();
    }

    // A document of one page (200 x 100 points) with the page dictionary's
    // entries and the objects given (numbered from 4 on); closed after the
    // test.
    PDDoc OpenPage(const std::string& pageEntries, const std::vector<std::string>& objects = {},
                   const std::string& pagesEntries = "")
    {
        vqtest::PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pagesEntries + " >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] " + pageEntries + " >>");
        int n = 4;
        for (const std::string& body : objects)
            b.Object(n++, body);
        b.Section("/Root 1 0 R");
        return Open(dir_.write("page" + std::to_string(docs_.size()) + ".pdf", b.Bytes()).string());
    }
    PDDoc Open(const std::string& path)
    {
        VqASPathName name = vq::hft::VqASFileSysCreatePathName(nullptr, Atom("Cstring"), path.c_str(), nullptr);
        const PDDoc d = vq::hft::VqPDDocOpen(name, nullptr, nullptr, 0);
        vq::hft::VqASFileSysReleasePath(nullptr, name);
        docs_.push_back(d);
        return d;
    }
    // A stream object's body for OpenPage.
    static std::string StreamBody(const std::string& data, const std::string& entries = "")
    {
        return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream";
    }

    static CosObj PageDict(PDDoc d)
    {
        const PDPage page = vq::hft::VqPDDocAcquirePage(d, 0);
        const CosObj dict = vq::hft::VqPDPageGetCosObj(page);
        vq::hft::VqPDPageRelease(page);
        return dict;
    }
    static CosObj PageEntry(PDDoc d, const char* key) { return vq::hft::VqCosDictGet(PageDict(d), Atom(key)); }
    // Everything Contents draws: one stream, or the streams of an array
    // joined with line feeds.
    static std::string ContentsText(PDDoc d)
    {
        const CosObj contents = PageEntry(d, "Contents");
        if (vq::hft::VqCosObjGetType(contents) == CosStream)
            return Decoded(contents);
        std::string out;
        for (ASInt32 i = 0; i < vq::hft::VqCosArrayLength(contents); ++i)
            out += (i ? "\n" : "") + Decoded(vq::hft::VqCosArrayGet(contents, i));
        return out;
    }

    // Notifications 20 (contents changed) and 36 (page changed) raised since
    // the test began.
    int contentsChanged = 0;
    int pageChanged = 0;
    std::vector<std::string>& alerts() { return host_.alerts; }
    void SetActiveDoc(PDDoc d) { host_.activeDoc = d; }

private:
    static void Count20(PDPage, void* clientData) { ++static_cast<Pages*>(clientData)->contentsChanged; }
    static void Count36(PDPage, ASInt32, void* clientData) { ++static_cast<Pages*>(clientData)->pageChanged; }

    AlertRecorder host_;
    vq::hft::TablePair saved_{};
    std::vector<PDDoc> docs_;
};

}  // namespace pagetest
