#pragma once

// The writer of each format, for MakeFormatWriter; each lives in its own
// file, <format>_writer.cc.

#include <memory>
#include <optional>
#include <string>

#include "output/format_writer.h"

namespace epochsieve {

/// Appends ',' and the number's text, or ',' alone for none.
inline void AppendNumberField(std::string& out, const std::optional<WrittenNumber>& number) {
  out += ',';
  if (number) out += number->text;
}

std::unique_ptr<FormatWriter> MakeOdmWriter(FormatLayout layout);
std::unique_ptr<FormatWriter> MakeExiftoolWriter(FormatLayout layout);
std::unique_ptr<FormatWriter> MakeMetashapeWriter(FormatLayout layout);
std::unique_ptr<FormatWriter> MakePix4dWriter(FormatLayout layout);
std::unique_ptr<FormatWriter> MakeCsvWriter(FormatLayout layout);
std::unique_ptr<FormatWriter> MakeGeojsonWriter(FormatLayout layout);
std::unique_ptr<FormatWriter> MakeKmlWriter(FormatLayout layout);

}  // namespace epochsieve
