#pragma once
// The four built-in one-byte encodings (WinAnsiEncoding, MacRomanEncoding,
// PDFDocEncoding, StandardEncoding). Their tables exist from load to unload;
// start-up fills them once, and they keep their contents across a restart.
// WinAnsiEncoding is also the host encoding of text crossing the tables.

#include "core/as/CVqEncodingTable.h"
#include "core/hft/VqTypes.h"

class CVqBuiltinEncodingTables {
public:
    enum Which : int { kWinAnsi = 0, kMacRoman = 1, kPDFDoc = 2, kStandard = 3, kCount = 4 };

    // The source record of an encoding: its name and the unit of each code.
    static const VqEncodingRecord& Record(Which which);

    // Fills the four tables in the order above. The first failure stops the
    // sequence, is recorded, and gives false.
    static ASBool Load();

    static const CVqEncodingTable& Table(Which which);
    static const CVqEncodingTable& WinAnsi() { return Table(kWinAnsi); }
    static const CVqEncodingTable& MacRoman() { return Table(kMacRoman); }
    static const CVqEncodingTable& PDFDoc() { return Table(kPDFDoc); }
    static const CVqEncodingTable& Standard() { return Table(kStandard); }
};
