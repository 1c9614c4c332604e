#include "filter/records.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <system_error>
#include <utility>

#include "events/event_entry.h"
#include "output/fixed_decimals.h"
#include "output/photo_record.h"
#include "output/utc_time.h"
#include "stamps/gps_week.h"
#include "stamps/moment.h"
#include "text/ascii.h"
#include "text/plain_decimal.h"

namespace epochsieve {

namespace {

// With a format's writer, a record's body is kept as its stamp text and all
// its values, each after kField, behind kBody, until its end composes the
// row: a deferred mode keeps the body long before it knows the event.
constexpr char kBody = '\x1e';
constexpr char kField = '\x1f';

// A body whose height the geoid grid cannot give, in place of the record's
// own: kNoHeight, a digit for why (kNotAPosition, kOutsideGrid or
// kNoGridValue), then the record's time, latitude and longitude, each after
// kField.
constexpr char kNoHeight = '\x1d';
constexpr char kNotAPosition = '0';
constexpr char kOutsideGrid = '1';
constexpr char kNoGridValue = '2';

// Appends a value after kField; the marks themselves, which no number
// holds, become '?' so that the body keeps its shape.
void AppendField(std::string& out, std::string_view value) {
  out += kField;
  for (const char c : value)
    out += c == kBody || c == kField ? '?' : c;
}

// Beside the records, the body of the formats' rows follows a record's own
// text, closed by its length in kLengthDigits digits: the text may hold any
// byte, kBody too.
constexpr std::size_t kLengthDigits = 10;

// With a most Q to keep, a record's body ends with one byte that tells its
// quality; a refused record's body is that byte alone.
constexpr char kKeptMark = '=';
constexpr char kAboveMark = '>';
constexpr char kUnreadableMark = '?';

double NumberOf(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() ? std::nan("") : value;
}

// Where the record's seconds stand in a date and time stamp.
constexpr std::size_t kStampSecondsAt = 17;

// The seconds from `at` on, read to the microsecond when they are written
// with six decimals, as an interpolated event's are; empty otherwise.
std::optional<EventMoment> MicrosecondsOf(std::string_view stamp, std::size_t at) {
  if (stamp.size() < at) return std::nullopt;
  const std::string_view seconds = stamp.substr(at);
  const std::size_t point = seconds.find('.');
  if (point == std::string_view::npos || seconds.size() - point - 1 != 6) return std::nullopt;
  return ReadDecimalSeconds(seconds, kMaxSecondsOfWeekDigits);
}

// The UTC instant of a record's time on the log's scale: a date and time,
// or a GPS week and the seconds of it; 0 when it is neither.
UtcTime UtcOfRecordTime(std::string_view stamp, const TimeScale& scale) {
  if (const auto value = ReadStamp(stamp)) {
    // An interpolated event's time has six decimals, which the stamp's
    // reading leaves at three.
    if (const auto fine = MicrosecondsOf(stamp, kStampSecondsAt)) {
      return UtcTimeOf(value->seconds, fine->microseconds, scale, 6);
    }
    return UtcTimeOf(MomentOf(stamp, *value), scale);
  }
  if (const std::size_t space = stamp.find(' '); space != std::string_view::npos) {
    const std::string_view week_token = stamp.substr(0, space);
    const std::string_view seconds_token = stamp.substr(space + 1);
    if (const auto week = ReadGpsWeekTime(week_token, seconds_token)) {
      if (MicrosecondsOf(seconds_token, 0)) {
        if (const auto fine = ReadGpsWeekSeconds(week_token, seconds_token)) {
          return UtcTimeOf(fine->seconds, fine->microseconds, scale, 6);
        }
      }
      return UtcTimeOf(week->moment, scale);
    }
  }
  return UtcTime{};
}

}  // namespace

RecordWriter::RecordWriter(RecordFormat format) : format_(std::move(format)), reach_(0) {
  for (const ValueRange& range : format_.values)
    reach_ = std::max(reach_, static_cast<std::size_t>(range.last));
  if (format_.rows) formats_.push_back(format_.rows.get());
  for (const auto& also : format_.also)
    formats_.push_back(also.get());
  for (const FormatRows* rows : formats_) {
    // Every row holds the position and the accuracies.
    reach_ = std::max<std::size_t>(reach_, 3);
    for (const auto& value : {rows->sdn_value, rows->sde_value, rows->sdu_value})
      if (value) reach_ = std::max(reach_, *value + 1);
    reach_ = std::max(reach_, rows->value_reach);
  }
  token_reach_ = reach_;
  // An angle in degrees, minutes and seconds is interpolated whole (see
  // InterpolatedValues): all three of its tokens are read for any one.
  if (format_.log.form == CoordinateForm::kDms && token_reach_ < 6) {
    token_reach_ = (token_reach_ + 2) / 3 * 3;
  }
  is_converting_ = IsConverting(format_.log);
  is_height_written_ =
      !formats_.empty() ||
      std::any_of(format_.values.begin(), format_.values.end(),
                  [](const ValueRange& range) { return range.first <= 3 && range.last >= 3; });
  // The coordinates' tokens become three values: all of them are read for
  // any one.
  if (is_converting_) {
    token_reach_ = std::max<std::size_t>(reach_, 3) - 3 + CoordinateTokens(format_.log);
  }
  if (format_.max_q) {
    // Q is read whichever values the record gives.
    if (format_.log.q_token) token_reach_ = std::max(token_reach_, *format_.log.q_token + 1);
    format_.log.is_unreadable_q_worse = true;
  }
}

bool RecordWriter::IsRefused(std::string& out, std::span<const std::string_view> values) const {
  if (!format_.max_q) return false;
  const RecordQuality quality = QualityOf(format_.log, values, *format_.max_q);
  if (quality == RecordQuality::kWithin) return false;
  out += quality == RecordQuality::kAbove ? kAboveMark : kUnreadableMark;
  return true;
}

bool RecordWriter::TakeRefusal(std::string& out, std::size_t entry) const {
  if (!format_.max_q || out.empty()) return false;
  const char mark = out.back();
  out.pop_back();
  if (mark == kKeptMark) return false;
  if (format_.refused) {
    format_.refused->entries.push_back(entry);
    if (mark == kUnreadableMark) ++format_.refused->unreadable;
  }
  return true;
}

std::span<const std::string_view> RecordWriter::TokensOf(const Group& group) const {
  tokens_.clear();
  ValueTokens tokens(group.rest);
  std::string_view value;
  while (tokens_.size() < token_reach_ && tokens.Next(value))
    tokens_.push_back(value);
  return tokens_;
}

std::span<const std::string_view> RecordWriter::ValuesOf(const Group& group) const {
  const std::span<const std::string_view> tokens = TokensOf(group);
  if (!is_converting_) return tokens;
  values_.clear();
  // A group is offered only once its coordinates have been read (see
  // FilterStream); one that cannot be read has no values.
  auto values = RecordValues(format_.log, tokens);
  if (!values) return values_;
  converted_ = std::move(*values);
  values_.assign(converted_.begin(), converted_.end());
  return values_;
}

std::optional<std::span<const std::string_view>> RecordWriter::AboveGeoid(
    std::string& out, std::string_view date, std::string_view time,
    std::span<const std::string_view> values) const {
  if (!format_.geoid || !is_height_written_) return values;
  std::optional<double> latitude, longitude, height;
  if (values.size() >= 3) {
    latitude = ReadPlainDecimal(values[0]);
    longitude = ReadPlainDecimal(values[1]);
    height = ReadPlainDecimal(values[2]);
  }
  char why = kNotAPosition;
  if (latitude && longitude && height && std::fabs(*latitude) <= 90.0 &&
      std::fabs(*longitude) <= 180.0) {
    const GeoidHeight geoid = format_.geoid->grid->HeightAt(*latitude, *longitude);
    if (geoid.miss == GeoidMiss::kNone) {
      height_above_geoid_ = FormatFixed(*height - geoid.height, kHeightDecimals);
      above_geoid_.assign(values.begin(), values.end());
      above_geoid_[2] = height_above_geoid_;
      return above_geoid_;
    }
    why = geoid.miss == GeoidMiss::kOutside ? kOutsideGrid : kNoGridValue;
  }
  if (format_.rows) out += kBody;
  (out += kNoHeight) += why;
  std::string stamp(date);
  if (!time.empty()) stamp.append(" ").append(time);
  AppendField(out, stamp);
  for (std::size_t i = 0; i < 2 && i < values.size(); ++i)
    AppendField(out, values[i]);
  return std::nullopt;
}

bool RecordWriter::IsHeightMissed(std::string& out) const {
  if (!format_.geoid) return false;
  // The body follows its mark with a format's writer, and else the line end
  // of the record before it.
  std::size_t keep = 0;
  std::size_t start = 0;
  if (format_.rows) {
    keep = std::min(out.rfind(kBody), out.size());
    start = std::min(keep + 1, out.size());
  } else if (const std::size_t end = out.rfind('\n'); end != std::string::npos) {
    keep = start = end + 1;
  }
  const std::string_view body = std::string_view(out).substr(start);
  std::optional<MissedHeight>& missed = format_.geoid->missed;
  if (!missed && !body.starts_with(kNoHeight)) return false;
  if (!missed) {
    MissedHeight& first = missed.emplace();
    const char why = body.size() > 1 ? body[1] : kNotAPosition;
    first.is_position = why != kNotAPosition;
    first.miss = why == kOutsideGrid ? GeoidMiss::kOutside : GeoidMiss::kNoData;
    std::string* const fields[] = {&first.time, &first.latitude, &first.longitude};
    std::size_t field = 0;
    std::string_view rest = body.substr(std::min<std::size_t>(2, body.size()));
    for (std::size_t at = rest.find(kField); at != std::string_view::npos && field < 3;
         at = rest.find(kField), ++field) {
      rest.remove_prefix(at + 1);
      *fields[field] = rest.substr(0, rest.find(kField));
    }
  }
  out.resize(keep);
  return true;
}

void RecordWriter::AppendBody(std::string& out, const Group& group) const {
  const std::span<const std::string_view> group_values = ValuesOf(group);
  if (IsRefused(out, group_values)) return;
  const auto values = AboveGeoid(out, group.date, group.time, group_values);
  if (values && format_.rows) {
    out += kBody;
    out.append(group.date).append(" ").append(group.time);
    for (std::string_view value : *values)
      AppendField(out, value);
  } else if (values) {
    const std::size_t start = out.size();
    out.append(group.date).append(" ").append(group.time);
    ForEachSelectedValue(*values, format_.values,
                         [&out](std::string_view value) { out.append(" ").append(value); });
    if (!format_.also.empty()) {
      AppendBesideBody(
          out, std::string_view(out).substr(start, group.date.size() + 1 + group.time.size()),
          *values);
    }
  }
  if (format_.max_q) out += kKeptMark;
}

void RecordWriter::AppendBody(std::string& out, std::string_view stamp,
                              std::span<const std::string_view> values) const {
  if (IsRefused(out, values)) return;
  const auto chosen = AboveGeoid(out, stamp, {}, values);
  if (chosen && format_.rows) {
    (out += kBody).append(stamp);
    for (std::string_view value : *chosen)
      AppendField(out, value);
  } else if (chosen) {
    out.append(stamp);
    ForEachSelectedValue(*chosen, format_.values,
                         [&out](std::string_view value) { out.append(" ").append(value); });
    if (!format_.also.empty()) AppendBesideBody(out, stamp, *chosen);
  }
  if (format_.max_q) out += kKeptMark;
}

void RecordWriter::AppendBesideBody(std::string& out, std::string_view stamp,
                                    std::span<const std::string_view> values) const {
  beside_.assign(1, kBody);
  beside_.append(stamp);
  for (std::string_view value : values)
    AppendField(beside_, value);
  std::string length = std::to_string(beside_.size());
  out.append(beside_).append(kLengthDigits - length.size(), '0').append(length);
}

void RecordWriter::TakeBesideBody(std::string& out) const {
  std::size_t length = 0;
  const char* digits = out.data() + out.size() - kLengthDigits;
  std::from_chars(digits, digits + kLengthDigits, length);
  const std::size_t mark = out.size() - kLengthDigits - length;
  body_.assign(out, mark + 1, length - 1);
  out.resize(mark);
}

void RecordWriter::AppendEnd(std::string& out, std::string_view label, std::string_view event,
                             std::size_t entry) const {
  if (TakeRefusal(out, entry)) return;
  if (IsHeightMissed(out)) return;
  if (format_.rows) {
    AppendRow(out, label, event, entry);
    return;
  }
  if (!format_.also.empty()) {
    TakeBesideBody(out);
    AppendRows(nullptr, label, event, entry);
  }
  if (format_.is_labelled && LeaveOutOf(OutputFormat::kRecords, label) != LeaveOut::kNo) {
    // The record's body follows the line end of the record before it, and
    // holds none: it is a line's tokens.
    const std::size_t start = out.rfind('\n');
    out.resize(start == std::string::npos ? 0 : start + 1);
    if (format_.left_out) {
      format_.left_out->push_back(LeftOutRecord{std::string(event),
                                                LeaveOutOf(OutputFormat::kRecords, label),
                                                std::string(label), entry});
    }
    return;
  }
  if (format_.is_labelled && !label.empty()) out.append(" ").append(label);
  out.append(format_.line_end);
}

void RecordWriter::AppendRow(std::string& out, std::string_view label, std::string_view event,
                             std::size_t entry) const {
  const std::size_t mark = out.rfind(kBody);
  body_.assign(out, mark + 1);
  out.resize(mark);
  AppendRows(&out, label, event, entry);
}

void RecordWriter::AppendRows(std::string* out, std::string_view label, std::string_view event,
                              std::size_t entry) const {
  const std::vector<FormatRows*>& formats = formats_;
  if (std::all_of(formats.begin(), formats.end(),
                  [](const FormatRows* rows) { return rows->bad_position.has_value(); }))
    return;
  const TimeScale scale = formats.front()->scale;
  row_values_.clear();
  std::string_view rest = body_;
  std::size_t field = rest.find(kField);
  const std::string_view stamp = rest.substr(0, field);
  while (field != std::string_view::npos) {
    rest.remove_prefix(field + 1);
    field = rest.find(kField);
    row_values_.push_back(rest.substr(0, field));
  }
  PhotoRecord record;
  record.name = label;
  record.stamp = event;
  record.time = stamp;
  record.utc = UtcOfRecordTime(stamp, scale);
  const auto number = [this](std::size_t at, int decimals) -> std::optional<WrittenNumber> {
    if (at >= row_values_.size()) return std::nullopt;
    const double value = NumberOf(row_values_[at]);
    if (!std::isfinite(value)) return std::nullopt;
    return LogNumber(row_values_[at], value, decimals);
  };
  const auto latitude = number(0, kLatitudeDecimals);
  const auto longitude = number(1, kLatitudeDecimals);
  const auto height = number(2, kHeightDecimals);
  if (!latitude || !longitude || !height || std::fabs(latitude->value) > 90.0 ||
      std::fabs(longitude->value) > 180.0) {
    for (FormatRows* rows : formats)
      if (!rows->bad_position) rows->bad_position = std::string(stamp);
    return;
  }
  // The header that names the accuracies is the same for every format.
  const FormatRows& named = *formats.front();
  record.latitude = *latitude;
  record.longitude = *longitude;
  record.height = *height;
  if (named.sdn_value) record.sdn = number(*named.sdn_value, kHeightDecimals);
  if (named.sde_value) record.sde = number(*named.sde_value, kHeightDecimals);
  if (named.sdu_value) record.sdu = number(*named.sdu_value, kHeightDecimals);
  chosen_.clear();
  ForEachSelectedValue(row_values_, format_.values,
                       [this](std::string_view value) { chosen_.push_back(value); });
  record.values = chosen_;
  record.row_values = row_values_;
  record.entry = entry;
  for (FormatRows* rows : formats) {
    if (rows->bad_position) continue;
    row_.clear();
    std::string& text = rows->sink || out == nullptr ? row_ : *out;
    if (!rows->writer->AppendRecord(text, record)) {
      rows->left_out.push_back(LeftOutRecord{std::string(event),
                                             rows->writer->LeaveOutOfFile(record),
                                             std::string(ShownName(record)), entry});
    }
    // A file beside the output file gets its row at once.
    if (rows->sink && !row_.empty()) rows->sink->Write(row_);
  }
}

RecordSink::~RecordSink() {
  Finish();
}

void RecordSink::WriteAside() {
  if (thread_.joinable()) return;
  is_closed_ = false;
  try {
    thread_ = std::thread([this] { WriteQueued(); });
    is_aside_ = true;
  } catch (const std::system_error&) {
    // The records are then written as they come, on this thread.
  }
}

bool RecordSink::Write(std::string_view records) {
  if (leader_ != nullptr) {
    leader_->Then([this, text = std::string(records)] { WriteNow(text); });
    return is_ok();
  }
  if (!thread_.joinable()) return WriteNow(records);
  const bool is_queued = Queue(Queued{std::string(records), mark_, {}});
  if (is_counting_) ++mark_.records;
  return is_queued;
}

void RecordSink::Then(std::function<void()> step) {
  if (!thread_.joinable()) {
    if (is_ok()) step();
    return;
  }
  Queue(Queued{{}, mark_, std::move(step)});
}

void RecordSink::Mark(std::uint64_t lines, std::uint64_t records, bool is_counting) {
  mark_ = Counts{lines, records};
  is_counting_ = is_counting;
}

bool RecordSink::Queue(Queued item) {
  if (!is_ok()) return false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    was_taken_.wait(lock, [this] { return queue_.size() < kQueued || !is_ok(); });
    if (!is_ok()) return false;
    queue_.push_back(std::move(item));
    has_news_.store(true, std::memory_order_release);
  }
  was_queued_.notify_one();
  return true;
}

