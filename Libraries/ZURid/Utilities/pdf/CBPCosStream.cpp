/*
 * Makes, opens, measures and copies Cos streams through the core's function tables. Create puts a
 * new stream object into the wrapper and has GetDict rebuild the dictionary wrapper, which is tied
 * to the object it was built from. Reading goes through Open, which hands the data stream to the
 * CBPASStream base, and the measuring and copying passes close it when done. CopyWith joins a
 * copied dictionary to the stored bytes by a Create on a second wrapper.
 */
#include "Libraries/ZURid/Utilities/pdf/CBPCosStream.h"

#include "Libraries/ZURid/Utilities/BPStrings.h"
#include "Libraries/ZURid/Utilities/CBPError.h"
#include "core/hft/VqHFTCall.h"

namespace ZURID_NS {

namespace hft = vq::hft;

namespace {

// Where a freshly opened stream stands: the data streams of the core and
// procedure streams cannot seek, so copies read them from where they stand.
constexpr ASInt32 kFromWhereItStands = -1;

// Both fields must match, so equal ids in two documents are two objects. Compared with a default
// CosObj this is the test for an empty wrapper.
bool SameObject(CosObj a, CosObj b)
{
    return a.id == b.id && a.doc == b.doc;
}

}  // namespace

ASAtom GetFilterNameAtom(ASInt32 code)
{
    switch (code) {
    case 1:
        return hft::VqASAtomFromString("FlateDecode");
    case 2:
        return hft::VqASAtomFromString("DCTDecode");
    case 3:
        return hft::VqASAtomFromString("LZWDecode");
    case 4:
        return hft::VqASAtomFromString("RunLengthDecode");
    default:
        return kBPNoFilter;
    }
}

CBPCosStream::CBPCosStream() = default;

CBPCosStream::CBPCosStream(CosDoc doc, CosObj stream) : CBPCosObj(doc, stream)
{
    GetDict();
}

CBPCosStream::CBPCosStream(CosDoc doc, VqASStm source, ASInt32 startPos, bool dataIsDecoded, CosObj attributes,
                           CosObj encodeParms, ASInt32 length)
    : CBPCosObj(doc)
{
    Create(source, startPos, dataIsDecoded, attributes, encodeParms, length);
}

CBPCosStream::~CBPCosStream() = default;

bool CBPCosStream::Create(VqASStm source, ASInt32 startPos, bool dataIsDecoded, CosObj attributes,
                          CosObj encodeParms, ASInt32 length)
{
    try {
        // Held in a local first: if the core raises here, mObj and mDict still describe the
        // previous stream.
        const CosObj made =
            hft::VqCosInitializeStream(mDoc, 1, source, startPos, dataIsDecoded, attributes, encodeParms, length);
        mObj = made;
        mDict.reset();
        GetDict();
        return true;
    } catch (const CVqException& e) {
        char text[512] = {};
        // These lookups call the core again and can raise too; the inner catch then leaves an
        // empty text, so the error is still stored.
        try {
            ASErrorCode code = hft::VqASGetLastErrorCode();
            if (code == 0)
                code = e.Code();
            if (!hft::VqASGetErrorString(code, text, static_cast<ASInt32>(sizeof text)))
                text[0] = 0;
        } catch (const CVqException&) {
            text[0] = 0;
        }
        text[sizeof text - 1] = 0;
        gBPErrors.StoreError(kBPMsgCannotCreateStream, text);
        return false;
    }
}

// The returned pointer goes stale once the wrapped stream changes and the dictionary wrapper is
// rebuilt, so fetch it again rather than keep it.
CBPCosDict* CBPCosStream::GetDict()
{
    if (SameObject(mObj, CosObj{})) {
        mDict.reset();
        return nullptr;
    }
    // Rebuilt when the wrapped stream changed since the wrapper was made.
    if (!mDict || !SameObject(mDictOwner, mObj)) {
        mDict = std::make_unique<CBPCosDict>(mDoc, hft::VqCosStreamDict(mObj));
        mDictOwner = mObj;
    }
    // The document may have been set anew while the stream stayed the same, so a kept wrapper is
    // brought up to date too.
    mDict->SetDoc(mDoc);
    return mDict.get();
}

VqASStm CBPCosStream::Open(ASInt32 mode)
{
    VqASStm opened = hft::VqCosStreamOpenStm(mObj, static_cast<ASUns16>(mode));
    if (!opened)
        BPThrow(kBPErrStreamOpen);
    CBPASStream::Attach(opened);
    return opened;
}

ASInt32 CBPCosStream::GetLength()
{
    return hft::VqCosStreamLength(mObj);
}

ASInt64 CBPCosStream::GetDecodedLength()
{
    Open(kBPStreamDecoded);
    char block[4096];
    // Summed in 64 bits because each read reports only its own block: blocks of 4096, 4096 and
    // 1808 bytes give 10000.
    ASInt64 total = 0;
    for (;;) {
        const ASInt32 got = Read(block, 1, static_cast<ASInt32>(sizeof block));
        if (got <= 0)
            break;
        total += got;
    }
    CBPASStream::Close();
    return total;
}

ASInt32 CBPCosStream::GetPos()
{
    return hft::VqCosStreamPos(mObj);
}

CosObj CBPCosStream::Copy(bool keepReferences)
{
    BPCosCopyState state;
    return CopyWith(keepReferences, state);
}

CosObj CBPCosStream::CopyWith(bool keepReferences, BPCosCopyState& state)
{
    CBPCosDict* dict = GetDict();
    if (!dict)
        return CosObj{};
    // A copy that starts here meets this stream again as a reference.
    if (IsIndirect())
        state.FirstVisit(mObj);
    // The same state goes down into the dictionary, so objects met there count as visited for the
    // whole copy.
    CBPCosDict attributes(mDoc, dict->CopyWith(false, keepReferences, state));
    attributes.Remove(hft::VqASAtomFromString("Length"), true);
    // The stored bytes are still encoded and the copied Filter entry still describes them, hence
    // stored mode here and dataIsDecoded false below.
    Open(kBPStreamStored);
    CBPCosStream copy;
    copy.SetDoc(mDoc);
    try {
        copy.Create(GetStm(), kFromWhereItStands, false, attributes.GetObj(), CosObj{}, -1);
    } catch (BPLibError) {
        // The copy stays empty.
    }
    CBPASStream::Close();
    return copy.GetObj();
}

}  // namespace ZURID_NS
