// Text as the output formats must hold it: CSV fields, JSON strings and
// numbers, XML character data, and the UTF-8 underneath them.

#include "output/text_escape.h"

#include <charconv>
#include <system_error>

#include "text/ascii.h"

namespace epochsieve {

namespace {

// The digits at `at`, the index after them.
std::size_t SkipDigits(std::string_view text, std::size_t at) {
  while (at < text.size() && IsDigit(text[at]))
    ++at;
  return at;
}

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, char32_t code) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    out += kHex[(code >> shift) & 0xf];
}

bool IsCsvSpecial(char c) {
  return c == ',' || c == '"' || c == '\r' || c == '\n';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

bool IsPythonWhiteSpace(char32_t code) {
  return (code >= 0x09 && code <= 0x0d) || (code >= 0x1c && code <= 0x20) || code == 0x85 ||
         code == 0xa0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200a) || code == 0x2028 ||
         code == 0x2029 || code == 0x202f || code == 0x205f || code == 0x3000;
}

bool HoldsPythonWhiteSpace(std::string_view text) {
  char32_t code = 0;
  while (!text.empty()) {
    const std::size_t length = Utf8Sequence(text, code);
    if (length == 0) {
      // A byte that is not UTF-8 is no character, and no white space.
      text.remove_prefix(1);
      continue;
    }
    if (IsPythonWhiteSpace(code)) return true;
    text.remove_prefix(length);
  }
  return false;
}

void AppendCsvField(std::string& out, std::string_view field) {
  bool is_quoted =
      !field.empty() && (field.front() == '#' || IsBlank(field.front()) || IsBlank(field.back()));
  for (std::size_t i = 0; i < field.size() && !is_quoted; ++i)
    is_quoted = IsCsvSpecial(field[i]);
  if (!is_quoted) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

namespace {

// Appends `text` character by character: `escape(out, code)` appends a
// character's escape and returns true, or returns false to keep its bytes as
// they are; a byte that starts no UTF-8 character becomes U+FFFD.
template <typename Escape>
void AppendEscaped(std::string& out, std::string_view text, Escape escape) {
  char32_t code = 0;
  while (!text.empty()) {
    const std::size_t length = Utf8Sequence(text, code);
    if (length == 0) {
      AppendUtf8(out, kReplacementCharacter);
      text.remove_prefix(1);
      continue;
    }
    if (!escape(out, code)) out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  AppendEscaped(out, text, [](std::string& to, char32_t code) {
    switch (code) {
    case '"':
      to += "\\\"";
      return true;
    case '\\':
      to += "\\\\";
      return true;
    case '\b':
      to += "\\b";
      return true;
    case '\f':
      to += "\\f";
      return true;
    case '\n':
      to += "\\n";
      return true;
    case '\r':
      to += "\\r";
      return true;
    case '\t':
      to += "\\t";
      return true;
    default:
      if (code >= 0x20 && code != 0x2028 && code != 0x2029) return false;
      AppendUnicodeEscape(to, code);
      return true;
    }
  });
  out += '"';
}

bool IsJsonNumber(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && text[at] == '-') ++at;
  if (at == text.size() || !IsDigit(text[at])) return false;
  at = text[at] == '0' ? at + 1 : SkipDigits(text, at);
  if (at < text.size() && text[at] == '.') {
    const std::size_t digits = at + 1;
    at = SkipDigits(text, digits);
    if (at == digits) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    const std::size_t digits = at;
    at = SkipDigits(text, digits);
    if (at == digits) return false;
  }
  if (at != text.size()) return false;
  // The grammar holds; a double must hold the value too. from_chars reads
  // the same grammar, so only its range can fail.
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

void AppendXmlText(std::string& out, std::string_view text) {
  AppendEscaped(out, text, [](std::string& to, char32_t code) {
    switch (code) {
    case '&':
      to += "&amp;";
      return true;
    case '<':
      to += "&lt;";
      return true;
    case '>':
      to += "&gt;";
      return true;
    case '"':
      to += "&quot;";
      return true;
    case '\'':
      to += "&apos;";
      return true;
    case '\r':
      to += "&#13;";
      return true;
    default:
      // Characters that XML 1.0 cannot hold.
      if ((code >= 0x20 || code == '\t' || code == '\n') && code != 0xfffe && code != 0xffff) {
        return false;
      }
      AppendUtf8(to, kReplacementCharacter);
      return true;
    }
  });
}

}  // namespace epochsieve
