/*
 * Holds the state behind a dialog that gathers files to turn into PDF, with no window code of its
 * own. Init must run after construction: it reads the options from the section and turns the
 * initial paths into rows, and until then the rows are empty. Changes to the rows or the output
 * place end in UpdateControls, which rebuilds the place list and the button states from the
 * current mode, rows and selection. OnCreate closes the path by copying the row paths into the
 * file list and writing the options back to the section.
 */
#include "plugins/V5CreatePDF/CreateDialog.h"

#include <algorithm>
#include <cstdio>

#include "core/hft/CVqException.h"
#include "core/hft/VqErrorCodes.h"
#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysFile.h"
#include "platform/sys/VqSysPath.h"
#include "plugins/Shared/PlugInShell.h"
#include "plugins/V5CreatePDF/CreatePDFStrings.h"

namespace v5createpdf {

namespace {

using namespace vq::hft;

constexpr const char* kCombineKey = "kCreatePDFCombineFiles";
constexpr const char* kOpenAfterKey = "kCreatePDFOpenAfterCreation";
constexpr const char* kPlaceKey = "kCreatePDFOutputDirType";
constexpr const char* kPresetKey = "kCreatePDFConversionPreset";

// Description and pattern alternate, each closed by '|'. The trailing '|' lets AddFilesFilter
// append the PDF pair directly.
constexpr const char* kFilterNoPdf =
    "All Files (*.*)|*.*|"
    "Office Files (*.doc, *.docx, *.xls, *.xlsx, *.ppt, *.pptx, *.pub, *.vsd)|"
    "*.doc;*.docx;*.xls;*.xlsx;*.ppt;*.pptx;*.pub;*.vsd|"
    "Word processor files (*.wpd)|*.wpd|"
    "HTML (*.htm, *.html)|*.htm;*.html|"
    "Text (*.txt)|*.txt|"
    "BMP (*.bmp)|*.bmp|"
    "GIF (*.gif)|*.gif|"
    "JPEG (*.jpg, *.jpeg, *.jpe)|*.jpg;*.jpeg;*.jpe|"
    "PNG (*.png)|*.png|"
    "TIFF (*.tiff, *.tif)|*.tiff;*.tif|"
    "Windows Metafile (*.wmf, *.emf)|*.wmf;*.emf|";
constexpr const char* kFilterPdf = "PDF Files (*.pdf)|*.pdf|";

using plugshell::AlertNote;

bool CabBool(ASCab cab, const char* key, bool fallback)
{
    return cab ? VqASCabGetBool(cab, key, fallback ? 1 : 0) != 0 : fallback;
}

int CabInt(ASCab cab, const char* key, int fallback) { return cab ? VqASCabGetInt(cab, key, fallback) : fallback; }

}  // namespace

std::string FileNameOf(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// 0 bytes gives "0 KB", 500 gives "1 KB", and 2047 also gives "1 KB" because the division rounds
// down.
std::string SizeText(unsigned long long bytes)
{
    // Whole kilobytes, but a file with any bytes in it never reads "0 KB",
    // which would say it is empty.
    const unsigned long long kb = bytes > 0 && bytes < 1024 ? 1 : bytes / 1024;
    char text[32];
    std::snprintf(text, sizeof text, "%d KB", static_cast<int>(static_cast<unsigned>(kb & 0xFFFFFFFFu)));
    return text;
}

CreateDialogModel::CreateDialogModel(ASCab section, std::vector<std::string> initial)
    : mSection(section), mFiles(std::move(initial))
{
    // With no section given, an own cab takes its place, so OnCreate has somewhere to write. The
    // flag keeps the destructor from destroying a cab that belongs to the caller.
    if (!mSection) {
        mSection = VqASCabNew();
        mOwnSection = true;
    }
}

CreateDialogModel::~CreateDialogModel()
{
    if (mOwnSection && mSection) {
        // An exception leaving a destructor would end the program, so a failed destroy is dropped
        // here.
        try {
            VqASCabDestroy(mSection);
        } catch (const CVqException&) {
        }
    }
}

void CreateDialogModel::Init()
{
    mCombine = CabBool(mSection, kCombineKey, true);
    mOpenAfter = CabBool(mSection, kOpenAfterKey, false);
    // The list doubles as input and output: it carries the initial paths until here, then stays
    // empty until OnCreate fills it from the rows. A path that cannot be opened gets no row and so
    // drops out.
    const std::vector<std::string> initial = std::move(mFiles);
    mFiles.clear();
    for (const std::string& path : initial)
        AddFileRow(path);
    UpdateControls();
    const int preset = CabInt(mSection, kPresetKey, 0);
    // An unknown preset becomes -1, which OnCreate does not write, so the stored value stays as it
    // was unless a valid preset is picked.
    mPreset = preset >= 0 && preset <= 2 ? preset : -1;
    // Combine mode has no place 2, so a stored 2 becomes 0 here. Left to UpdateControls it would
    // turn into 1, which requires a folder.
    const int place = CabInt(mSection, kPlaceKey, 0);
    if (place == 0 || place == 1)
        mPlace = place;
    else if (place == 2)
        mPlace = mCombine ? 0 : 2;
    else
        mPlace = -1;
    // The place was set directly above, so the controls are worked out again. This also turns a
    // place of -1 into 0.
    UpdateControls();
}

std::string CreateDialogModel::Caption() const { return CreatePDFText(mCombine ? kStrCombineCaption : kStrCreateCaption); }
std::string CreateDialogModel::HeaderTitle() const { return CreatePDFText(mCombine ? kStrCombineTitle : kStrCreateTitle); }
std::string CreateDialogModel::HeaderDescription() const
{
    return CreatePDFText(mCombine ? kStrCombineHeader : kStrCreateHeader);
}

void CreateDialogModel::SelectPlace(int index)
{
    // An index outside the list becomes -1, which UpdateControls then turns into 0, the first
    // item.
    mPlace = index >= 0 && index < static_cast<int>(mPlaceItems.size()) ? index : -1;
    UpdateControls();
}

void CreateDialogModel::SelectRows(const std::vector<int>& rows)
{
    for (CreateFileRow& row : mRows)
        row.selected = false;
    for (int r : rows)
        if (r >= 0 && r < static_cast<int>(mRows.size()))
            mRows[static_cast<std::size_t>(r)].selected = true;
    UpdateControls();
}

std::vector<int> CreateDialogModel::SelectedRows() const
{
    std::vector<int> rows;
    // Walking the rows in order makes the result ascending, which UpdateControls, OnRemove and the
    // move methods rely on.
    for (std::size_t i = 0; i < mRows.size(); ++i)
        if (mRows[i].selected)
            rows.push_back(static_cast<int>(i));
    return rows;
}

void CreateDialogModel::UpdateControls()
{
    const int remembered = mPlace < 0 ? 0 : mPlace;
    // An item's position is also the value stored for the place, so the order must not change: 0
    // asks, 1 is the specific folder, 2 the same folder.
    mPlaceItems = {CreatePDFText(kStrAskPlace), CreatePDFText(kStrSpecificFolder)};
    if (mCombine) {
        mPlace = remembered == 2 ? 1 : remembered;
    } else {
        mPlaceItems.push_back(CreatePDFText(kStrSameFolder));
        mPlace = remembered;
    }
    mEnabled.browse = mPlace == 1;
    mEnabled.create = !mRows.empty();
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) {
        mEnabled.remove = mEnabled.moveUp = mEnabled.moveDown = false;
    } else {
        mEnabled.remove = true;
        // The indexes ascend, so front is the topmost selected row and back the lowest. A
        // selection touching either end cannot move that way.
        mEnabled.moveUp = selected.front() != 0;
        mEnabled.moveDown = selected.back() != static_cast<int>(mRows.size()) - 1;
    }
}

bool CreateDialogModel::AddFileRow(const std::string& path)
{
    // A pipe or device is not opened: reading it could wait for ever.
    vq::sys::File file;
    vq::sys::ItemInfo info;
    if (path.empty() || !vq::sys::GetItemInfo(path, info) || info.isFolder || info.special ||
        !file.Open(path, vq::sys::File::kRead)) {
        AlertNote("Cannot open the file " + path + ".");
        return false;
    }
    CreateFileRow row;
    row.name = FileNameOf(path);
    row.size = SizeText(static_cast<unsigned long long>(info.size));
    row.path = path;
    // Paths are not compared with the rows already there, so adding a file twice lists it twice.
    mRows.push_back(std::move(row));
    UpdateControls();
    return true;
}

std::string CreateDialogModel::AddFilesFilter() const
{
    std::string filter = kFilterNoPdf;
    if (mCombine)
        filter.append(kFilterPdf);
    return filter;
}

void CreateDialogModel::OnAddFiles()
{
    // The dialog record only points at this text, so the string must live until the call returns.
    const std::string filter = AddFilesFilter();
    const AVFileDialogRec dialog{sizeof(AVFileDialogRec), 0, 1, 0, nullptr, nullptr, filter.c_str()};
    char* chosen = nullptr;
    try {
        chosen = VqAVAppChooseFiles(&dialog);
    } catch (const CVqException&) {
        return;
    }
    if (!chosen)
        return;
    std::vector<std::string> paths;
    // The result is a run of null-terminated paths ended by an empty one. They are copied out
    // before the buffer is freed.
    for (const char* p = chosen; *p; p += std::char_traits<char>::length(p) + 1)
        paths.emplace_back(p);
    VqASMemFree(chosen);
    for (const std::string& path : paths)
        AddFileRow(path);
}

void CreateDialogModel::OnRemove()
{
    const std::vector<int> selected = SelectedRows();
    if (selected.empty())
        return;
    // Erasing from the back keeps the remaining indexes valid. With rows 1 and 3 of five selected,
    // 3 goes first, then 1, and the former row 2 ends up selected at index 1.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        mRows.erase(mRows.begin() + *it);
    for (CreateFileRow& row : mRows)
        row.selected = false;
    const int first = selected.front();
    if (first < static_cast<int>(mRows.size()))
        mRows[static_cast<std::size_t>(first)].selected = true;
    else if (!mRows.empty())
        mRows.back().selected = true;
    UpdateControls();
}

void CreateDialogModel::SwapRows(int a, int b)
{
    std::swap(mRows[static_cast<std::size_t>(a)], mRows[static_cast<std::size_t>(b)]);
}

void CreateDialogModel::OnMoveUp()
{
    // SelectedRows is taken once, before any swap. Going upwards from the lowest index lets a
    // block keep its order, and the selection travels inside the rows.
    for (int index : SelectedRows())
        if (index > 0)
            SwapRows(index, index - 1);
    UpdateControls();
}

void CreateDialogModel::OnMoveDown()
{
    const std::vector<int> selected = SelectedRows();
    // Back to front, so that a block moves one step: in A B C D with B and C selected, C passes D,
    // then B does, giving A D B C. Front to back would carry B to the end.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        if (*it + 1 < static_cast<int>(mRows.size()))
            SwapRows(*it, *it + 1);
    UpdateControls();
}

void CreateDialogModel::OnBrowse()
{
    char* chosen = nullptr;
    try {
        chosen = VqAVAppChooseFolder("", mFolder.c_str());
    } catch (const CVqException&) {
        // A failed or cancelled dialog leaves the earlier folder in place.
        return;
    }
    if (!chosen)
        return;
    std::string folder = chosen;
    VqASMemFree(chosen);
    // Paths are joined with a separator: the folder keeps none of its own
    // but the root's.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return;
    mFolder = folder;
    mFolderChosen = true;
}

bool CreateDialogModel::OnCreate()
{
    if (!mFolderChosen && mPlace == 1) {
        AlertNote(CreatePDFText(kStrNoFolder));
        return false;
    }
    // Rebuilt on each call, so a repeated Create does not pile up paths.
    mFiles.clear();
    for (const CreateFileRow& row : mRows)
        mFiles.push_back(row.path);
    VqASCabPutBool(mSection, kOpenAfterKey, mOpenAfter ? 1 : 0);
    if (mPlace >= 0 && mPlace <= 2)
        VqASCabPutInt(mSection, kPlaceKey, mPlace);
    if (mPreset >= 0 && mPreset <= 2)
        VqASCabPutInt(mSection, kPresetKey, mPreset);
    return true;
}

}  // namespace v5createpdf
