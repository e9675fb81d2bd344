#pragma once
// What the profile manager, the first wizard page and the password page
// show, check and write, without their windows (SecurityDialogs.h holds the
// thin windows over them).

#include <functional>
#include <string>
#include <vector>

#include "Libraries/DocSecurity/DocSecurity.h"
#include "core/hft/VqTypes.h"
#include "plugins/V5SetSecurity/SecurityProfiles.h"

namespace setsecurity {

// The profile manager: its list, its details, New, Edit and Delete.
class ProfileManagerModel {
public:
    // Runs the wizard on cab (editing or not); true when it ended with OK.
    using WizardRunner = std::function<bool(bool editing, ASCab cab)>;
    // Asks the person a question through the program; true on OK.
    using Confirm = std::function<bool(const std::string& question)>;
    // Tells the person something through the program.
    using Note = std::function<void(const std::string& text)>;

    ProfileManagerModel(int kind, Note note);

    // The list filled from the folder, sorted as the list box sorts it, the
    // first entry selected.
    void Fill();
    const std::vector<std::string>& Names() const { return mNames; }
    int Selection() const { return mSelection; }
    // Selects an entry (-1 none) and shows its details.
    void Select(int index);
    // Selects the first entry that starts with prefix.
    void SelectStartingWith(const std::string& prefix);
    bool DeleteEnabled() const { return mSelection >= 0; }
    bool EditEnabled() const { return mSelection >= 0; }
    // Shown details; empty texts with no selection.
    const ProfileDetails& Details() const { return mDetails; }
    bool DetailsShown() const { return mDetailsShown; }

    void New(const WizardRunner& wizard);
    void Edit(const WizardRunner& wizard);
    void Delete(const Confirm& confirm);

    // Whether a profile file was created, rewritten or deleted.
    bool Changed() const { return mChanged; }
    int Kind() const { return mKind; }

private:
    bool Lists(bool password) const;
    void ShowDetails(ASCab cab);

    int mKind;
    Note mNote;
    std::vector<std::string> mNames;
    int mSelection = -1;
    ProfileDetails mDetails;
    bool mDetailsShown = false;
    bool mChanged = false;
};

// The first wizard page: name, description and kind.
class ProfilePageModel {
public:
    // The page's results besides OK and Cancel: the second page's Back.
    static constexpr int kBack = 8;
    // The edits' limits.
    static constexpr std::size_t kMaxText = 254;

    // cab: the profile being made or edited (the manager's).
    ProfilePageModel(ASCab cab, bool editing);

    bool PasswordKind() const { return mPasswordKind; }
    // The kind radio buttons: the cab follows at once.
    void SetPasswordKind(bool password);
    const char* KindText() const;
    std::string name, description;

    // Next: the id of the text that refuses the name, or 0 once the name and
    // description are in the cab and the second page may run.
    int Next();

private:
    ASCab mCab;
    bool mEditing;
    bool mPasswordKind;
    std::string mOwnName;
};

// The password page over the program's password dialog model: the same
// choices and checks, read from and written to a profile.
class PasswordPageModel {
public:
    // Ids of the page's controls that a check gives the focus.
    static constexpr int kOpenPassword = 1056, kPermissionsPassword = 1059;

    explicit PasswordPageModel(ASCab cab);

    // The start values, then the profile's.
    void Load();
    CVqPasswordSecurityModel& State() { return mState; }
    const CVqPasswordSecurityModel& State() const { return mState; }
    bool OpenEditsEnabled() const { return mState.requireOpen; }
    bool PermissionControlsEnabled() const { return mState.requirePermissions; }
    void SetAlgorithm(int index) { mState.SetAlgorithm(index); }
    // The permission word the controls give: -1 without a permissions
    // password.
    ASInt32 Permissions() const;

    struct FinishResult {
        bool close = false;
        std::vector<std::string> notes;  // shown in order
        int focus = 0;                   // the control to take the focus
    };
    // Finish: writes everything into the profile, then judges the passwords
    // against each other as the page holds them.
    FinishResult Finish();

private:
    ASCab mCab;
    CVqPasswordSecurityModel mState;
};

}  // namespace setsecurity
