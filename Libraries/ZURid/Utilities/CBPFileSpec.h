#pragma once
// A path value: a UTF-16 path with its UTF-8 and scratch forms, and the file,
// folder and temporary-name operations that work on it. Paths are stored as
// they were set; '/' and '\\' both count as separators on input, and '/' is
// written. A path longer than the platform's limit (vq::sys::kMaxPathBytes of
// UTF-8) is refused, never cut. Every failure stores an entry in gBPErrors
// and answers false, an empty value or null; nothing throws. Flags count as
// set only when equal to 1.

#include <string>

#include "core/hft/VqBaseTypes.h"
#if !VQ_ZURID_CORE
#include "core/hft/VqFileTypes.h"
#endif

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

enum BPDateTimeStatus : ASInt32 {
    kBPDateTimeValid = 0,
    kBPDateTimeInvalid = 1,
};

// A date-time in the OLE automation form: days since 30 December 1899 in
// local time, the fraction being the time of day.
struct BPDateTime {
    double date = 0;
    ASInt32 status = kBPDateTimeInvalid;
};

// File-type codes of GetFileType and SetFileType.
enum BPFileType : ASInt32 {
    kBPFileTypeOther = 0,
    kBPFileTypeFolder = 1,
    kBPFileTypePDF = 2,
    kBPFileTypeTIFF = 3,
    kBPFileTypeBMP = 4,
    kBPFileTypeJPEG = 5,
    kBPFileTypeTrueType = 6,  // recognised, never written
    kBPFileTypeGIF = 7,
    kBPFileTypePNG = 8,
    kBPFileTypeProfile = 9,
};

// Kinds of SetSpecial.
enum BPSpecialPath : ASInt32 {
    kBPSpecialTempFolder = 0,
    kBPSpecialTempFile = 1,  // a new empty file "Vlt..." in the temporary folder
};

class CBPFileSpec {
public:
    CBPFileSpec();
    // Copies only the path.
    CBPFileSpec(const CBPFileSpec& other);
    explicit CBPFileSpec(const char* path);
    explicit CBPFileSpec(const char16_t* path);
#if !VQ_ZURID_CORE
    explicit CBPFileSpec(VqASPathName path);
#endif
    CBPFileSpec& operator=(const CBPFileSpec&) = delete;
    ~CBPFileSpec();

    // Setting the path. A path over the limit (or that does not convert)
    // leaves the path empty and stores 18031.
    CBPFileSpec& Set(const char16_t* path);
    CBPFileSpec& Set(const char* path);
    // Copies another path; the source may be this specifier.
    CBPFileSpec& Assign(const CBPFileSpec& other);
    CBPFileSpec& Assign(const char16_t* path);
    // Adds a separator unless the path already ends with one, then the
    // component. A result over the limit, or a component that does not
    // convert, stores 18057 and leaves the path unchanged.
    CBPFileSpec& Append(const char16_t* component);
    CBPFileSpec& Append(const CBPFileSpec& other);
    CBPFileSpec& Append(const char* component);
#if !VQ_ZURID_CORE
    // Through the core's default file system; the core's failures are caught
    // and stored (18031, 18057, 18032).
    CBPFileSpec& Set(VqASPathName path);
    CBPFileSpec& Append(VqASPathName component);
    // A path name of the default file system made from the path. The
    // specifier owns it: it is released by the next call and by the destructor.
    VqASPathName GetASPathName();
#endif

    // The stored path.
    const std::u16string& Path() const { return mPath; }
    // The path in UTF-8, valid until the next call on this specifier; "" and
    // 18032 when the path does not convert.
    const char* GetNarrow();
    // A copy of the path, valid until the next call on this specifier.
    const char16_t* GetWideCopy();

    // Path arithmetic. "into" may be this specifier.
    // The parent folder, ending with a separator; 18033 when there is none.
    bool GetParent(CBPFileSpec& into) const;
    bool MakeParent();
    // A path starting with '/' is copied unchanged; any other is made absolute
    // against the current folder. 18034 on failure.
    bool GetAbsolute(CBPFileSpec& into) const;
    bool MakeAbsolute();
    // The first free path with "_1", "_2", ... added to the name; 18035.
    bool GetUnique(CBPFileSpec& into) const;
    bool MakeUnique();
    // kBPSpecialTempFolder or kBPSpecialTempFile; 18036, path unchanged, on failure.
    bool SetSpecial(ASInt32 kind);
    // The last component of the absolute path; 18047.
    bool GetName(std::u16string& out) const;
    bool GetName(std::string& out) const;
    // The extension with its dot ("" when none); 18048 for a folder.
    bool GetExtension(std::u16string& out) const;
    bool GetExtension(std::string& out) const;
    bool GetFileType(ASInt32& code) const;
    // 1 makes the path a folder path; 2 to 9 (not 6) replace the extension.
    bool SetFileType(ASInt32 code);

    // Tests; none of them stores an error. A missing path counts as a file
    // when its last component has a name or an extension, and as a folder
    // unless it has both.
    bool Exists() const;
    bool IsFile() const;
    bool IsFolder() const;
    bool IsAbsolute() const;
    bool IsRelative() const;
    bool IsSamePath(const char16_t* other) const;
    bool IsOtherPath(const char16_t* other) const;
    bool IsHidden() const;
    bool IsReadOnly() const;

    bool GetCreationTime(BPDateTime& out) const;
    bool GetLastWriteTime(BPDateTime& out) const;
    bool GetLastAccessTime(BPDateTime& out) const;
    bool GetSize(ASUns32& low, ASUns32& high) const;

    // True at once when the path exists. Otherwise creates an empty file
    // when IsFile holds, else a folder; so a folder meant here ends its path
    // with a separator. withParents creates the missing folders above first.
    bool Create(ASUns8 withParents) const;
    // A file is copied into destination (under its own name when destination
    // is a folder); a folder is copied as a new folder inside destination,
    // with its contents when recursive is set.
    bool Copy(const CBPFileSpec& destination, ASUns8 overwrite, ASUns8 recursive, ASUns8 continueOnError) const;
    bool Move(const CBPFileSpec& destination, ASUns8 replace) const;
    // Symbolic links are deleted, never followed.
    bool Delete(ASUns8 recursive, ASUns8 continueOnError) const;

private:
    bool GetTime(int which, BPDateTime& out, ASUns32 messageId) const;
    bool CopyFolderContents(const std::string& source, const CBPFileSpec& target, ASUns8 overwrite,
                            ASUns8 continueOnError) const;

    std::u16string mPath;
    std::string mNarrow;     // last GetNarrow
    std::u16string mScratch; // last GetWideCopy
#if !VQ_ZURID_CORE
    VqASPathName mCorePath = nullptr;  // owned; last GetASPathName
#endif
};

}  // namespace ZURID_NS

using ZURID_NS::BPDateTime;
using ZURID_NS::CBPFileSpec;
