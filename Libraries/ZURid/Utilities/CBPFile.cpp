/*
 * Opens, positions, reads and writes one operating-system file through the platform's File object,
 * the only state these classes keep. Each operation forwards to mFile; when that fails, it takes
 * the system's last error, appends it to gBPErrors under the operation's own message and answers
 * false. The destructor closes whatever is still open. Read and Write return the transferred bytes
 * in the same count that carried the request.
 */
#include "Libraries/ZURid/Utilities/CBPFile.h"

#include <string>

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "Libraries/ZURid/Utilities/CBPFileSpec.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysText.h"

namespace ZURID_NS {

CBPFile::CBPFile() = default;

CBPFile::~CBPFile()
{
    if (IsOpen())
        Close();
}

bool CBPFile::IsOpen() const
{
    return mFile.IsOpen();
}

bool CBPFile::Open(CBPFileSpec& spec, ASUns32 flags)
{
    unsigned sysFlags = 0;
    if (flags & kBPFileRead)
        sysFlags |= vq::sys::File::kRead;
    if (flags & kBPFileWrite)
        sysFlags |= vq::sys::File::kWrite;
    if (flags & kBPFileCreateNew)
        sysFlags |= vq::sys::File::kCreateNew;
    else if (flags & kBPFileCreateAlways)
        sysFlags |= vq::sys::File::kCreateAlways;
    if (flags & kBPFileTemporary)
        sysFlags |= vq::sys::File::kDeleteOnClose;

    const std::u16string wide = spec.GetWideCopy();
    std::string path;
    if (IsOpen())
        Close();
    if (!vq::sys::Utf16ToUtf8(wide, path) || !mFile.Open(path, sysFlags)) {
        // The code is read before GetNarrow runs: that call converts the path again and may store
        // an entry of its own.
        const ASUns32 code = vq::sys::GetLastError();
        gBPErrors.StoreErrorCode(code, kBPMsgCannotOpenFile, spec.GetNarrow());
        return false;
    }
    return true;
}

bool CBPFile::Close()
{
    if (!mFile.Close()) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotCloseFile);
        return false;
    }
    return true;
}

bool CBPFile::Flush()
{
    if (!mFile.Flush()) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotFlushFile);
        return false;
    }
    return true;
}

bool CBPFile::GetPosition(ASUns32& low, ASUns32& high)
{
    // high is cleared even when Tell fails, while low then keeps the caller's value.
    high = 0;
    std::int64_t position = 0;
    if (!mFile.Tell(position)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotGetPosition);
        return false;
    }
    const auto u = static_cast<std::uint64_t>(position);
    low = static_cast<ASUns32>(u & 0xFFFFFFFFu);
    high = static_cast<ASUns32>(u >> 32);
    return true;
}

bool CBPFile::SetPosition(ASInt32 low, ASInt32 high, ASInt32 origin)
{
    // With high 0, low keeps its sign, so low -10 moves ten bytes back. Otherwise the halves are
    // joined as bits, through unsigned types so that a negative low does not spread its sign into
    // the upper half: high -1 and low -10 give 0xFFFFFFFFFFFFFFF6, which is -10 again.
    const std::int64_t distance =
        high == 0 ? static_cast<std::int64_t>(low)
                  : static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<ASUns32>(high)) << 32) |
                                              static_cast<ASUns32>(low));
    const int sysOrigin = origin == kBPFileFromBegin ? 0 : origin == kBPFileFromEnd ? 2 : 1;
    if (!mFile.Seek(distance, sysOrigin)) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotSetPosition);
        return false;
    }
    return true;
}

CBPBinaryFile::CBPBinaryFile() = default;

CBPBinaryFile::~CBPBinaryFile() = default;

bool CBPBinaryFile::Read(void* buffer, ASUns32& count)
{
    std::size_t got = 0;
    const bool ok = mFile.Read(buffer, count, got);
    // count is written before the result is tested, so the caller learns how many bytes arrived
    // even on failure.
    count = static_cast<ASUns32>(got);
    if (!ok) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotReadFile);
        return false;
    }
    return true;
}

bool CBPBinaryFile::Write(const void* buffer, ASUns32& count)
{
    std::size_t written = 0;
    const bool ok = mFile.Write(buffer, count, written);
    // As in Read, the count is reported on failure too.
    count = static_cast<ASUns32>(written);
    if (!ok) {
        gBPErrors.StoreErrorCode(vq::sys::GetLastError(), kBPMsgCannotWriteFile);
        return false;
    }
    return true;
}

}  // namespace ZURID_NS
