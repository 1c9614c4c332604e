#pragma once

#include <string>
#include <string_view>

namespace epochsieve {

/// The text with everything that could drive a terminal written as an escape:
/// control characters (U+0000 to U+001F, U+007F and the C1 controls U+0080 to
/// U+009F), the line and paragraph separators U+2028 and U+2029, the
/// bidirectional controls U+202A to U+202E and U+2066 to U+2069, and bytes that
/// are not part of valid UTF-8 (overlong forms, surrogates, code points above
/// U+10FFFF, cut-short sequences). Tab, line feed and carriage return become
/// \t, \n and \r; every other such byte \xHH in lower-case hex (a control of
/// several bytes as each of them, "\xc2\x9b", "\xe2\x80\xae").
/// Printable ASCII, the backslash included, and valid UTF-8 otherwise stay as
/// they are.
std::string QuoteForMessage(std::string_view text);

}  // namespace epochsieve
