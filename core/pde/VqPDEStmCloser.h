#pragma once
// Closes a stream of the table services when it goes out of scope; a null
// stream is left alone and a failing close is ignored.

#include "core/hft/VqServices.h"

class VqPDEStmCloser {
public:
    explicit VqPDEStmCloser(VqASStm stm) : stm_(stm) {}
    ~VqPDEStmCloser()
    {
        try {
            if (stm_)
                VqASStmClose(stm_);
        } catch (const CVqException&) {
        }
    }
    VqPDEStmCloser(const VqPDEStmCloser&) = delete;
    VqPDEStmCloser& operator=(const VqPDEStmCloser&) = delete;

private:
    VqASStm stm_;
};
