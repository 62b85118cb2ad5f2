// Connects the main window to the windows of the other parts of the program
// that are part of this build (register, backup, suggestions).
#pragma once

namespace corvalis {
class Frame;
void WireWindows(Frame& frame);
} // namespace corvalis
