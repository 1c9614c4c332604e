#pragma once

#include <string>
#include <string_view>

namespace epochsieve {

/// The text with everything that could drive a terminal written as an escape:
/// control characters (U+0000 to U+001F, U+007F and the C1 controls U+0080 to
/// U+009F) and bytes that are not part of valid UTF-8 (overlong forms,
/// surrogates, code points above U+10FFFF, cut-short sequences). Tab, line
/// feed and carriage return become \t, \n and \r; every other such byte
/// \xHH in lower-case hex (a C1 control as its two bytes, "\xc2\x9b").
/// Printable ASCII, the backslash included, and valid UTF-8 otherwise stay as
/// they are.
std::string QuoteForMessage(std::string_view text);

}  // namespace epochsieve
