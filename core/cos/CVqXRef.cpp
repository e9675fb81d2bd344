#include "core/cos/CVqXRef.h"

#include <cstring>
#include <limits>
#include <string>
#include <new>
#include <unordered_set>

#include "core/as/CVqAtomManagement.h"
#include "core/as/CVqErrorText.h"
#include "core/as/CVqLibError.h"
#include "core/as/CVqPDFStream.h"
#include "core/as/VqPDFLexChars.h"
#include "core/cos/CVqCosDoc.h"
#include "core/cos/CVqCosManagement.h"
#include "core/cos/CVqCosObj.h"
#include "core/cos/CVqCosObjReference.h"
#include "core/cos/CVqCosParser.h"
#include "core/hft/VqServices.h"
#include "core/as/VqCoreHelpers.h"

namespace {

using vq::core::ReadKeepingCut;

// The fewest bytes a classic entry takes ("0 0n"), which bounds the count
// a subsection header may claim.
constexpr ASInt64 kShortestEntry = 4;

bool IsXRefSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// An integer as "%ld" reads one: white space, a sign, digits (at least one).
// Values beyond 64 bits saturate.
bool ScanLong(const char*& p, const char* end, ASInt64* value)
{
    while (p < end && IsXRefSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    if (p >= end || *p < '0' || *p > '9')
        return false;
    ASInt64 v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        v = v > (std::numeric_limits<ASInt64>::max() - 9) / 10 ? std::numeric_limits<ASInt64>::max() : v * 10 + (*p - '0');
    *value = negative ? -v : v;
    return true;
}

bool ScanLong(const char* text, ASInt64* value)
{
    const char* p = text;
    return ScanLong(p, text + std::strlen(text), value);
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The tokens of a classic section: numbers, the entries' type letters and
// the trailer keyword, apart by any white space and comments, on lines as
// their writers lay them (a header on the keyword's line or split over two,
// entries ended by one, two or three bytes, or by none before the next).
class XRefTokens {
public:
    explicit XRefTokens(CVqPDFStream& s) : s_(s) {}

    // The next character after white space and comments, left to be read;
    // -1 at the end of the file.
    int Next()
    {
        char c = 0;
        if (!s_.SkipSpaceAndComments(c) || s_.Seek(-1, 0) == -1)
            return -1;
        return static_cast<unsigned char>(c);
    }

    // An integer as "%ld" reads one: a sign and digits; values beyond 64
    // bits saturate. False, nothing taken, when none stands next.
    bool Integer(ASInt64* value)
    {
        if (Next() < 0)
            return false;
        const ASInt64 start = s_.Tell();
        char c = 0;
        s_.GetChar(c);
        const bool negative = c == '-';
        if ((c == '-' || c == '+') && s_.GetChar(c) == -1)
            return Back(start);
        if (c < '0' || c > '9')
            return Back(start);
        ASInt64 v = 0;
        for (;;) {
            v = v > (std::numeric_limits<ASInt64>::max() - 9) / 10 ? std::numeric_limits<ASInt64>::max()
                                                                  : v * 10 + (c - '0');
            if (s_.GetChar(c) == -1)
                break;
            if (c < '0' || c > '9') {
                s_.Seek(-1, 0);
                break;
            }
        }
        *value = negative ? -v : v;
        return true;
    }

    // A field of an entry passed over: a number, or any run of bytes up to
    // white space or a comment.
    bool Field()
    {
        const int c = Next();
        if (c < 0)
            return false;
        ASInt64 ignored = 0;
        if (((c >= '0' && c <= '9') || c == '-' || c == '+') && Integer(&ignored))
            return true;
        char b = 0;
        while (s_.GetChar(b) != -1) {
            if (IsSpaceBetweenTokens(static_cast<unsigned char>(b)) || b == '%') {
                s_.Seek(-1, 0);
                break;
            }
        }
        return true;
    }

    // One character, the entry's type; -1 at the end.
    int Letter()
    {
        char c = 0;
        if (Next() < 0 || s_.GetChar(c) == -1)
            return -1;
        return static_cast<unsigned char>(c);
    }

    // Takes word when it stands next.
    bool Word(const char* word)
    {
        const ASInt64 start = s_.Tell();
        return s_.MatchString(word) != -1 || Back(start);
    }

    // What follows an entry's type on its line: blanks, then the line's end,
    // a comment, the next entry or header, or the trailer. Anything else
    // ("n obj") is passed over to the end of the line, as readers do.
    void EndOfEntry()
    {
        char c = 0;
        while (s_.GetChar(c) != -1) {
            const auto u = static_cast<unsigned char>(c);
            if (u == ' ' || u == '\t' || u == 0 || u == '\f')
                continue;
            if (IsEOLChar(u) || (u >= '0' && u <= '9') || c == '%' || c == 't' || c == '-' || c == '+') {
                s_.Seek(-1, 0);
                return;
            }
            while (s_.GetChar(c) != -1 && !IsEOLChar(static_cast<unsigned char>(c))) {
            }
            return;
        }
    }

private:
    bool Back(ASInt64 start)
    {
        s_.Seek(start, 1);
        return false;
    }

    CVqPDFStream& s_;
};

// base + offset when the offset is not negative and the sum stays within
// limit; offsets read from a file may be anything up to 64 bits.
bool Within(ASInt64 base, ASInt64 offset, ASInt64 limit, ASInt64* sum)
{
    if (offset < 0 || base < 0 || offset > limit - base)
        return false;
    *sum = base + offset;
    return true;
}

ASUns32 BigEndian(const unsigned char* p, int width)
{
    ASUns32 v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | p[i];
    return v;
}

using vq::core::Atom;

// Closes a stream when it goes out of scope.
struct StmCloser {
    VqASStm stm = nullptr;
    ~StmCloser() { VqASStmClose(stm); }
};

}  // namespace

CVqXRef::CVqXRef(CosDoc doc) : doc_(doc) {}

CVqXRef::~CVqXRef() = default;

XRefEntry CVqXRef::FreshEntry()
{
    return XRefEntry{-1, kNoObject, kNoObject, 0, 0, 0, 0, 0};
}

CVqPDFStream* CVqXRef::Stream() const
{
    return doc_ ? doc_->GetStream() : nullptr;
}

XRefEntry* CVqXRef::EntryFor(ASUns32 number)
{
    if (number >= entries_.size()) {
        VQ_REPORT("XRef: incorrect ID.", kVqErrBadParameter, 0);
        return nullptr;
    }
    return &entries_[number];
}

ASBool CVqXRef::Reset(ASUns32 count)
{
    entries_.clear();
    objectStreams_.clear();
    unreadable_.clear();
    cachedBytes_ = 0;
    if (count > kMaxObjectCount) {
        VQ_REPORT("XRef: too many objects.", kVqErrBadParameter, 0);
        return false;
    }
    try {
        entries_.assign(count, FreshEntry());
    } catch (const std::bad_alloc&) {
        VQ_REPORT("XRef: cannot allocate the table of objects.", kVqErrOutOfMemory, 0);
        return false;
    }
    return true;
}

ASUns32 CVqXRef::NewObjectNumber()
{
    const auto number = static_cast<ASUns32>(entries_.size());
    if (number >= kMaxObjectCount) {
        VQ_REPORT("XRef: no more object numbers.", kVqErrTooComplex, 0);
        return 0;
    }
    try {
        entries_.push_back(XRefEntry{0, kNoObject, kNoObject, 1, 0, 0, 0, 0});
    } catch (const std::bad_alloc&) {
        VQ_REPORT("XRef: cannot allocate the table of objects.", kVqErrOutOfMemory, 0);
        return 0;
    }
    return number;
}

bool CVqXRef::Cover(ASUns32 number)
{
    if (number >= maxCount_)
        return false;
    if (number < entries_.size())
        return true;
    try {
        entries_.resize(static_cast<std::size_t>(number) + 1, FreshEntry());
    } catch (const std::bad_alloc&) {
        VQ_REPORT("XRef: cannot allocate the table of objects.", kVqErrOutOfMemory, 0);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Objects

ASBool CVqXRef::LoadObject(ASUns32 number, ASUns16 /*generation*/, CosObj* out)
{
    // The format reads a reference to an object that no section mentions as
    // the null object, beyond the table as below its count.
    if (number >= entries_.size()) {
        *out = CosObj{};
        return true;
    }
    XRefEntry& entry = entries_[number];
    if (!entry.used) {
        *out = CosObj{};
        return true;
    }
    if (entry.objectIndex != kNoObject) {
        *out = entry.objectIndex == 0 ? CosObj{} : CosObj{entry.objectIndex, doc_};
        return true;
    }
    return LoadFromFile(number, entry, out);
}

ASBool CVqXRef::LoadFromFile(ASUns32 number, XRefEntry& found, CosObj* out)
{
    // A number in use that is bound to nothing can only come from the file.
    CVqPDFStream* file = Stream();
    CVqCosManagement* store = doc_ ? doc_->GetStore() : nullptr;
    if (!file || !store) {
        VQ_REPORT("XRef: No stream", kVqErrInternalError, 0);
        return false;
    }
    if (const auto known = unreadable_.find(number); known != unreadable_.end()) {
        VQ_REPORT("XRef: the object did not read before.", known->second, 0);
        return false;
    }
    if (found.loading) {
        ++refusals_;
        VQ_REPORT("XRef: the object is needed while it is being read.", kVqErrSyntaxBadReference, 0);
        return false;
    }
    if (loadDepth_ >= kMaxLoadDepth) {
        ++refusals_;
        VQ_REPORT("XRef: objects need one another too deeply while they are read.", kVqErrCosTooComplex, 0);
        return false;
    }
    // Nested loads may add object streams but never entries: the entry is
    // still found again by number, not through the reference.
    struct Loading {
        CVqXRef& xref;
        ASUns32 number;
        Loading(CVqXRef& x, ASUns32 n) : xref(x), number(n)
        {
            xref.entries_[number].loading = 1;
            ++xref.loadDepth_;
        }
        ~Loading()
        {
            --xref.loadDepth_;
            if (number < xref.entries_.size())
                xref.entries_[number].loading = 0;
        }
    } loading(*this, number);
    // Reading an object from the file changes nothing a reader could see:
    // indexes kept of the store stay valid.
    struct SameEditCount {
        CVqCosManagement* store;
        ASUns64 count;
        ~SameEditCount() { store->RestoreEditCount(count); }
    } sameEditCount{store, store->GetEditCount()};

    const bool inObjStm = found.inObjStm != 0;
    const ASUns16 generation = found.generation;
    CVqPDFStream* source = file;
    ASInt64 position = 0;
    if (inObjStm) {
        ObjectStream* os = OpenObjectStream(entries_[number].objStmNumber);
        if (!os)
            return false;
        const auto at = os->offsets.find(number);
        if (at == os->offsets.end()) {
            VQ_REPORT("XRef: the object stream does not hold the object.", kVqErrSyntaxBadObjectStream, 0);
            return false;
        }
        // The pair list, not the index the entry holds, places the object.
        if (!Within(os->first, at->second, static_cast<ASInt64>(os->bytes), &position)) {
            VQ_REPORT("XRef: SetPosition according the XRef error", kVqErrSyntaxBadObjectStream, 0);
            return false;
        }
        source = os->data.get();
        os->lastUse = ++useClock_;
    } else if (!Within(headerOffset_, found.offset, fileLength_, &position)) {
        VQ_REPORT("XRef: SetPosition according the XRef error", kVqErrCosReadError, 0);
        return false;
    }
    if (source->Seek(position, 1) != position) {
        VQ_REPORT("XRef: SetPosition according the XRef error", kVqErrCosReadError, 0);
        return false;
    }
    if (!inObjStm) {
        // The numbers of the header are not compared with the entry's.
        ASInt64 n = 0;
        ASInt64 g = 0;
        if (!file->ReadObjHeader(n, g)) {
            VQ_REPORT("XRef: SkipObjectIdentifier error", kVqErrSyntaxBadObjectLabel, 0);
            return false;
        }
    }
    CosObj obj;
    const unsigned long long refusalsBefore = refusals_;
    if (!store->ParseObject(&obj, inObjStm ? source : nullptr, nullptr)) {
        VQ_REPORT_PREVIOUS("XRef: Load on demand cos object error");
        const CVqLibErrorData* last = CVqLibError::GetLastErrorData();
        if (last && refusals_ == refusalsBefore) {
            try {
                unreadable_.emplace(number, last->Code());
            } catch (const std::bad_alloc&) {
            }
        }
        return false;
    }
    if (obj.id != 0) {
        // The anchor of the indirect object: a reference to it owned by no
        // container, which the direct object names as its owner.
        CosObj anchor;
        try {
            anchor = VqCosNewReference(doc_, number, generation);
            CosObjSetChanged(anchor, 0);
        } catch (const CVqException&) {
            VQ_REPORT("Cannot set owner of cos object as no ownerable.", VqASGetLastErrorCode(), 0);
            return false;
        }
        if (!CosObjSetOwner(anchor, CosObj{kCosAnchorOwner, doc_})) {
            VQ_REPORT_PREVIOUS("Cannot set owner of cos object as no ownerable.");
            return false;
        }
        if (!CosObjSetOwner(obj, anchor)) {
            VQ_REPORT_PREVIOUS("Cannot set owner of cos object as reference to it.");
            return false;
        }
    }
    entries_[number].objectIndex = obj.id;
    *out = obj;
    return true;
}

CVqXRef::ObjectStream* CVqXRef::OpenObjectStream(ASUns32 number)
{
    if (auto it = objectStreams_.find(number); it != objectStreams_.end() && it->second.data)
        return &it->second;
    CosObj stm;
    if (!LoadObject(number, 0, &stm)) {
        VQ_REPORT_PREVIOUS("XRef: cannot load the object stream, due the preview error.");
        return nullptr;
    }
    CosType type = CosNull;
    if (CosObjIsNull(stm) || !CosObjGetOwnType(stm, &type) || type != CosStream) {
        VQ_REPORT("XRef: the object stream is not a stream.", kVqErrCosExpectedObjectStream, 0);
        return nullptr;
    }
    std::vector<char> bytes;
    ASInt64 first = 0;
    try {
        const CosObj dict = VqCosStreamDict(stm);
        first = VqCosIntegerValue(VqCosDictGet(dict, Atom(VqPredefinedAtom::First)));
        StmCloser decoded;
        decoded.stm = VqCosStreamOpenStm(stm, 2);
        constexpr std::size_t kPiece = 64 * 1024;
        for (;;) {
            const std::size_t have = bytes.size();
            if (have >= kMaxObjectStreamBytes) {
                VQ_REPORT("XRef: the object stream is too large.", kVqErrCosTooComplex, 0);
                return nullptr;
            }
            bytes.resize(have + kPiece);
            // The objects up to a cut in the data are read as they stand.
            const ASUns32 got = ReadKeepingCut(bytes.data() + have, static_cast<ASUns32>(kPiece), decoded.stm);
            bytes.resize(have + got);
            if (got == 0)
                break;
        }
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("XRef: cannot read the object stream, due the preview error.");
        return nullptr;
    } catch (const std::bad_alloc&) {
        VQ_REPORT("XRef: cannot read the object stream, due cannot allocate memory.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    if (first < 0 || first > static_cast<ASInt64>(bytes.size())) {
        VQ_REPORT("XRef: First of the object stream lies outside its data.", kVqErrSyntaxBadObjectStream, 0);
        return nullptr;
    }
    // A line end after the data ends a number that ends the last object, as
    // "endobj" does in a file.
    const std::size_t size = bytes.size();
    try {
        bytes.push_back('\n');
    } catch (const std::bad_alloc&) {
        VQ_REPORT("XRef: cannot read the object stream, due cannot allocate memory.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    std::unique_ptr<CVqPDFStream> data(new (std::nothrow)
                                           CVqPDFStream(bytes.data(), static_cast<ASInt64>(bytes.size())));
    if (!data) {
        VQ_REPORT("XRef: cannot read the object stream, due cannot allocate memory.", kVqErrOutOfMemory, 0);
        return nullptr;
    }
    ObjectStream& os = objectStreams_[number];
    const bool indexed = !os.offsets.empty();
    os.data = std::move(data);
    os.bytes = size;
    os.first = first;
    os.lastUse = ++useClock_;
    cachedBytes_ += os.bytes;
    if (!indexed) {
        // The pairs (object number, offset) before First. Each pair takes at
        // least four bytes, so the list is bounded by the data.
        CVqPDFStream& s = *os.data;
        s.Seek(0, 1);
        while (s.Tell() < first) {
            char c = 0;
            ASInt64 objNumber = 0;
            ASInt64 offset = 0;
            ASInt64 unused = 0;
            ASUns16 kind = 0;
            if (!s.SkipWhite(c) || s.ReadNumber(c, objNumber, unused, kind) == -1 ||
                kind != CVqPDFStream::kNumberInteger)
                break;
            if (!s.SkipWhite(c) || s.ReadNumber(c, offset, unused, kind) == -1 || kind != CVqPDFStream::kNumberInteger)
                break;
            if (objNumber < 0 || objNumber >= kMaxObjectCount || offset < 0)
                continue;
            os.offsets.emplace(static_cast<ASUns32>(objNumber), offset);
        }
    }
    TrimObjectStreamCache();
    return &os;
}

void CVqXRef::TrimObjectStreamCache()
{
    // The stream just used stays; older ones go until the budget holds.
    while (cachedBytes_ > kObjectStreamCacheBytes) {
        ObjectStream* oldest = nullptr;
        for (auto& [n, os] : objectStreams_)
            if (os.data && os.lastUse != useClock_ && (!oldest || os.lastUse < oldest->lastUse))
                oldest = &os;
        if (!oldest)
            return;
        cachedBytes_ -= oldest->bytes;
        oldest->data.reset();
        oldest->bytes = 0;
    }
}

ASBool CVqXRef::GetObject(ASUns32 number, CosObj* out)
{
    if (number >= entries_.size()) {
        VQ_REPORT("XRef: incorrect ID", kVqErrBadParameter, 0);
        return false;
    }
    const XRefEntry& entry = entries_[number];
    if (entry.used && entry.objectIndex != kNoObject && entry.objectIndex != 0)
        *out = CosObj{entry.objectIndex, doc_};
    else
        *out = CosObj{};
    return true;
}

ASBool CVqXRef::SetObject(ASUns32 number, ASUns16 generation, CosObj obj)
{
    XRefEntry* entry = EntryFor(number);
    if (!entry)
        return false;
    if (!entry->used || entry->generation != generation) {
        VQ_REPORT("XRef: Canot write CosObj to this indirect cos object, due it's unused or generation number is not "
                  "equal.",
                  kVqErrSyntaxBadReference, 0);
        return false;
    }
    entry->offset = 0;
    entry->objectIndex = obj.id;
    return true;
}

ASBool CVqXRef::FreeObject(ASUns32 number, ASUns16 generation)
{
    XRefEntry* entry = EntryFor(number);
    if (!entry)
        return false;
    if (!entry->used || entry->generation != generation) {
        VQ_REPORT("XRef: Cannot free this indirect cos object, due it's unused or generation number is not equal.",
                  kVqErrSyntaxBadReference, 0);
        return false;
    }
    entry->used = 0;
    entry->offset = -1;
    entry->objectIndex = kNoObject;
    entry->inObjStm = 0;
    entry->objStmNumber = kNoObject;
    entry->freed = 1;
    return true;
}

ASBool CVqXRef::GetObjectIndex(ASUns32 number, ASUns32* index)
{
    const XRefEntry* entry = EntryFor(number);
    if (!entry)
        return false;
    *index = entry->objectIndex;
    return true;
}

ASBool CVqXRef::IsUsed(ASUns32 number)
{
    const XRefEntry* entry = EntryFor(number);
    return entry ? entry->used : 0;
}

// ---------------------------------------------------------------------------
// Reading the table

bool CVqXRef::FindStartXRef()
{
    CVqPDFStream* s = Stream();
    if (!s) {
        VQ_REPORT("XRef:No stream assigned", kVqErrInternalError, 0);
        return false;
    }
    const ASInt64 length = s->GetLength();
    if (length < 0 || s->Seek(length, 1) != length || s->FindBackward("startxref", -1) < 0) {
        VQ_REPORT("XRef:cannot find 'startxref'", kVqErrSyntaxNoStartXRef, 0);
        return false;
    }
    // The keyword's own line is skipped whole; the offset is on the next.
    if (s->ReadLine(nullptr, 0) < 0) {
        VQ_REPORT("XRef:Cannot read the line", kVqErrSyntaxNoStartXRef, 0);
        return false;
    }
    char c = 0;
    if (s->GetChar(c) < 0 || s->Seek(-1, 0) < 0) {
        VQ_REPORT("XRef:Cannot read line ending", kVqErrSyntaxNoStartXRef, 0);
        return false;
    }
    char line[48];
    if (s->ReadLine(line, sizeof line) < 0) {
        VQ_REPORT("XRef:Cannot read offset after the startxref", kVqErrSyntaxBadStartXRef, 0);
        return false;
    }
    ASInt64 offset = 0;
    ScanLong(line, &offset);
    if (offset == 0) {
        VQ_REPORT("XRef:XRefOffset==0", kVqErrSyntaxBadStartXRef, 0);
        return false;
    }
    xrefOffset_ = offset;
    return true;
}

bool CVqXRef::AtXRefKeyword(ASInt64 offset)
{
    CVqPDFStream* s = Stream();
    ASInt64 at = 0;
    char c = 0;
    return s && Within(headerOffset_, offset, s->GetLength(), &at) && s->Seek(at, 1) == at && s->SkipWhite(c) &&
           c == 'x' && s->MatchString("ref") != -1;
}

bool CVqXRef::FindTrailer(ASInt64 offset)
{
    if (xrefOffset_ == -1 || !Stream()) {
        VQ_REPORT("XRef: we haven't the start of the XRef", kVqErrSyntaxNoStartXRef, 0);
        return false;
    }
    if (!AtXRefKeyword(offset == -1 ? xrefOffset_ : offset)) {
        VQ_REPORT("XRef: 'xref' string is missing", kVqErrSyntaxMissingXRef, 0);
        return false;
    }
    return ReadClassicSection(false);
}


void CVqXRef::ReadTrailer(CosObj* trailer, ASInt64 headerOffset)
{
    CVqPDFStream* s = Stream();
    CVqCosManagement* store = doc_ ? doc_->GetStore() : nullptr;
    if (!s || !store) {
        VQ_REPORT("XRef: No stream", kVqErrOutOfMemory, 0);
        VqRaise(kVqErrOutOfMemory);
    }
    headerOffset_ = headerOffset;
    const ASInt64 length = s->GetLength();
    fileLength_ = length;
    const ASInt64 bound = length + 1 > kMinTableBound ? length + 1 : kMinTableBound;
    maxCount_ = bound < kMaxObjectCount ? static_cast<ASUns32>(bound) : kMaxObjectCount;
    if (!FindStartXRef())
        CVqLibError::RaiseLast();
    if (ClassicSectionAt(xrefOffset_)) {
        if (!FindTrailer(-1))
            CVqLibError::RaiseLast();
        if (!store->ParseObject(trailer, nullptr, nullptr)) {
            VQ_REPORT_PREVIOUS("XRef:Cannot read trailer");
            CVqLibError::RaiseLast();
        }
    } else if (!ReadStreamTrailer(xrefOffset_, trailer)) {
        CVqLibError::RaiseLast();
    }
    ASInt32 size = 0;
    try {
        size = VqCosIntegerValue(VqCosDictGet(*trailer, Atom(VqPredefinedAtom::Size)));
    } catch (const CVqException&) {
        size = -1;
    }
    if (size < 0) {
        VQ_REPORT("XRef:XRef size in the trailer isn't valid", kVqErrSyntaxBadStartXRef, 0);
        VqRaise(kVqErrSyntaxBadStartXRef);
    }
    // Size only sizes the table: a larger one than the file could describe
    // would allocate for nothing.
    if (!Reset(static_cast<ASUns32>(size) < maxCount_ ? static_cast<ASUns32>(size) : maxCount_))
        CVqLibError::RaiseLast();
}

void CVqXRef::ReadSections()
{
    if (xrefOffset_ == -1) {
        VQ_REPORT("XRef:doesn't have XRefPosition", kVqErrSyntaxNoStartXRef, 0);
        VqRaise(kVqErrSyntaxNoStartXRef);
    }
    CVqCosManagement* store = doc_->GetStore();
    CosObj current;
    doc_->GetTrailer(&current);
    sectionsRead_.clear();
    unreadSection_ = -1;
    streamEntryBudget_ = static_cast<ASInt64>(maxCount_) * kStreamEntriesPerObject;
    // Behind a stream section a section that does not read ends the chain:
    // readers before stream sections were followed never looked there.
    bool behindStream = false;
    ASInt64 at = xrefOffset_;
    for (bool newest = true;; newest = false) {
        // A chain of Prev that comes back to a section already read ends there.
        if (!sectionsRead_.insert(at).second) {
            VQ_REPORT("XRef: Prev leads back to a section already read.", kVqWarnSyntaxBadXRefEntry, 0);
            return;
        }
        ASInt64 prev = -1;
        if (!ClassicSectionAt(at) && StreamSectionAt(at, nullptr)) {
            if (!ReadStreamSection(at, &prev)) {
                NoteUnread(at);
                return;
            }
            behindStream = true;
        } else {
            // The newest section fails with its own reason; an older one
            // with the offset the chain could not follow.
            const auto unread = [&]() {
                NoteUnread(at);
                if (newest)
                    CVqLibError::RaiseLast();
                if (!behindStream) {
                    const ASErrorCode code = SectionsUnreadableError(at);
                    VQ_REPORT("XRef: a section the Prev chain names cannot be read.", code, 0);
                    VqRaise(code);
                }
            };
            if (!newest) {
                if (!FindTrailer(at))
                    return unread();
                CosObj older;
                if (!store->ParseObject(&older, nullptr, nullptr)) {
                    VQ_REPORT_PREVIOUS("XRef:Cannot read trailer (partial)");
                    return unread();
                }
                current = older;
            }
            const CosObj xrefStm = VqCosDictGet(current, Atom(VqPredefinedAtom::XRefStm));
            if (!CosObjIsNull(xrefStm))
                ReadXRefStream(VqCosIntegerValue(xrefStm));
            if (!ReadSection(at))
                return unread();
            const CosObj older = VqCosDictGet(current, Atom(VqPredefinedAtom::Prev));
            if (VqCosObjGetType(older) == CosInteger)
                prev = VqCosIntegerValue(older);
        }
        if (prev == -1)
            return;
        at = prev;
    }
}

ASErrorCode CVqXRef::SectionsUnreadableError(ASInt64 offset)
{
    static const std::string kGeneral =
        "The file's cross-reference sections could not be read: one of them is missing or damaged.";
    const ASErrorCode code = VqRegisteredErrorText(
        "The file's cross-reference sections could not be read: the one at offset " + std::to_string(offset) +
            " is missing or damaged.",
        kGeneral);
    return code ? code : kVqErrSyntaxMissingXRef;
}

void CVqXRef::NoteUnread(ASInt64 offset)
{
    if (unreadSection_ == -1)
        unreadSection_ = offset;
}

bool CVqXRef::ClassicSectionAt(ASInt64 offset)
{
    CVqPDFStream* s = Stream();
    ASInt64 at = 0;
    char line[64];
    if (!s || !Within(headerOffset_, offset, s->GetLength(), &at) || s->Seek(at, 1) != at ||
        s->ReadLine(line, 29) < 0)
        return true;
    return StartsWith(line, "xref");
}

bool CVqXRef::StreamSectionAt(ASInt64 offset, CosObj* dict)
{
    CVqPDFStream* s = Stream();
    CVqCosManagement* store = doc_ ? doc_->GetStore() : nullptr;
    ASInt64 at = 0;
    ASInt64 n = 0;
    ASInt64 g = 0;
    if (!s || !store || !Within(headerOffset_, offset, s->GetLength(), &at) || s->Seek(at, 1) != at ||
        !s->ReadObjHeader(n, g))
        return false;
    // The dictionary alone: the entries in the stream's data are read with
    // the sections.
    CVqCosParser parser(*store, *s, false);
    try {
        CosObj parsed;
        if (!parser.Parse(&parsed, nullptr) || VqCosObjGetType(parsed) != CosDict)
            return false;
        const CosObj type = VqCosDictGet(parsed, Atom(VqPredefinedAtom::Type));
        if (VqCosObjGetType(type) != CosName || VqCosNameValue(type) != Atom(VqPredefinedAtom::XRef))
            return false;
        if (dict)
            *dict = parsed;
        return true;
    } catch (const CVqException&) {
        return false;
    }
}

bool CVqXRef::ReadStreamTrailer(ASInt64 offset, CosObj* trailer)
{
    CosObj dict;
    if (!StreamSectionAt(offset, &dict)) {
        VQ_REPORT("XRef: 'xref' string is missing", kVqErrSyntaxMissingXRef, 0);
        return false;
    }
    try {
        // What describes the stream and its entries is no trailer's: a
        // save writes the rest as the trailer of a classic table.
        for (const char* key : {"Type", "Length", "Filter", "DecodeParms", "F", "FFilter", "FDecodeParms", "DL", "W",
                                "Index", "XRefStm"})
            VqCosDictRemove(dict, VqASAtomFromString(key));
        CosObjSetChanged(dict, 0);
    } catch (const CVqException&) {
        VQ_REPORT_PREVIOUS("XRef:Cannot read trailer");
        return false;
    }
    *trailer = dict;
    return true;
}

bool CVqXRef::ReadSection(ASInt64 offset)
{
    if (!Stream() || offset == -1) {
        VQ_REPORT("XRef:Read partial xref/trailer. initial values not set ", kVqErrSyntaxNoStartXRef, 0);
        return false;
    }
    if (!AtXRefKeyword(offset)) {
        VQ_REPORT("XRef: the 'xref' is missing (partial)", kVqErrSyntaxMissingXRef, 0);
        return false;
    }
    return ReadClassicSection(true);
}


bool CVqXRef::KeepEntry(ASInt64 number, ASInt64 offset, ASInt64 generation, char type, bool& warned)
{
    if (number < 0 || number >= static_cast<ASInt64>(maxCount_))
        return true;  // beyond what the file can describe: read as null
    if (number >= static_cast<ASInt64>(entries_.size())) {
        if (!warned) {
            VQ_REPORT("XRef table size too small", kVqWarnXRefTableTooSmall, 3);
            warned = true;
        }
        if (!Cover(static_cast<ASUns32>(number)))
            return false;
    }
    XRefEntry& entry = entries_[static_cast<std::size_t>(number)];
    if (entry.offset != -1)
        return true;  // a newer section decided this entry
    if (type == 'n') {
        entry.offset = offset;
        entry.used = 1;
    } else if (type == 'f') {
        entry.offset = 0;
        entry.used = 0;
    }
    entry.generation = static_cast<ASUns16>(generation);
    return true;
}

bool CVqXRef::ReadClassicSection(bool keep)
{
    CVqPDFStream* s = Stream();
    XRefTokens tokens(*s);
    // Asking the stream its length would move it: the one read at open.
    const ASInt64 length = fileLength_;
    // Passing over the newest section to find its trailer, only where the
    // section ends counts: what an entry holds is judged where it is read.
    const ASErrorCode endCode = keep ? kVqErrSyntaxMissingXRef : kVqErrSyntaxNoTrailer;
    const ASErrorCode headerCode = keep ? kVqErrSyntaxBadXRefEntry : kVqErrSyntaxBadXRefHeader;
    const ASErrorCode entryCode = keep ? kVqErrSyntaxBadXRefEntry : kVqErrSyntaxNoTrailer;
    bool warned = false;
    for (;;) {
        const int next = tokens.Next();
        if (next < 0) {
            VQ_REPORT("XRef: the section ends before its trailer.", endCode, 0);
            return false;
        }
        if (next == 't' && tokens.Word("trailer"))
            return true;
        ASInt64 first = 0;
        ASInt64 count = 0;
        if (!tokens.Integer(&first) || !tokens.Integer(&count)) {
            VQ_REPORT("XRef: did not get two numbers.", headerCode, 0);
            return false;
        }
        // Every entry takes some bytes of the file: a count beyond what is
        // left is refused before anything is read.
        const ASInt64 here = s->Tell();
        if (first < 0 || count < 0 || count > (length - here) / kShortestEntry + 1) {
            VQ_REPORT("XRef: wrong XRef entry (length)", entryCode, 0);
            return false;
        }
        for (ASInt64 i = 0; i < count; ++i) {
            ASInt64 entryOffset = 0;
            ASInt64 generation = 0;
            int type = -1;
            const bool read = keep ? tokens.Integer(&entryOffset) && tokens.Integer(&generation) &&
                                         ((type = tokens.Letter()) == 'n' || type == 'f')
                                   : tokens.Field() && tokens.Field() && tokens.Letter() >= 0;
            if (!read) {
                VQ_REPORT("XRef: wrong XRef entry", entryCode, 0);
                return false;
            }
            if (keep && !KeepEntry(first + i, entryOffset, generation, static_cast<char>(type), warned))
                return false;
            tokens.EndOfEntry();
        }
    }
}


void CVqXRef::ReadXRefStream(ASInt64 offset)
{
    while (offset != -1 && sectionsRead_.insert(offset).second) {
        ASInt64 prev = -1;
        if (!ReadStreamSection(offset, &prev)) {
            NoteUnread(offset);
            return;
        }
        offset = prev;
    }
}

bool CVqXRef::ReadStreamSection(ASInt64 offset, ASInt64* prev)
{
    *prev = -1;
    CVqCosManagement* store = doc_ ? doc_->GetStore() : nullptr;
    CVqPDFStream* s = Stream();
    if (!s || !store || offset == -1) {
        VQ_REPORT("XRef:Read partial xref stm/trailer. initial values not set ", kVqErrSyntaxNoStartXRef, 0);
        return false;
    }
    ASInt64 at = 0;
    ASInt64 n = 0;
    ASInt64 g = 0;
    if (!Within(headerOffset_, offset, s->GetLength(), &at) || s->Seek(at, 1) != at || !s->ReadObjHeader(n, g)) {
        VQ_REPORT("XRef: SkipObjectIdentifier error", kVqErrSyntaxBadObjectLabel, 0);
        return false;
    }
    CosObj stm;
    if (!store->ParseObject(&stm, nullptr, nullptr))
        return false;
    CosType type = CosNull;
    if (!CosObjGetOwnType(stm, &type) || type != CosStream) {
        VQ_REPORT("XRef: no cross-reference stream stands where a section should.", kVqErrSyntaxBadXRefStream, 0);
        return false;
    }
    // What the dictionary says of the entries. A value of another kind (W a
    // name or short, an entry that is no number) leaves the section unread,
    // as a negative width does, rather than failing the open with the
    // value's own error.
    ASInt32 widths[3] = {0, 0, 0};
    ASInt64 older = -1;
    std::vector<std::pair<ASInt64, ASInt64>> subsections;
    try {
        const CosObj dict = VqCosStreamDict(stm);
        const CosObj typeName = VqCosDictGet(dict, Atom(VqPredefinedAtom::Type));
        if (CosObjIsNull(typeName) || VqCosNameValue(typeName) != Atom(VqPredefinedAtom::XRef)) {
            VQ_REPORT("XRef: no cross-reference stream stands where a section should.", kVqErrSyntaxBadXRefStream, 0);
            return false;
        }
        if (VqCosDictKnown(dict, Atom(VqPredefinedAtom::W))) {
            const CosObj w = VqCosDictGet(dict, Atom(VqPredefinedAtom::W));
            for (int i = 0; i < 3; ++i)
                widths[i] = VqCosIntegerValue(VqCosArrayGet(w, i));
        }
        if (VqCosDictKnown(dict, Atom(VqPredefinedAtom::Prev)))
            older = VqCosIntegerValue(VqCosDictGet(dict, Atom(VqPredefinedAtom::Prev)));
        const CosObj index = VqCosDictGet(dict, Atom(VqPredefinedAtom::Index));
        if (VqCosObjGetType(index) == CosArray && VqCosArrayLength(index) >= 2) {
            const ASInt32 pairs = VqCosArrayLength(index) / 2;
            for (ASInt32 i = 0; i < pairs; ++i)
                subsections.emplace_back(VqCosIntegerValue(VqCosArrayGet(index, 2 * i)),
                                         VqCosIntegerValue(VqCosArrayGet(index, 2 * i + 1)));
        } else {
            subsections.emplace_back(0, VqCosIntegerValue(VqCosDictGet(dict, Atom(VqPredefinedAtom::Size))));
        }
    } catch (const CVqException&) {
        VQ_REPORT("XRef: the dictionary of a cross-reference stream does not read.", kVqErrSyntaxBadXRefStream, 0);
        return false;
    }
    for (const ASInt32 width : widths) {
        if (width > 4) {
            VQ_REPORT("Size one of element in XRef stream is greater that sizeof VqASInt32.", kVqErrNotImplemented, 0);
            return false;
        }
        if (width < 0) {
            VQ_REPORT("XRef: a field width of the XRef stream is negative.", kVqErrSyntaxBadXRefStream, 0);
            return false;
        }
    }

    const int total = widths[0] + widths[1] + widths[2];
    if (total > 0) {
        StmCloser data;
        try {
            data.stm = VqCosStreamOpenStm(stm, 2);
        } catch (const CVqException&) {
            VQ_REPORT_PREVIOUS("XRef: cannot open the XRef stream, due the preview error.");
            return false;
        }
        // Entries come in a buffer refilled from the decoded data.
        std::vector<unsigned char> buffer(64 * 1024);
        std::size_t have = 0;
        std::size_t pos = 0;
        bool ended = false;
        for (const auto& [first, count] : subsections) {
            if (ended)
                break;
            for (ASInt64 i = 0; i < count; ++i) {
                if (have - pos < static_cast<std::size_t>(total)) {
                    std::memmove(buffer.data(), buffer.data() + pos, have - pos);
                    have -= pos;
                    pos = 0;
                    // Entries up to a cut in the data are read as they stand.
                    const ASUns32 got = ReadKeepingCut(reinterpret_cast<char*>(buffer.data()) + have,
                                                       static_cast<ASUns32>(buffer.size() - have), data.stm);
                    have += got;
                    if (have < static_cast<std::size_t>(total)) {
                        ended = true;
                        break;
                    }
                }
                const unsigned char* e = buffer.data() + pos;
                pos += static_cast<std::size_t>(total);
                const ASInt64 number = first + i;
                if (number < 0 || number >= maxCount_ || --streamEntryBudget_ < 0) {
                    ended = true;
                    break;
                }
                const ASUns32 kind = widths[0] ? BigEndian(e, widths[0]) : 1;
                const ASUns32 f2 = BigEndian(e + widths[0], widths[1]);
                const ASUns32 f3 = BigEndian(e + widths[0] + widths[1], widths[2]);
                if (!Cover(static_cast<ASUns32>(number)))
                    return false;
                XRefEntry& entry = entries_[static_cast<std::size_t>(number)];
                if (entry.used == 1)
                    continue;
                if (kind == 1) {
                    entry.offset = f2;
                    entry.used = 1;
                    entry.generation = static_cast<ASUns16>(f3);
                } else if (kind == 2) {
                    entry.offset = f3;
                    entry.objStmNumber = f2;
                    entry.used = 1;
                    entry.inObjStm = 1;
                    entry.generation = 0;
                }
            }
        }
    }
    *prev = older;
    return true;
}
