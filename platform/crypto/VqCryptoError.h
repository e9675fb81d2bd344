#pragma once
// The crypto layer's last error: a text naming what failed and, where the
// cryptographic library gave one, its reason. Callers record their own
// messages; this text is the detail behind them.

#include <string>

namespace vq::crypto {

// The text of the last failure of this layer in this process (one thread, as
// the whole suite); empty when none has been recorded since ClearLastError.
const std::string& LastErrorText();
void ClearLastError();

// Whether the cryptographic library could be started; when it cannot, every
// operation of the layer fails.
bool CryptoAvailable();

}  // namespace vq::crypto
