#pragma once
// Hands the ribbon panel and the menus the text formatting code.

namespace v5objtool {

void ConnectTextFormat();

}  // namespace v5objtool
