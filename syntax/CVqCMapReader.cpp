/*
 * Reads a CMap's mapping sections and hands the well-formed entries to a CMapHandler. The operand
 * reader delivers operands and operators one at a time; Run gathers operands until an entry of the
 * open section is complete, Entry checks them and calls the handler, and Range breaks a bfrange
 * into single codes. The handler's answers all pass through Counted, which holds the stop flag
 * shared by these loops.
 */
#include "syntax/CVqCMapReader.h"

#include <cmath>
#include <vector>

#include "syntax/CVqOperandReader.h"

namespace vq::syntax {

namespace {

constexpr int kMaxCodeBytes = 4;
constexpr double kMaxCid = 65535;

enum class Section { kNone, kCodeSpace, kBfChar, kBfRange, kCidChar, kCidRange };

// Operands of one entry of each section.
std::size_t Arity(Section section)
{
    switch (section) {
    case Section::kCodeSpace:
    case Section::kBfChar:
    case Section::kCidChar:
        return 2;
    case Section::kBfRange:
    case Section::kCidRange:
        return 3;
    default:
        return 0;
    }
}

Section SectionOf(const std::string& op)
{
    if (op == "begincodespacerange")
        return Section::kCodeSpace;
    if (op == "beginbfchar")
        return Section::kBfChar;
    if (op == "beginbfrange")
        return Section::kBfRange;
    if (op == "begincidchar")
        return Section::kCidChar;
    if (op == "begincidrange")
        return Section::kCidRange;
    return Section::kNone;
}

bool IsCode(const Operand& o) { return o.kind == Operand::String && !o.text.empty() && o.text.size() <= kMaxCodeBytes; }

std::uint32_t CodeOf(const std::string& bytes)
{
    // The first byte is the highest: <0102> gives 0x0102. Bytes past the fourth are left out,
    // which matters for a range's upper code, whose length IsCode does not check.
    std::uint32_t code = 0;
    for (unsigned char c : bytes.substr(0, kMaxCodeBytes))
        code = (code << 8) | c;
    return code;
}

// UTF-16BE bytes as units; an odd last byte is a unit of its own.
std::u16string UnitsOf(const std::string& bytes)
{
    std::u16string units;
    units.reserve((bytes.size() + 1) / 2);
    // <D835DC00> gives the two units D835 and DC00, so a surrogate pair stays a pair of units.
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto high = static_cast<unsigned char>(bytes[i]);
        units.push_back(i + 1 < bytes.size()
                            ? static_cast<char16_t>(high << 8 | static_cast<unsigned char>(bytes[i + 1]))
                            : static_cast<char16_t>(high));
    }
    return units;
}

// The comparison with floor turns fractions away, so the casts to an integer in Entry lose
// nothing.
bool IsCid(const Operand& o) { return o.IsNumber() && o.num >= 0 && o.num <= kMaxCid && std::floor(o.num) == o.num; }

class Reader {
public:
    Reader(CVqOperandReader& operands, CMapHandler& handler, const CMapOptions& options)
        : operands_(operands), handler_(handler), options_(options)
    {
    }

    std::size_t Run()
    {
        Section section = Section::kNone;
        std::vector<Operand> args;
        Operand operand;
        std::string op;
        while (going_ && operands_.Next(operand, op)) {
            if (op.empty()) {
                // Operands outside a section are dropped, such as the entry count written before
                // begin... operators.
                if (section == Section::kNone)
                    continue;
                args.push_back(std::move(operand));
                if (args.size() == Arity(section)) {
                    Entry(section, args);
                    args.clear();
                }
                continue;
            }
            // Any begin... opens its section, any end... closes the one open.
            if (op.compare(0, 3, "end") == 0)
                section = Section::kNone;
            else if (const Section opened = SectionOf(op); opened != Section::kNone)
                section = opened;
            // Any operator discards a half-gathered entry, so its operands cannot slip into the
            // next one. An operator that neither opens nor closes a section leaves the open one as
            // it is.
            args.clear();
        }
        return entries_;
    }

private:
    // Counts an entry handed over; false once the bound or the handler
    // stops the reading.
    bool Counted(bool handlerGoesOn)
    {
        // An entry the handler answers with false counts too, as it has been handed over by then.
        ++entries_;
        going_ = handlerGoesOn && entries_ < options_.maxEntries;
        return going_;
    }

