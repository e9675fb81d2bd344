#pragma once
// The logic of the "Set Action - Go to Page in Another Document" dialog: it
// keeps the chosen file open as the target while the dialog runs (asking
// for its password with the program's prompt), steps through its pages,
// checks the page typed, and on OK writes the action's "F", "D" and
// "NewWindow". Window-free; the dialog shows it (host/dialogs/ui).

#include <string>

#include "core/hft/VqTypes.h"

class CVqGoToRemoteModel {
public:
    // Open-in choices.
    enum OpenIn : ASInt32 { kDefault = 0, kSameWindow = 1, kNewWindow = 2 };
    enum class Step { First, Previous, Next, Last };
    enum class Result { Written, NoFile, InvalidPage };

    // Reads the action: the file its "F" names (opened when it also has "D";
    // a file that cannot be opened is alerted and forgotten), the page, fit
    // type and zoom of "D", and "NewWindow".
    explicit CVqGoToRemoteModel(CosObj action);
    ~CVqGoToRemoteModel();
    CVqGoToRemoteModel(const CVqGoToRemoteModel&) = delete;
    CVqGoToRemoteModel& operator=(const CVqGoToRemoteModel&) = delete;

    const std::string& Path() const { return mPath; }
    PDDoc Target() const { return mTarget; }
    ASInt32 PageCount() const { return mPageCount; }
    ASInt32 Page() const { return mPage; }
    // The zoom list's entry at the start (the go-to-page dialog's list;
    // a fit type without an entry selects the first) and the open-in entry.
    ASInt32 InitialZoomIndex() const;
    OpenIn InitialOpenIn() const;

    // A file chosen in the panel: the target before is closed; false, and no
    // file chosen, when it cannot be opened (or its password is not given).
    bool ChooseFile(const std::string& path);
    void StepTo(Step step);
    bool CanStepBack() const { return mTarget && mPage >= 1; }
    bool CanStepForward() const { return mTarget && mPage < mPageCount - 1; }
    // "page/count", empty without a target.
    std::string PageBoxText() const;
    // The page box's text typed: true and the page changed for a number from
    // 1 to the page count (the part before a "/" counts); false otherwise.
    bool PageTyped(const std::string& text);

    // OK: writes the action unless no file is chosen or the page is outside
    // the target.
    Result Apply(const std::string& pageText, ASInt32 zoomIndex, OpenIn openIn);

private:
    void CloseTarget();
    static ASInt32 NumberBeforeSlash(const std::string& text);

    CosObj mAction;
    PDDoc mTarget = nullptr;
    ASInt32 mPageCount = 0;
    ASInt32 mPage = 0;
    ASAtom mFitType;
    ASFixedRect mRect{};
    ASFixed mZoom = 0;
    bool mHasNewWindow = false;
    bool mNewWindow = false;
    std::string mPath;
};

inline constexpr const char* kRemoteFileMissing =
    "Velto PDF Professional is unable to open this file. The file does not exist in the location specified. It may "
    "have been moved or deleted.";
inline constexpr const char* kRemoteNoFileChosen = "Choose the file that the action opens.";
