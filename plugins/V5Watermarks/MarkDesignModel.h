#pragma once
// The mark design dialogs without their windows: a mark's settings read
// into fields and written back, the checks Save makes, the action document
// that carries the mark's action (its first bookmark's), the page-number
// cap of a PDF mark and the dynamic-text tokens Insert puts in. And the
// destination dialogs' reading and writing of a GoTo or GoToR action.

#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"
#include "plugins/marks/CBPDoc.h"

namespace marks {
class CMarkEngine;
}

namespace watermarks {

// What the dialogs' controls hold.
struct MarkDesignFields {
    std::string name;
    int unit = 0;
    std::string horizontal = "0";
    std::string vertical = "0";
    int horizontalFrom = 0;
    int verticalFrom = 0;
    std::string rotation = "0";
    std::string opacity = "100";
    bool overlay = true;
    int pages = 0;  // 0 "Apply on", 1 "Pages", 2 "From page"
    int stampOn = 0;
    std::string pagesText;
    std::string fromPage = "1";
    std::string every = "1";
    ASInt32 borderColor = -1;  // -1: "(none)"
    int weightIndex = 0;
    int dashed = 0;
    // File marks.
    std::string path;
    std::string size = "100";
    std::string pageNumber = "1";
    // Text marks.
    std::string text;
    int lineSpacing = 0;
    bool wordWrap = false;
    int dynamicText = 0;
    int fontType = 0;
    std::string fontSize = "12";
    int standardFont = 0;
    std::string systemFont;
    bool embed = false;
    ASInt32 fontColor = 0;
    int underline = 0;
    ASInt32 fillColor = -1;
    bool outline = false;
};

// A refused Save: the message, the control to focus, and whether it is the
// host's note alert (else the dialog's error box).
struct DesignCheck {
    bool ok = true;
    std::string message;
    int focus = 0;
    bool alert = false;
};

// The token Insert puts in for dynamic-text selection s (0 "(none)": none).
std::string DynamicTextToken(int selection);

// Edits a working action's destination: (action, the document holding
// it); false when cancelled.
using ActionEditor = std::function<bool(CosObj action, PDDoc doc)>;

class CMarkDesignModel {
public:
    // mark's cab is read and written (borrowed); kind 0 text, 1 image,
    // 2 PDF page.
    CMarkDesignModel(marks::CMarkEngine* mark, int kind);
    ~CMarkDesignModel();
    CMarkDesignModel(const CMarkDesignModel&) = delete;
    CMarkDesignModel& operator=(const CMarkDesignModel&) = delete;

    int Kind() const { return mKind; }
    marks::CMarkEngine* Mark() const { return mMark; }
    // The fields and the action document from the cab; systemFonts are the
    // installed names (the first when the cab names none of them).
    void LoadFromCab(const std::vector<std::string>& systemFonts = {});
    // The fields and the action document into the cab.
    void SaveToCab();
    DesignCheck Validate() const;

    // A PDF mark's page number capped at its file's page count; the count
    // (0 when the file cannot be opened).
    ASInt32 CheckPageNumber();

    // The action: its subtype (ASAtomNull when none); the document that
    // carries it.
    ASAtom ActionType() const;
    PDDoc ActionDoc() const { return mActionDoc.GetPDDoc(); }
    // The action type chosen: "" removes the action; "GoTo" and "GoToR" go
    // through their editors; any other type through the host's handler
    // with the active document. The working action lives in the action
    // document, never in the user's. False when nothing changed.
    bool ChooseActionType(const std::string& type, const ActionEditor& goTo, const ActionEditor& goToRemote);
    // Told when a type needs an open document and there is none.
    std::function<void(const std::string&)> error;
    // Around a host handler's own dialog.
    std::function<void(bool enabled)> enableDialog;

    MarkDesignFields f;

private:
    void SetCurrentAction(PDAction action);
    // The current action from the action document's first bookmark.
    void ReadAction();
    void RemoveBookmarks();

    marks::CMarkEngine* mMark;
    int mKind;
    marks::CBPDoc mActionDoc;
    std::string mActionTemp;
    PDAction mAction{};
};

// ---- Destination dialogs -----------------------------------------------

struct DestinationFields {
    std::string page = "1";  // one-based
    int fit = 0;             // 0..8, the combo's items
    std::string zoom = "100";
    ASFixedRect rect{};
    std::string file;  // the remote dialog's
};

// Reads a GoTo (or, remote, a GoToR) action of doc; page 1, "Inherit
// zoom" and 100 where it cannot be read.
DestinationFields ReadDestination(CosObj action, PDDoc doc, bool remote);
// Checks the fields (page 1 to 1000000; zoom 1 to 6400, or 0 to 6400
// remote; a remote file that exists) and writes the destination; a refused
// check writes nothing.
DesignCheck WriteDestination(const DestinationFields& fields, CosObj action, PDDoc doc, bool remote);
// A file specification's path as the remote dialog shows it.
std::string PdfPathToDosPath(const std::string& path);
// The path made absolute: a relative one against the base "/", which base
// is then set to; an absolute one as it is, base empty.
std::string ToFullDosPath(const std::string& path, std::string& base);

}  // namespace watermarks
