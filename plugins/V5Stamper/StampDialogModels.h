#pragma once
// The window-free logic of the two stamp dialogs: the stamp properties
// dialog (a new stamp from a file, or an edited one: name, file, size,
// opacity, note colour, preview paper) and the manage-stamps dialog (the
// list, deleting with confirmation), and the preview sheet both show.

#include <functional>
#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace stamper {

// The preview sheet: paper sizes in tenths of a millimetre.
inline constexpr double kPaperSizes[6][2] = {{2159, 2794}, {2159, 3556}, {2100, 2970},
                                             {2970, 4200}, {4200, 5940}, {5940, 8400}};
inline constexpr const char* kPaperNames[6] = {"Letter", "Legal", "A4", "A3", "A2", "A1"};

struct PreviewRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const PreviewRect&) const = default;
};

// What the preview draws in a client area of width x height: the sheet of
// the paper, scaled to fit inside a 5-pixel margin and centred, and the
// stamp (millimetres at scale) at its size relative to the paper, centred;
// a stamp larger than the area does not fit (the ground turns red).
struct PreviewLayout {
    PreviewRect sheet;
    PreviewRect stamp;
    bool drawStamp = false;
    bool tooLarge = false;
};
PreviewLayout LayOutPreview(int width, int height, int paper, double stampWidthMm, double stampHeightMm,
                            double scale);

// The preview window's fields, which the dialogs set before a repaint.
struct PreviewState {
    PDDoc doc = nullptr;  // owned: a scratch document whose first page holds the stamp
    double scale = 1.0;
    int paper = 0;
    bool useStampZoom = true;
    ASInt32 stampIndex = -1;
    double stampHeightMm = 0;
    double stampWidthMm = 0;
    // The stamp size from the repository's record when there is no scratch
    // document.
    void SizeFromRecord();
    void CloseDoc();
};

// Alerts and questions of the dialogs; the program's alert by default.
using AlertProc = std::function<void(const std::string& text)>;

class StampPropertiesModel {
public:
    explicit StampPropertiesModel(ASInt32 index, AlertProc alert = {});
    ~StampPropertiesModel();
    StampPropertiesModel(const StampPropertiesModel&) = delete;
    StampPropertiesModel& operator=(const StampPropertiesModel&) = delete;

    // Control values.
    ASInt32 index() const { return mIndex; }
    const std::string& name() const { return mName; }
    int size() const { return mSize; }
    int opacity() const { return mOpacity; }
    std::string OpacityLabel() const;
    ASInt32 color() const { return mColor; }
    int paper() const { return mPaper; }
    const std::string& fileText() const { return mFileText; }
    bool saveEnabled() const { return mSaveEnabled; }
    // The accepted source (a temporary JPEG for BMP, GIF and PNG files) and
    // its type (BPFileType); empty without one.
    const std::string& sourcePath() const { return mSourcePath; }
    ASInt32 sourceType() const { return mSourceType; }
    PreviewState& preview() { return mPreview; }
    // After a refused size the dialog selects the size text.
    bool selectSize() const { return mSelectSize; }

    void Initialise();
    void SetName(const std::string& name);
    void SetSize(int size);
    void SetOpacity(int percent);
    void SetColor(ASInt32 color) { mColor = color; }
    void SetPaper(int paper);
    // The file dialog's answer (empty: cancelled), then the file check and
    // the leaving of the file field.
    void Browse(const std::string& chosen);
    void FileLeft();
    // Save: true when the dialog closes with OK.
    bool Save();

private:
    void LoadStamp();
    void CheckFile();
    bool MakeImagePreview();
    bool MakePdfPreview();
    void EnableSaveIfNamed() { mSaveEnabled = !mName.empty(); }
    bool MakeStamp();
    void Alert(const std::string& text) const;

    ASInt32 mIndex;
    AlertProc mAlert;
    std::string mName = "Untitled";
    int mSize = 100;
    int mOpacity = 100;
    ASInt32 mColor = 0x0000FFFF;
    int mPaper = 0;
    std::string mFileText;
    std::string mSourcePath;
    ASInt32 mSourceType = 0;
    bool mSaveEnabled = false;
    bool mInitialised = false;
    bool mSelectSize = false;
    PreviewState mPreview;
};

class ManageStampsModel {
public:
    ManageStampsModel() = default;
    // The stamps' names in repository order; the first selected.
    void LoadStampAnnots();
    const std::vector<std::string>& names() const { return mNames; }
    int selected() const { return mSelected; }
    void Select(int index);
    bool editEnabled() const { return !mNames.empty() && mSelected >= 0; }
    int paper() const { return mPaper; }
    void SetPaper(int paper);
    PreviewState& preview() { return mPreview; }
    // Asks confirm; on yes deletes the selected stamp and selects the one
    // the list shows in its place.
    void Delete(const std::function<bool()>& confirm);

private:
    void UpdatePreview();
    std::vector<std::string> mNames;
    int mSelected = -1;
    int mPaper = 0;
    PreviewState mPreview;
};

}  // namespace stamper