    void Entry(Section section, const std::vector<Operand>& a)
    {
        // Run calls this with exactly Arity operands, so a[1] exists in each section and a[2] in
        // the range sections.
        if (!IsCode(a[0]))
            return;
        const int bytes = static_cast<int>(a[0].text.size());
        const std::uint32_t low = CodeOf(a[0].text);
        switch (section) {
        case Section::kCodeSpace:
            if (a[1].kind == Operand::String)
                Counted(handler_.CodeSpace(low, CodeOf(a[1].text), bytes));
            break;
        case Section::kCidChar:
            if (IsCid(a[1]))
                Counted(handler_.Cids(low, low, bytes, static_cast<std::uint32_t>(a[1].num)));
            break;
        case Section::kCidRange:
            if (a[1].kind == Operand::String && CodeOf(a[1].text) >= low && IsCid(a[2]))
                Counted(handler_.Cids(low, CodeOf(a[1].text), bytes, static_cast<std::uint32_t>(a[2].num)));
            break;
        case Section::kBfChar:
            if (a[1].kind == Operand::String)
                Counted(handler_.Text(low, bytes, UnitsOf(a[1].text)));
            break;
        case Section::kBfRange:
            if (a[1].kind == Operand::String)
                Range(low, CodeOf(a[1].text), bytes, a[2]);
            break;
        default:
            break;
        }
    }

    void Range(std::uint32_t low, std::uint32_t high, int bytes, const Operand& destination)
    {
        if (high < low)
            return;
        // Bounding the distance before adding 1 keeps the sum from wrapping to 0 for codes 0 to
        // 0xFFFFFFFF. For 0x10 to 0x12 the distance is 2 and count is 3.
        const std::uint32_t count = std::min<std::uint32_t>(high - low, options_.maxRangeCodes - 1) + 1;
        if (destination.kind == Operand::Array) {
            // One string per code, for as many codes as the array has.
            for (std::uint32_t i = 0; i < count && i < destination.items.size(); ++i) {
                // An item that is no string uses up its code without mapping it, so the items
                // after it keep their places.
                const Operand& item = destination.items[i];
                if (item.kind == Operand::String && !Counted(handler_.Text(low + i, bytes, UnitsOf(item.text))))
                    return;
            }
            return;
        }
        if (destination.kind != Operand::String)
            return;
        std::u16string text = UnitsOf(destination.text);
        if (text.empty())
            return;
        // Each code the text of the one before with its last unit counted up.
        const char16_t first = text.back();
        // If 0x20 maps to <0041>, then 0x22 maps to <0043>. Only the last unit moves, with no
        // carry into the unit before it.
        for (std::uint32_t i = 0; i < count; ++i) {
            text.back() = static_cast<char16_t>(first + i);
            if (!Counted(handler_.Text(low + i, bytes, text)))
                return;
        }
    }

    CVqOperandReader& operands_;
    CMapHandler& handler_;
    const CMapOptions& options_;
    std::size_t entries_ = 0;
    bool going_ = true;
};

}  // namespace

std::size_t ReadCMap(std::string_view bytes, CMapHandler& handler, const CMapOptions& options)
{
    // Reader holds only references, so the operand reader and the options have to live until Run
    // returns.
    CVqOperandReader operands(bytes);
    return Reader(operands, handler, options).Run();
}

std::size_t ReadCMap(ByteSource& source, CMapHandler& handler, const CMapOptions& options)
{
    CVqOperandReader operands(source);
    return Reader(operands, handler, options).Run();
}

}  // namespace vq::syntax
