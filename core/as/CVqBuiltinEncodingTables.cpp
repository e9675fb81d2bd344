/*
 * Fills four shared encoding tables and translates byte strings between PDFDocEncoding and
 * WinAnsiEncoding. A source becomes 16-bit units, through MarkedUnits if it opens with the bytes
 * FE FF and through TableUnits if not, and UnitsToTable writes them in the target encoding. Marked
 * text bound for PDFDocEncoding skips that last step and is copied out as raw bytes. Load has to
 * run before the services, which read the tables it fills. The two shorter services pass one
 * length to the Ex services as both source length and buffer size.
 */
#include "core/as/CVqBuiltinEncodingTables.h"

#include <new>
#include <vector>

#include "core/as/CVqLibError.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

namespace {

using namespace vq::syntax;

// The order must match Which, because Record, Load and Table index these arrays by its values.
const VqEncodingRecord* const kRecords[CVqBuiltinEncodingTables::kCount] = {
    &kWinAnsiEncoding, &kMacRomanEncoding, &kPDFDocEncoding, &kStandardEncoding};

CVqEncodingTable gTables[CVqBuiltinEncodingTables::kCount];

// Message i belongs to kRecords[i]; reorder the two together.
const char* const kLoadFailures[CVqBuiltinEncodingTables::kCount] = {
    "Cannot initialize WinAnsiEncoding, due the preview error.",
    "Cannot initialize MacRomanEncoding, due the preview error.",
    "Cannot initialize PDFDocEncoding, due the preview error.",
    "Cannot initialize StandardEncoding, due the preview error.",
};

}  // namespace

const VqEncodingRecord& CVqBuiltinEncodingTables::Record(Which which)
{
    return *kRecords[which];
}

ASBool CVqBuiltinEncodingTables::Load()
{
    for (int i = 0; i < kCount; ++i) {
        // Tables before the failing one stay filled and later ones are not attempted: a failure at
        // PDFDocEncoding leaves WinAnsiEncoding and MacRomanEncoding ready.
        if (!gTables[i].Init(kRecords[i])) {
            VQ_REPORT_PREVIOUS(kLoadFailures[i]);
            return false;
        }
    }
    return true;
}

const CVqEncodingTable& CVqBuiltinEncodingTables::Table(Which which)
{
    return gTables[which];
}

// Table services: text between PDFDocEncoding (or marked UTF-16) and the host
// encoding. Every translation goes through UTF-16.

namespace {

// The units of UTF-16BE after its byte-order mark, in the machine's order;
// a trailing odd byte is dropped.
std::vector<ASUns16> MarkedUnits(const char* source, ASInt32 length)
{
    // The caller must have found the mark, so length is at least 2; a length of 0 would turn -1
    // into a huge size. Seven bytes give (7 - 2) / 2 = 2 units.
    std::vector<ASUns16> units(static_cast<std::size_t>((length - 2) / 2));
    // Read as unsigned bytes so that values from 0x80 up are not sign-extended when combined: 20
    // AC becomes 0x20AC.
    const auto* bytes = reinterpret_cast<const ASUns8*>(source) + 2;
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<ASUns16>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return units;
}

bool IsMarkedUnicode(const char* source, ASInt32 length)
{
    // The length test comes first to keep the second byte in range. The casts matter where char is
    // signed, since 0xFE would read as -2 and never match. The opposite mark, FF FE, is not
    // recognized and such text goes through the one-byte table.
    return length > 1 && static_cast<ASUns8>(source[0]) == 0xFE && static_cast<ASUns8>(source[1]) == 0xFF;
}

// One unit per byte through `table`.
std::vector<ASUns16> TableUnits(const CVqEncodingTable& table, const char* source, ASInt32 length)
{
    std::vector<ASUns16> units(static_cast<std::size_t>(length));
    // An empty source skips the conversion and gives no units. A negative result means failure and
    // is raised here, so callers get complete units.
    if (length > 0 && table.ToUnicode(reinterpret_cast<const ASUns8*>(source), length, units.data(), length) < 0)
        CVqLibError::RaiseLast();
    return units;
}

// The units as bytes of `table` in `buffer` (nothing written for a size of 0
// or less); raises what the conversion recorded.
ASInt32 UnitsToTable(const CVqEncodingTable& table, const std::vector<ASUns16>& units, char* buffer,
                     ASInt32 size)
{
    // A source that is empty or holds nothing but the mark ends here with 0, leaving the buffer
    // untouched.
    if (units.empty())
        return 0;
    const ASInt32 count = table.FromUnicode(units.data(), static_cast<ASInt32>(units.size()),
                                            reinterpret_cast<ASUns8*>(buffer), size);
    if (count < 0)
        CVqLibError::RaiseLast();
    return count;
}

}  // namespace

