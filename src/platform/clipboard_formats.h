// The clipboard's formats that need reading on every system: the HTML a
// browser puts there and UTF-16 text. No system calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kanaro::platform {

// The fragment of Windows' "HTML Format" data: the bytes between the
// offsets that the StartFragment and EndFragment lines of its header give,
// counted from the start of the data. The data ends at its first zero byte.
// Nothing when an offset is missing or not a decimal number, when the end
// comes before the start, or when either lies beyond the data.
// Example: "Version:0.9\r\nStartFragment:40\r\nEndFragment:42\r\n..." gives
// the two bytes at 40.
std::optional<std::string_view> htmlFormatFragment(std::string_view data);

// The UTF-8 form of UTF-16 text (host byte order). A surrogate without
// its partner is written as its own three bytes (not UTF-8), so that it
// is carried through and given back rather than replaced.
// Example: u"漢\U00020BB7" gives "漢𠮷".
std::string utf8FromUtf16(std::u16string_view utf16);

// The clipboard's text/html as UTF-8: data that begins with a UTF-16
// byte-order mark (as some browsers write it on X) is converted; anything
// else is taken to be UTF-8 already and stays as it is.
std::string htmlAsUtf8(std::string_view bytes);

}  // namespace kanaro::platform
