#pragma once
// The decode parameters of a new image stream made from an image
// dictionary: what the core's encoders need besides the Filter. A
// CCITTFaxDecode filter, which the core cannot write, is replaced by
// LZWDecode in the dictionary itself.

#include "Libraries/ZURid/Utilities/pdf/CBPCosDict.h"

namespace ZURID_NS {

// For the dictionary's Filter (a name, or an array with one entry per
// filter); the null object when it has none or a piece cannot be read.
CosObj MakeDecodeParms(CBPCosDict& imageDict);
// DCTDecode: a direct dictionary {Columns Width, Rows Height, Colors n};
// any other filter: the null object.
CosObj MakeFilterDecodeParms(CBPCosDict& imageDict, ASAtom filter);

}  // namespace ZURID_NS

using ZURID_NS::MakeDecodeParms;
using ZURID_NS::MakeFilterDecodeParms;