ASInt32 VqPDXlateToHostEx(const char* source, ASInt32 sourceLength, char* buffer, ASInt32 bufferSize)
{
    return VQ_SERVICE("VqPDXlateToHostEx", [&]() -> ASInt32 {
        if (!source || sourceLength < 0) {
            VQ_REPORT("Bad param in function VqPDXlateToHostEx.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        std::vector<ASUns16> units;
        // The vectors report exhausted memory by throwing std::bad_alloc, which is turned into a
        // recorded library error here.
        try {
            // The mark takes precedence: PDFDocEncoding text that happens to begin with the
            // characters coded FE and FF is read as UTF-16.
            units = IsMarkedUnicode(source, sourceLength)
                        ? MarkedUnits(source, sourceLength)
                        : TableUnits(CVqBuiltinEncodingTables::PDFDoc(), source, sourceLength);
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Cannot allocate memory for unicode string to convert string from PDFDocEncoding",
                      kVqErrOutOfMemory, 0);
            CVqLibError::RaiseLast();
        }
        return UnitsToTable(CVqBuiltinEncodingTables::WinAnsi(), units, buffer, bufferSize);
    });
}

// The value of reserved has no effect on the result; VqPDXlateToPDFDocEnc passes 0.
ASInt32 VqPDXlateToPDFDocEncEx(ASInt32 reserved, const char* source, ASInt32 sourceLength, char* buffer,
                               ASInt32 bufferSize)
{
    return VQ_SERVICE("VqPDXlateToPDFDocEncEx", [&]() -> ASInt32 {
        if (!source || sourceLength < 0) {
            VQ_REPORT("Bad param in function VqPDXlateToPDFDocEncEx.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        try {
            if (IsMarkedUnicode(source, sourceLength)) {
                // The units as they lie in memory, little-endian, without the mark.
                const std::vector<ASUns16> units = MarkedUnits(source, sourceLength);
                ASInt32 copied = 0;
                // A bufferSize of 0 or less never enters the loop, so nothing is written and the
                // result is 0.
                for (std::size_t i = 0; i < units.size() && copied < bufferSize; ++i) {
                    buffer[copied++] = static_cast<char>(units[i] & 0xFF);
                    // Checked again because an odd bufferSize can end inside a unit: with two
                    // units and room for 3 bytes, the second unit keeps only its low byte.
                    if (copied < bufferSize)
                        buffer[copied++] = static_cast<char>(units[i] >> 8);
                }
                // Counts bytes, not units: FE FF 00 41 is written as 41 00 and gives 2.
                return copied;
            }
            // Without the mark the source is taken as host text, one WinAnsiEncoding code per
            // byte.
            const std::vector<ASUns16> units = TableUnits(CVqBuiltinEncodingTables::WinAnsi(), source, sourceLength);
            return UnitsToTable(CVqBuiltinEncodingTables::PDFDoc(), units, buffer, bufferSize);
        } catch (const std::bad_alloc&) {
            VQ_REPORT("Cannot allocate memory for unicode string to convert string to PDFDocEncoding", kVqErrOutOfMemory,
                      0);
            CVqLibError::RaiseLast();
        }
    });
}

ASInt32 VqPDXlateToHost(const char* source, char* buffer, ASInt32 length)
{
    return VQ_SERVICE("VqPDXlateToHost", [&]() -> ASInt32 {
        // Repeats the check of the Ex service so that the recorded message names the function the
        // caller used.
        if (!source || length < 0) {
            VQ_REPORT("Bad param in function VqPDXlateToHost.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        // The buffer must have room for length bytes, since the same number serves as its size.
        return VqPDXlateToHostEx(source, length, buffer, length);
    });
}

ASInt32 VqPDXlateToPDFDocEnc(const char* source, char* buffer, ASInt32 length)
{
    return VQ_SERVICE("VqPDXlateToPDFDocEnc", [&]() -> ASInt32 {
        if (!source || length < 0) {
            VQ_REPORT("Bad param in function VqPDXlateToPDFDocEnc.", kVqErrInternalError, 0);
            CVqLibError::RaiseLast();
        }
        // A marked source fits in a buffer of its own length, as the output is at least the two
        // mark bytes shorter.
        return VqPDXlateToPDFDocEncEx(0, source, length, buffer, length);
    });
}
