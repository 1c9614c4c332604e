#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace epochsieve {

/// True for the characters that Python's str.split() without arguments
/// splits on, those of str.isspace(): tab, LF, VT, FF, CR, U+001C to U+001F,
/// space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F,
/// U+205F and U+3000.
bool IsPythonWhiteSpace(char32_t code);

/// True when the text holds such a character.
bool HoldsPythonWhiteSpace(std::string_view text);

/// Appends `field` as one field of a CSV row (RFC 4180). It stands as it is
/// unless it holds a comma, a double quote, a CR or an LF, or starts with
/// '#' (a comment for some readers), or starts or ends with a space or a tab
/// (which some readers trim); then it is written between double quotes, each
/// double quote in it doubled. Its bytes are kept as they are.
void AppendCsvField(std::string& out, std::string_view field);

/// Appends `text` as a JSON string (RFC 8259), between double quotes: '"'
/// and '\' after a backslash; BS, FF, LF, CR and tab as \b, \f, \n, \r and
/// \t; every other control character below U+0020 as \u00XX in lower-case
/// hex; U+2028 and U+2029, which older JavaScript cannot hold in a string, as
/// \u2028 and \u2029. Other valid UTF-8 stays as it is; each byte of what is
/// not valid UTF-8 becomes U+FFFD, as a JSON text must be UTF-8.
void AppendJsonString(std::string& out, std::string_view text);

/// True when `text` is a number as JSON writes one (RFC 8259): an optional
/// '-', then 0 or a digit 1-9 and more digits, then optionally a '.' and at
/// least one digit, then optionally 'e' or 'E', an optional sign and at least
/// one digit; and a double holds it without overflow or underflow. So "-0",
/// "0.25" and "1e5" are JSON numbers, and "1.", ".5", "+1", "01", "1e400",
/// "nan", "inf" and "" are not.
bool IsJsonNumber(std::string_view text);

/// Appends `text` as XML 1.0 character data, fit for an element's content
/// and for an attribute value: '&', '<', '>', '"' and '\'' as the entities
/// &amp; &lt; &gt; &quot; &apos;, a CR as &#13; (a reader would turn it into
/// an LF). What XML 1.0 cannot hold at all (control characters other than
/// tab, LF and CR; U+FFFE and U+FFFF) and each byte of what is not valid
/// UTF-8 becomes U+FFFD. Other valid UTF-8 stays as it is.
void AppendXmlText(std::string& out, std::string_view text);

}  // namespace epochsieve
