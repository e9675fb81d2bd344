#include "core/as/CVqErrorText.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "core/as/CVqLibError.h"
#include "core/as/CVqMessageTable.h"
#include "core/as/VqServiceGuard.h"
#include "core/hft/VqServices.h"

namespace {

constexpr ASUns32 kRegisteredSystem = 12;
constexpr ASUns32 kRegisteredCapacity = 256;

// Texts registered at run time; index 0 holds "No Error.", so the first
// registration gets index 1. Kept until the library is unloaded.
struct RegisteredTexts {
    std::unique_ptr<char[]> texts[kRegisteredCapacity];
    ASUns32 count = 0;

    RegisteredTexts()
    {
        texts[0] = Copy("No Error.");
        count = 1;
    }

    static std::unique_ptr<char[]> Copy(const char* text)
    {
        const std::size_t n = std::strlen(text) + 1;
        auto copy = std::make_unique<char[]>(n);
        std::memcpy(copy.get(), text, n);
        return copy;
    }
};

RegisteredTexts& Registered()
{
    static RegisteredTexts table;
    return table;
}

// The core's own messages only: the utility texts share the string store
// (BPLoadString) but are not messages of any error code.
const char* MessageTableText(ASUns32 id)
{
    std::size_t count = 0;
    const BPStringEntry* table = VqMessageTable(count);
    const BPStringEntry* end = table + count;
    const BPStringEntry* it =
        std::lower_bound(table, end, id, [](const BPStringEntry& e, ASUns32 key) { return e.id < key; });
    return it != end && it->id == id ? it->text : nullptr;
}

}  // namespace

const char* VqErrorText(ASErrorCode code)
{
    const ASUns32 system = (static_cast<ASUns32>(code) >> 16) & 0xFF;
    const ASUns32 index = static_cast<ASUns32>(code) & 0xFFFF;
    // Every message of the table has a code below 256; a larger code would
    // otherwise borrow the message of another system (id system * 256 + code).
    if (index >= kRegisteredCapacity)
        return nullptr;
    if (system == kRegisteredSystem)
        return Registered().texts[index].get();
    return MessageTableText(system * 256 + index);
}

// Table services.

char* VqASGetErrorString(ASErrorCode code, char* buffer, ASInt32 bufferSize)
{
    return VQ_SERVICE("VqASGetErrorString", [&]() -> char* {
        if (!buffer || bufferSize <= 0)
            VQ_BAD_PARAM("VqASGetErrorString");
        const char* text = VqErrorText(code);
        if (!text)
            return nullptr;
        // A text cut to the buffer is still terminated within it.
        const std::size_t n = std::min(std::strlen(text), static_cast<std::size_t>(bufferSize) - 1);
        std::memcpy(buffer, text, n);
        buffer[n] = '\0';
        return buffer;
    });
}

ASErrorCode VqASRegisterErrorString(ASInt32 severity, const char* text)
{
    return VQ_SERVICE("VqASRegisterErrorString", [&]() -> ASErrorCode {
        if (!text)
            VQ_BAD_PARAM("VqASRegisterErrorString");
        RegisteredTexts& table = Registered();
        if (table.count >= kRegisteredCapacity) {
            VQ_REPORT("Cannot registred more errors.", kVqErrInternalError, 0);
            VqRaise(kVqErrInternalError);
        }
        std::unique_ptr<char[]> copy;
        try {
            copy = RegisteredTexts::Copy(text);
        } catch (const std::bad_alloc&) {
            // Raised by value: without memory the report may not have been kept.
            VQ_REPORT("Cannot duplicate string for new registred error.", kVqErrOutOfMemory, 0);
            VqRaise(kVqErrOutOfMemory);
        }
        const ASUns32 index = table.count;
        table.texts[index] = std::move(copy);
        ++table.count;
        return static_cast<ASErrorCode>(((static_cast<ASUns32>(severity) & 0xF) << 28) |
                                        (kRegisteredSystem << 16) | index);
    });
}

ASErrorCode VqRegisteredErrorText(const std::string& text, const std::string& general)
{
    constexpr std::size_t kTextsKept = 32;
    static std::map<std::string, ASErrorCode> registered;
    const auto once = [](const std::string& t) -> ASErrorCode {
        if (const auto it = registered.find(t); it != registered.end())
            return it->second;
        try {
            const ASErrorCode code = VqASRegisterErrorString(4, t.c_str());
            registered.emplace(t, code);
            return code;
        } catch (const CVqException&) {
            return 0;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    };
    if (registered.size() < kTextsKept || registered.count(text))
        if (const ASErrorCode code = once(text))
            return code;
    return once(general);
}
