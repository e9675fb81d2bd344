#pragma once
// The Create PDF Files dialog without a window: the rows it lists, which
// buttons are enabled, the output places it offers in each mode, and what
// Create writes into the section "kCreatePDF". The window (CreateDialogUi)
// shows this model and sends it the person's clicks; the file and folder
// dialogs go through the program.

#include <string>
#include <vector>

#include "core/hft/VqTypes.h"

namespace v5createpdf {

struct CreateFileRow {
    std::string name;  // the file's name with its extension
    std::string size;  // "12 KB"
    std::string path;  // as it was added
    bool selected = false;
};

// "%d KB" of the size divided by 1024 (the low 32 bits, as a signed number).
std::string SizeText(unsigned long long bytes);

// The last part of a path ('/' or '\\' before it).
std::string FileNameOf(const std::string& path);

class CreateDialogModel {
public:
    // section: "kCreatePDF"; null gives an empty cab of the model's own.
    CreateDialogModel(ASCab section, std::vector<std::string> initial);
    ~CreateDialogModel();
    CreateDialogModel(const CreateDialogModel&) = delete;
    CreateDialogModel& operator=(const CreateDialogModel&) = delete;

    // The dialog opening: mode and options from the section, a row for
    // every initial path.
    void Init();

    // Where the options are written: the section given, else the model's own.
    ASCab Section() const { return mSection; }
    bool Combine() const { return mCombine; }
    std::string Caption() const;
    std::string HeaderTitle() const;
    std::string HeaderDescription() const;

    const std::vector<CreateFileRow>& Rows() const { return mRows; }
    // The texts of the "Save PDF to" list; PlaceSelection() of them is shown.
    const std::vector<std::string>& PlaceItems() const { return mPlaceItems; }
    int PlaceSelection() const { return mPlace; }
    void SelectPlace(int index);
    // -1: no preset shown.
    int Preset() const { return mPreset; }
    void SelectPreset(int index) { mPreset = index; }
    bool OpenAfter() const { return mOpenAfter; }
    void SetOpenAfter(bool on) { mOpenAfter = on; }

    // The rows' selection as the list shows it.
    void SelectRows(const std::vector<int>& rows);
    std::vector<int> SelectedRows() const;

    struct Enabled {
        bool create = false;
        bool remove = false;
        bool moveUp = false;
        bool moveDown = false;
        bool browse = false;
    };
    const Enabled& Buttons() const { return mEnabled; }
    // Refills the place list for the mode and works out the buttons.
    void UpdateControls();

    // A row for the file; false (the person told) when it cannot be read.
    bool AddFileRow(const std::string& path);
    // Add Files: the program's open dialog, several files.
    void OnAddFiles();
    std::string AddFilesFilter() const;
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    // Browse: the program's folder dialog on the last folder chosen.
    void OnBrowse();
    const std::string& Folder() const { return mFolder; }
    bool FolderChosen() const { return mFolderChosen; }
    // What the dialog shows under "Save PDF to": the folder chosen while
    // "Specific folder" is selected; empty otherwise.
    std::string FolderShown() const { return mPlace == 1 && mFolderChosen ? mFolder : std::string(); }

    // Create: false (after the note) while "Specific folder" has no folder;
    // otherwise the options are written and Files() holds every row's path
    // in row order.
    bool OnCreate();
    const std::vector<std::string>& Files() const { return mFiles; }

private:
    void SwapRows(int a, int b);

    ASCab mSection = nullptr;
    bool mOwnSection = false;
    std::vector<std::string> mFiles;
    std::vector<CreateFileRow> mRows;
    std::vector<std::string> mPlaceItems;
    std::string mFolder;
    bool mFolderChosen = false;
    bool mCombine = true;
    bool mOpenAfter = false;
    int mPlace = -1;
    int mPreset = -1;
    Enabled mEnabled;
};

}  // namespace v5createpdf
