#pragma once
// String tables of a module: a sorted constant array of {id, UTF-8 text},
// looked up without any window dependency. Each module registers its own
// table; the utility texts (18006 to 18058) are shared by every copy of the
// library and found when the module's table has no entry for an id.

#include <cstddef>

#include "core/hft/VqBaseTypes.h"

#ifndef ZURID_NS
#error "ZURID_NS must name the namespace of this copy of the utility library"
#endif

namespace ZURID_NS {

struct BPStringEntry {
    ASUns32 id;
    const char* text;
};

// Message ids stored by the library's operations.
enum BPMessageId : ASUns32 {
    kBPMsgUnitMillimetre = 18006,
    kBPMsgUnitCentimetre = 18007,
    kBPMsgUnitPoint = 18008,
    kBPMsgUnitInch = 18009,
    kBPMsgInvalidImage = 18010,
    kBPMsgInvalidImageType = 18011,
    kBPMsgCannotCreateImage = 18012,
    kBPMsgNoImageToSave = 18013,
    kBPMsgCannotSaveImage = 18014,
    kBPMsgCannotInsertImage = 18015,
    kBPMsgCannotCreateStream = 18017,
    kBPMsgBadJpegColorSpace = 18018,
    kBPMsgCannotWriteColorSpace = 18019,
    kBPMsgImageDataShort = 18020,
    kBPMsgPaletteNot8Bit = 18021,
    kBPMsgBadTiffColorSpace = 18022,
    kBPMsgNoColormap = 18023,
    kBPMsgJpegError = 18024,
    kBPMsgTiffError = 18025,
    kBPMsgUnsupportedColorSpace = 18026,
    kBPMsgNoMemory = 18027,
    kBPMsgPngError = 18028,
    kBPMsgFileSpecGeneral = 18030,
    kBPMsgCannotAssignPath = 18031,
    kBPMsgCannotConvertPath = 18032,
    kBPMsgCannotGetParent = 18033,
    kBPMsgCannotGetAbsolute = 18034,
    kBPMsgCannotGetUnique = 18035,
    kBPMsgCannotSetSpecial = 18036,
    kBPMsgCannotGetCreationTime = 18037,
    kBPMsgCannotGetLastWriteTime = 18038,
    kBPMsgCannotGetLastAccessTime = 18039,
    kBPMsgCannotGetSize = 18040,
    kBPMsgCannotCreate = 18041,
    kBPMsgCannotCopy = 18042,
    kBPMsgCopyContentProblem = 18043,
    kBPMsgCannotMove = 18044,
    kBPMsgCannotDelete = 18045,
    kBPMsgDeleteContentProblem = 18046,
    kBPMsgCannotGetName = 18047,
    kBPMsgCannotGetExtension = 18048,
    kBPMsgFileGeneral = 18049,
    kBPMsgCannotOpenFile = 18050,
    kBPMsgCannotCloseFile = 18051,
    kBPMsgCannotFlushFile = 18052,
    kBPMsgCannotGetPosition = 18053,
    kBPMsgCannotSetPosition = 18054,
    kBPMsgCannotReadFile = 18055,
    kBPMsgCannotWriteFile = 18056,
    kBPMsgCannotMergePath = 18057,
};

// Registers the module's own table, sorted by id, which must outlive every
// lookup; null or a count of 0 removes it.
void BPSetModuleStrings(const BPStringEntry* sorted, std::size_t count);

// The text of id from the module's table, else from the utility texts; null
// when neither holds it.
const char* BPLoadString(ASUns32 id);

}  // namespace ZURID_NS

using ZURID_NS::BPLoadString;
using ZURID_NS::BPSetModuleStrings;
using ZURID_NS::BPStringEntry;
