#pragma once

namespace posix {

// Clears the screen before a text for the user (the usage text), when standard
// output is a terminal whose type knows how. Otherwise does nothing, so output
// to a file or pipe stays exactly the text.
void ClearStdoutScreen();

}  // namespace posix
