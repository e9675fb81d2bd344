#pragma once
// Closes a stream of the table services when it goes out of scope; a null
// stream is left alone and a failing close is ignored.

#include "core/hft/VqServices.h"

class VqASStmCloser {
public:
    explicit VqASStmCloser(VqASStm stm) : stm_(stm) {}
    ~VqASStmCloser()
    {
        try {
            if (stm_)
                VqASStmClose(stm_);
        } catch (const CVqException&) {
        }
    }
    VqASStmCloser(const VqASStmCloser&) = delete;
    VqASStmCloser& operator=(const VqASStmCloser&) = delete;

private:
    VqASStm stm_;
};
