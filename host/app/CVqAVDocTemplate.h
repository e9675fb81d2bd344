#pragma once
// The document framework of the main program: opening a file as a viewer
// document with its frame, closing documents in order (with or without
// asking to save), and the list of open documents that handles are checked
// against. The frames themselves are the window layer's (CVqAVAppUi).

#include <memory>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

class CVqAVApp;
class CVqAVDoc;

class CVqAVDocTemplate {
public:
    explicit CVqAVDocTemplate(CVqAVApp& app);
    ~CVqAVDocTemplate();
    CVqAVDocTemplate(const CVqAVDocTemplate&) = delete;
    CVqAVDocTemplate& operator=(const CVqAVDocTemplate&) = delete;

    // A document already open on path comes forward and is returned; else a
    // new document opens the file and gets its frame. Null when it could not
    // be opened (the user has seen why).
    CVqAVDoc* OpenDocumentFile(const std::string& path);

    // The close sequence, without asking: 1008, the frame goes, the core
    // document is closed (1009), the document is destroyed.
    void CloseDocument(CVqAVDoc& doc);
    // The user closes a document: a modified one asks to be saved first;
    // false when the user cancelled or the save failed (it stays open).
    bool CloseDocumentAsked(CVqAVDoc& doc);
    // Before the program ends: asks for every modified document in order;
    // false when one was cancelled.
    bool SaveAllModified();
    // Closes every document, in opening order.
    void CloseAllDocuments();

    // The open document of a handle; null for null or a handle that names
    // no open document.
    CVqAVDoc* Find(AVDoc handle) const;
    std::size_t Count() const { return mDocs.size(); }

    // A core document that the next open adopts instead of opening a file
    // (VqAVDocOpenFromPDDoc); null otherwise.
    void SetPendingPDDoc(PDDoc pdDoc) { mPending = pdDoc; }
    PDDoc PendingPDDoc() const { return mPending; }

private:
    bool SaveModified(CVqAVDoc& doc);

    CVqAVApp& mApp;
    std::vector<std::unique_ptr<CVqAVDoc>> mDocs;
    std::vector<CVqAVDoc*> mClosing;
    PDDoc mPending = nullptr;
};

// Two paths name one file: both made absolute and compared.
bool SameDocumentPath(const std::string& a, const std::string& b);
