#include "host/app/VqAVSys.h"

#include <algorithm>

#include "core/hft/VqHFTCall.h"
#include "platform/sys/VqSysError.h"
#include "platform/sys/VqSysPath.h"

namespace {

using namespace vq::hft;

struct CursorRow {
    ASInt32 id;
    AVCursorSpec spec;
};

// System cursors, and the program's own cursors that it has icons for.
constexpr CursorRow kCursors[] = {
    {212, {AVCursorShape::Icon, "zoom-out", 12, 12}},
    {213, {AVCursorShape::Arrow}},
    {215, {AVCursorShape::Arrow}},
    {218, {AVCursorShape::Cross}},  // drawing a rectangle to keep
    {221, {AVCursorShape::Cross}},
    {225, {AVCursorShape::Icon, "hand-closed", 12, 12}},
    {226, {AVCursorShape::SizeAll}},
    {228, {AVCursorShape::SizeNESW}},
    {229, {AVCursorShape::SizeWE}},
    {230, {AVCursorShape::SizeNS}},
    {231, {AVCursorShape::SizeNWSE}},
    {232, {AVCursorShape::Icon, "hand", 16, 16}},
    {239, {AVCursorShape::IBeam}},
    {240, {AVCursorShape::Hand}},
    {244, {AVCursorShape::SizeAll}},
    {247, {AVCursorShape::No}},
    {250, {AVCursorShape::Arrow}},  // the program's plain pointer
    {258, {AVCursorShape::Wait}},
    {260, {AVCursorShape::Icon, "zoom-in", 12, 12}},
    {261, {AVCursorShape::Icon, "zoom-none", 12, 12}},
};

const char kUntitledFolderName[] = "VeltoPDF";

// The temporary documents this process made, in the order it made them.
std::vector<std::string>& MadeUntitled()
{
    static std::vector<std::string> made;
    return made;
}

// A 16.16 component times 255, cut to its low byte as the conversion to an
// integer would.
ASUns32 Channel(ASFixed component)
{
    const auto scaled = static_cast<ASInt64>(static_cast<double>(component) / 65536.0 * 255.0);
    return static_cast<ASUns32>(scaled) & 0xFF;
}

}  // namespace

AVCursorSpec StandardCursorSpec(ASInt32 cursorId)
{
    for (const CursorRow& row : kCursors)
        if (row.id == cursorId)
            return row.spec;
    return {};
}

ASUns16 ModifierMask(const AVModifierKeys& keys)
{
    ASUns16 mask = 0;
    if (keys.shift)
        mask |= kAVModShift;
    if (keys.control)
        mask |= kAVModControl;
    if (keys.space)
        mask |= kAVModSpace;
    return mask;
}

double FixedToDouble(const ASFixed* value) { return static_cast<double>(*value) / 65536.0; }

ASUns32 ColorValueToCOLORREF(const PDColorValue& color)
{
    switch (color.space) {
    case 0:
        return Channel(color.value[0]) * 0x010101u;
    case 1:
        return Channel(color.value[0]) | Channel(color.value[1]) << 8 | Channel(color.value[2]) << 16;
    default:
        return 0;
    }
}

ASUns8 GetFormBBoxAndMatrix(CosObj form, ASFixed bbox[4], ASFixed matrix[6])
{
    try {
        const CosObj box = VqCosDictGet(form, VqASAtomFromString("BBox"));
        ASFixed b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = VqCosFixedValue(VqCosArrayGet(box, i));
        std::copy(b, b + 4, bbox);
        const CosObj m = VqCosDictGet(form, VqASAtomFromString("Matrix"));
        ASFixed values[6];
        for (int i = 0; i < 6; ++i)
            values[i] = VqCosFixedValue(VqCosArrayGet(m, i));
        std::copy(values, values + 6, matrix);
        return 1;
    } catch (...) {
        return 0;
    }
}

std::string AVSysUntitledTempFolder()
{
    std::string folder;
    return vq::sys::PrivateTempFolder(kUntitledFolderName, folder) ? folder : std::string();
}

VqASPathName AVSysNewUntitledTempPath()
{
    const std::string folder = AVSysUntitledTempFolder();
    if (folder.empty())
        return nullptr;
    for (int n = 1; n > 0; ++n) {
        const std::string path = folder + "Untitled" + std::to_string(n) + ".pdf";
        if (path.size() > vq::sys::kMaxPathBytes)
            return nullptr;
        if (vq::sys::Exists(path))
            continue;
        VqASPathName name = VqASFileSysCreatePathName(nullptr, VqASAtomFromString("Cstring"), path.c_str(), nullptr);
        if (name)
            MadeUntitled().push_back(path);
        return name;
    }
    return nullptr;
}

void AVSysDeleteUntitledTempFiles()
{
    for (const std::string& path : MadeUntitled())
        if (vq::sys::Exists(path))
            vq::sys::DeleteFile(path);
    MadeUntitled().clear();
}
