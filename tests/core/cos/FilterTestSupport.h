#pragma once
// Helpers for tests of the filter streams: sources that hand out data in
// pieces of a chosen size, decoding a whole stream, encoding into memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "core/as/CVqASStm.h"
#include "core/as/CVqLibError.h"
#include "core/cos/filters/CVqFilterStream.h"
#include "core/hft/VqServices.h"
#include "tests/core/as/ReportSupport.h"

namespace vqtest {

// A procedure-record stream (as an opened Cos stream is) that delivers at
// most `piece` bytes per read, so decoders meet their input cut anywhere.
inline VqASStm PieceSource(const std::string& data, std::size_t piece = 1 << 20)
{
    struct Client {
        std::string data;
        std::size_t pos;
        std::size_t piece;
    };
    static VqASStmProcsRec procs = {
        sizeof(VqASStmProcsRec),
        [](char* buffer, ASInt32 count, void* client) -> ASInt32 {
            auto* c = static_cast<Client*>(client);
            const std::size_t n =
                std::min({static_cast<std::size_t>(count), c->piece, c->data.size() - c->pos});
            std::memcpy(buffer, c->data.data() + c->pos, n);
            c->pos += n;
            return static_cast<ASInt32>(n);
        },
        nullptr,
    };
    return new CVqASStm(&procs, new Client{data, 0, piece}, [](void* c) { delete static_cast<Client*>(c); });
}

// A memory stream holding data, positioned at its start.
inline VqASStm MemorySource(const std::string& data)
{
    auto* s = new CVqASStm(data.data(), static_cast<ASInt64>(data.size()));
    s->Seek(0, 1);
    return s;
}

struct Decoded {
    std::string data;
    ASErrorCode raised = 0;  // the code of a CVqException, 0 when none
    bool failed = false;     // a read gave -1
};

// Reads the filter in reads of readSize bytes up to a short read (as
// readers that use what there is stop), or with toEnd until a read delivers
// nothing (as readers that want the whole data do), then closes it.
inline Decoded ReadAll(VqASStm filter, std::size_t readSize = 4096, bool toEnd = false)
{
    Decoded out;
    std::string buf(readSize, '\0');
    try {
        for (;;) {
            ASInt64 n = static_cast<ASInt64>(readSize);
            if (filter->Read(buf.data(), &n) == -1) {
                out.failed = true;
                break;
            }
            out.data.append(buf.data(), static_cast<std::size_t>(n));
            if (toEnd ? n == 0 : n < static_cast<ASInt64>(readSize))
                break;
        }
    } catch (const CVqException& e) {
        out.raised = e.Code();
    }
    VqASStmClose(filter);
    return out;
}

inline Decoded ReadToEnd(VqASStm stm, std::size_t readSize = 4096) { return ReadAll(stm, readSize, true); }

// Encodes data through the filter made by make(destination) in writes of
// writeSize bytes, flushes, and returns what reached the destination.
inline std::string EncodeAll(const std::function<CVqFilterStream*(VqASStm)>& make, const std::string& data,
                             std::size_t writeSize = 1000)
{
    auto* dest = new CVqASStm(static_cast<const char*>(nullptr), 0);
    CVqFilterStream* f = make(dest);
    for (std::size_t i = 0; i < data.size(); i += writeSize) {
        const std::size_t n = std::min(writeSize, data.size() - i);
        EXPECT_GE(f->Write(data.data() + i, static_cast<ASInt64>(n)), 0);
    }
    EXPECT_GE(f->Flush(), 0);
    const std::string out(dest->GetData() ? dest->GetData() : "", static_cast<std::size_t>(dest->GetLength()));
    VqASStmClose(f);
    return out;
}

inline std::string RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Text that compresses: words from a small vocabulary.
inline std::string CompressibleBytes(std::size_t n, unsigned seed)
{
    static const char* words[] = {"BT ", "/F1 ", "12 ", "Tf ", "(Hello) ", "Tj ", "ET\n", "q ", "Q\n", "0 0 1 rg "};
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < n)
        s += words[gen() % 10];
    s.resize(n);
    return s;
}

// Counts the reports with this description made while call runs.
inline int CountReports(const std::string& description, const std::function<void()>& call)
{
    const ASInt32 before = CVqLibError::EntryCount();
    call();
    int n = 0;
    for (ASInt32 i = before; i < CVqLibError::EntryCount(); ++i) {
        const auto* e = dynamic_cast<const CVqLibErrorData*>(gBPErrors.GetAt(i));
        if (e && e->Description() == description)
            ++n;
    }
    return n;
}

}  // namespace vqtest