void RecordSink::Finish() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    is_closed_ = true;
    has_news_.store(true, std::memory_order_release);
  }
  was_queued_.notify_one();
  thread_.join();
  queue_.clear();
}

void RecordSink::WriteQueued() {
  std::deque<Queued> taken;
  for (;;) {
    // Before it sleeps, this thread looks for more for a while: a caller
    // that hands records over one by one, each as it is complete, then
    // rarely has a sleeping thread to wake, which costs it far more than
    // the record's own write.
    const auto until = std::chrono::steady_clock::now() + kLookingFor;
    while (!has_news_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      was_queued_.wait(lock, [this] { return !queue_.empty() || is_closed_; });
      if (queue_.empty()) return;
      taken.swap(queue_);
      has_news_.store(is_closed_, std::memory_order_relaxed);
    }
    was_taken_.notify_one();
    for (const Queued& item : taken) {
      if (item.step) {
        item.step();
      } else if (!WriteNow(item.records)) {
        failed_at_ = item.counts;
        // The caller may wait for room that is no longer needed.
        { const std::lock_guard<std::mutex> lock(mutex_); }
        was_taken_.notify_one();
        return;
      }
    }
    taken.clear();
  }
}

bool RecordSink::WriteNow(std::string_view records) {
  if (!is_ok()) return false;
  errno = 0;
  out_.write(records.data(), static_cast<std::streamsize>(records.size()));
  out_.flush();
  if (!out_) {
    error_ = errno;
    is_failed_.store(true, std::memory_order_release);
  }
  return is_ok();
}

bool WriteUnmatched(std::ostream& out, const TimestampList& list, std::string_view line_end,
                    std::span<const std::uint8_t> left_out, std::vector<std::size_t>* control,
                    std::size_t first, std::size_t end, bool are_rows_over_lines) {
  for (std::size_t entry = first; entry < std::min(end, list.size()) && out; ++entry) {
    const bool is_left_out = entry < left_out.size() && left_out[entry] != 0;
    if (!list.is_untaken(entry) && !is_left_out) continue;
    const std::string_view text = list.text(entry);
    // The LFs of a table's row whose quoted field runs over several lines
    // are the row's own, as it stood in the file.
    if (std::any_of(text.begin(), text.end(), [are_rows_over_lines](char c) {
          return (c != '\n' || !are_rows_over_lines) && IsControlCharacter(c);
        })) {
      if (control != nullptr) control->push_back(entry);
      continue;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.write(line_end.data(), static_cast<std::streamsize>(line_end.size()));
  }
  return static_cast<bool>(out);
}

}  // namespace epochsieve
