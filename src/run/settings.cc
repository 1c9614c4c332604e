/*
 * Turns the parsed options and the pos file's header into the settings a run works with, and into
 * the writer of a format's output. MakeRunSettings settles the window, the stamp shift and whether
 * the records are geodetic. MakeFormatRowsOf gathers value names from the header, has
 * NameValuesReached extend them, selects among them by --values and hands the layout to the
 * writer. A header that names no time scale is taken as GPST wherever the scale is asked for here,
 * so the stamps and the format's layout agree.
 */
#include "run/settings.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filter/records.h"
#include "filter/values.h"
#include "output/format_writer.h"
#include "platform/text_mode.h"

namespace epochsieve {

bool IsWindowOfLog(const Options& options) {
  return options.mode == MatchMode::kInterpolate && !options.is_window_given;
}

RunSettings MakeRunSettings(const Options& options, LogHeader header,
                            std::optional<std::int64_t> interval_ms) {
  RunSettings settings;
  // From here on the header is read through settings.header, as the parameter has been moved from.
  settings.header = std::move(header);
  settings.window = options.window;
  if (IsWindowOfLog(options) && interval_ms) {
    // Milliseconds to seconds, with kMaxWindow as the upper bound: an interval of 200 gives 0.2.
    // Without an interval the window of the options stays and the flag stays false, so the summary
    // names no window.
    settings.window = std::min(static_cast<double>(*interval_ms) / 1000.0, kMaxWindow);
    settings.is_window_of_log = true;
  }
  const TimeScale log_scale = TimeScaleOf(settings.header.scale.value_or(LogScale::kGpst));
  settings.log_scale = log_scale;
  // Where no time scale is given the log's stands on both sides, which leaves the offset alone to
  // move the stamps.
  settings.stamp_shift =
      StampShift{options.time_scale.value_or(log_scale), log_scale, options.offset_ms};
  // The formats give latitude, longitude and height whatever the log's
  // coordinates, as --geodetic does, when its header names them.
  // The records beside a format's file give the same values (see
  // CheckCoordinates).
  settings.is_geodetic = options.is_geodetic ||
                         (IsAnyFormat(options) && settings.header.form != CoordinateForm::kNone);
  return settings;
}

bool IsAnyFormat(const Options& options) {
  return options.format != OutputFormat::kRecords || !options.also.empty();
}

std::shared_ptr<FormatRows> MakeFormatRows(const Options& options, const LogHeader& header) {
  if (options.format == OutputFormat::kRecords) return nullptr;
  return MakeFormatRowsOf(options.format, options, header);
}

void NameValuesReached(const Options& options, std::vector<std::string>& names) {
  // Starts at the names there are, so a range within them adds nothing.
  std::size_t reach = names.size();
  for (const ValueRange& range : options.values)
    // An open range names the values the header names, and no more.
    reach = std::max(
        reach, static_cast<std::size_t>(range.last == kToLastValue ? range.first : range.last));
  // Values are counted from 1, hence the + 1. Three names and an open range from 5 give a reach of
  // 5, which adds "value4" and "value5".
  for (std::size_t value = names.size(); value < reach; ++value)
    names.push_back("value" + std::to_string(value + 1));
}

std::shared_ptr<FormatRows> MakeFormatRowsOf(OutputFormat format, const Options& options,
                                             const LogHeader& header) {
  FormatLayout layout;
  layout.line_end = PlatformLineEnd();
  layout.scale_name = LogScaleName(header.scale.value_or(LogScale::kGpst));
  const bool is_geoid = !options.geoid_path.empty();
  layout.is_height_above_geoid = is_geoid;
  std::vector<std::string> names;
  const bool is_named = header.form != CoordinateForm::kNone;
  if (is_named) {
    // These stand for the header's first three columns, whatever it calls them; the loop below
    // takes over from column 3.
    names = {"latitude", "longitude", is_geoid ? "height above geoid" : "height"};
    for (std::size_t column = 3; column < header.columns.size(); ++column)
      names.push_back(header.columns[column].name);
  }
  NameValuesReached(options, names);
  // The views point into the strings of `names`, which must not grow or change after this.
  std::vector<std::string_view> views(names.begin(), names.end());
  // The height is known by the address of its text, so another column of the same name is not
  // taken for it. Its index is the size of value_names before the name is added: when value 3
  // alone is selected, that is 0.
  ForEachSelectedValue(views, options.values, [&layout, &views](std::string_view name) {
    // Value 3 is the height, whichever name it has.
    if (views.size() > 2 && name.data() == views[2].data())
      layout.height_values.push_back(layout.value_names.size());
    layout.value_names.emplace_back(name);
  });
  auto rows = std::make_shared<FormatRows>();
  rows->writer = MakeFormatWriter(format, std::move(layout));
  rows->scale = TimeScaleOf(header.scale.value_or(LogScale::kGpst));
  rows->is_position_unnamed = !is_named;
  if (is_named) {
    rows->sdn_value = header.sdn_column;
    rows->sde_value = header.sde_column;
    rows->sdu_value = header.sdu_column;
  }
  return rows;
}

}  // namespace epochsieve
