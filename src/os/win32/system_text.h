#pragma once
// Text between the program (UTF-8) and Windows (UTF-16), and the system's own
// words for an error code.

#include <string>
#include <string_view>

namespace win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// "Access is denied" for 5: the system's message in its language, one line
// without its full stop, or "system error N" when there is no message.
std::string SystemMessage(unsigned long error);

}  // namespace win32
