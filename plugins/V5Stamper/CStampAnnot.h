#pragma once
// The user's stamps: the repository "Stamps.pdf" (one stamp per page, its
// first annotation the stamp), held open with one StampData per page, the
// gallery and preview pictures beside it named after each stamp's NM, and
// the list of recently used stamps.

#include <string>
#include <vector>

#include <wx/image.h>

#include "Libraries/ZURid/Utilities/pdf/CBPImage.h"
#include "core/hft/VqTypes.h"

namespace stamper {

struct StampData {
    std::string name;       // Subj
    std::string nm;         // NM, the unique name the pictures carry
    double zoom = 0;        // VqZoom
    double opacity = 1.0;   // CA
    ASInt32 color = 0;      // C as 0x00BBGGRR
    double width = 0;       // of Rect, in points
    double height = 0;
    wxImage ribbonImage;
    std::string ribbonImagePath;
    std::string previewImagePath;
};

inline constexpr int kRibbonImageWidth = 80;
inline constexpr int kRibbonImageHeight = 34;
// The preview has a pixel a point, but no side longer than this: a stamp of
// a huge page is drawn scaled down rather than into a huge picture.
inline constexpr int kMaxPreviewSide = 2000;

struct PictureRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const PictureRect&) const = default;
};
// Where a stamp of that size is drawn in the gallery picture: fitted to
// 80 x 34 keeping its proportions, centred. False for a size that is not
// above 0 (nothing to fit).
bool RibbonImageRect(double width, double height, PictureRect* rect);
// The preview picture's size for a stamp of that size; 0 x 0 for one that
// is not above 0.
wxSize PreviewImageSize(double width, double height);
// The name (without extension) of a stamp's picture files in the Ribbon and
// Preview folders: its NM when that is a plain name (letters, digits, '-'
// and '_', at most 64), as the stamps made here are; any other NM (a path,
// "..", control bytes: the repository is a file from outside) by a name made
// from its digest, so no NM can place a picture elsewhere.
std::string StampPictureName(const std::string& nm);

// The recently used list (byte 0 newest, 0xFF empty) after a stamp was
// inserted before the first page (changed -1) or stamp changed deleted.
ASInt32 UpdatedRecentList(ASInt32 list, ASInt32 changed);

// What a new stamp is made of.
struct StampCreateParams {
    PDDoc target = nullptr;  // null: the repository, which is then saved and reloaded
    std::string sourcePath;  // a PDF file (UTF-8)
    PDPage stampPage = nullptr;  // an image stamp: the page of target it goes on
    CBPImage* image = nullptr;   // an image stamp: the picture, borrowed
    ASInt32 page = 0;        // of the source, from 0
    std::string name;        // Subj
    double opacity = 1.0;
    ASInt32 color = 0;       // 0x00BBGGRR
    double zoom = 1.0;
};

// What an edit changes of stamp index.
struct StampEditParams {
    ASInt32 index = -1;
    std::string name;
    double opacity = 1.0;
    ASInt32 color = 0;
    double zoom = 1.0;
};

// Where a stamp w0 x h0 (fixed) at size factor zoom goes when its top-left
// corner on screen is the click (x, y) and it is turned by rotation (0, 90,
// 180, 270): the rectangle, and for a turned stamp the Matrix its
// appearance gets (six fixed numbers).
struct StampPlacement {
    ASFixedRect rect{};
    bool turned = false;
    ASFixed matrix[6] = {};
};
StampPlacement PlaceStamp(ASFixed x, ASFixed y, ASFixed w0, ASFixed h0, double zoom, ASInt32 rotation);

// Rotation value that stands for "the page's own rotation".
inline constexpr ASInt32 kPageOwnRotation = 111;

// A form drawn into a white picture of size (the stamps' pictures and
// previews); an empty image when it cannot be made.
wxImage DrawFormPicture(CosObj form, wxSize size);

// The repository index of the stamp the stamp tool places; -1 none.
ASInt32& CurrentStampIndex();

class CStampAnnot {
public:
    static CStampAnnot& Instance();

    // Opens the repository and loads a record per page. A repository made
    // now (there was none) starts with the standard stamps.
    void InitializeMemoryRepository();
    // Appends the standard stamps to the open repository (not saved); false
    // when they could not all be made.
    bool AddStandardStamps();
    // Saves first when asked, forgets the records, closes the document.
    void UninitializeMemoryRepository(bool save);
    // An incremental save into its own file; false (after telling the user)
    // when it failed.
    bool SaveRepository();
    bool LoadStampData(StampData& record, ASInt32 index);
    void CreatePreviewImage(CosDoc cosDoc, const std::string& nm, ASInt32 index);
    void CreateRibbonImage(CosDoc cosDoc, const std::string& nm, ASInt32 index);
    // A stamp showing page params.page of a PDF file, as a new first page
    // of the target (the repository when none is given). False when the
    // source cannot be read or the stamp cannot be made.
    bool CreateAnnotFromPDF(const StampCreateParams& params);
    // A stamp showing params.image (one point a pixel) on params.stampPage
    // of the target (the repository's when none is given), with its pop-up.
    bool CreateAnnotFromImage(const StampCreateParams& params);
    // Copies the current stamp onto page with its top-left corner at the
    // page point (x, y), sized by its VqZoom when useSizeFactor, turned by
    // rotation (kPageOwnRotation: the page's); the rectangle it took goes to
    // rect. On a viewer document's page it is one undo group; a document
    // that may not get annotations is refused with a note. False when
    // nothing was placed.
    bool ApplyStamp(PDPage page, ASFixed x, ASFixed y, ASFixedRect* rect, bool useSizeFactor, ASInt32 rotation);
    // Stamp index's picture drawn into a white image of size; an empty
    // image without the stamp.
    wxImage StampPicture(ASInt32 index, wxSize size) const;
    // Stamp params.index with a new name, opacity, colour and size factor:
    // a copy of it becomes the first page (the old one is then at index + 1
    // for the caller to delete). False, with the repository as it was, when
    // the copy could not be made.
    bool UpdateStampProperties(const StampEditParams& params);
    // Null outside the records.
    const wxImage* GetRibbonImage(ASInt32 index) const;
    // Takes page index out of the repository and reloads; false when there
    // is no such page or deleting it failed.
    bool DeleteStamp(ASInt32 index);
    // Keeps "RecentlyUsedStamps" of "AnnotStamp" in step with a page move.
    static void UpdateRecentlyUsedStamps(ASInt32 changed);

    ASInt32 Count() const { return static_cast<ASInt32>(mRecords.size()); }
    const StampData* At(ASInt32 index) const
    {
        return index >= 0 && index < Count() ? &mRecords[index] : nullptr;
    }
    PDDoc Document() const { return mDoc; }

private:
    std::vector<StampData> mRecords;
    PDDoc mDoc = nullptr;
};

}  // namespace stamper
