#include "run/run.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "events/event_file.h"
#include "events/event_format.h"
#include "events/photos.h"
#include "events/table_reader.h"
#include "filter/filter.h"
#include "filter/log_statistics.h"
#include "filter/log_values.h"
#include "filter/records.h"
#include "filter/values.h"
#include "io/lookahead.h"
#include "log/header.h"
#include "log/log_start.h"
#include "output/format_writer.h"
#include "output/photo_paths.h"
#include "platform/input_buffer.h"
#include "platform/read_at.h"
#include "platform/text_mode.h"
#include "prepass/prepass.h"
#include "run/doubts.h"
#include "run/files.h"
#include "run/photo_files.h"
#include "run/quote.h"
#include "run/warnings.h"
#include "stamps/moment.h"
#include "stamps/stamp.h"
#include "stamps/time_scale.h"
#include "stamps/timestamp_index.h"
#include "stamps/timestamp_list.h"

namespace epochsieve {

namespace {

constexpr char kVersion[] = "Epochsieve " EPOCHSIEVE_VERSION;

// What an event file is, in a warning.
std::string_view DescribeEventFormat(EventFormat format) {
  switch (format) {
  case EventFormat::kStamps:
    return "a list of stamps";
  case EventFormat::kMrk:
    return "a drone's timestamp file (mrk)";
  case EventFormat::kRinex:
    return "a receiver's observation file (rinex)";
  case EventFormat::kTable:
    return "a table";
  }
  return "";
}

// The start of an input, read ahead of the stream that reads it: what is
// looked at stays to be read.
class BufferLookahead final : public Lookahead {
 public:
  explicit BufferLookahead(InputBuffer& buffer) : buffer_(buffer) {}

  std::string_view bytes() const override { return buffer_.ahead(); }
  bool More(std::size_t limit) override { return buffer_.ReadAhead(limit) > 0; }

 private:
  InputBuffer& buffer_;
};

// The start of an input as far as it has been read ahead, looked at further
// only where that cannot wait on a writer: a live input is not read on.
class HeldLookahead final : public Lookahead {
 public:
  HeldLookahead(InputBuffer& buffer, bool is_live) : buffer_(buffer), is_live_(is_live) {}

  std::string_view bytes() const override { return buffer_.ahead(); }
  bool More(std::size_t limit) override { return !is_live_ && buffer_.ReadAhead(limit) > 0; }

 private:
  InputBuffer& buffer_;
  bool is_live_;
};

// Whether a list of stamps looks like a solution log: three numbers after
// most of its first readable stamps, or a column line among its comments.
EpochShape ShapeOfList(const TimestampList& list, bool has_column_line) {
  EpochShape shape;
  for (std::size_t entry = 0; entry < list.size() && shape.sampled() < EpochShape::kSample;
       ++entry) {
    if (list.is_readable(entry)) shape.Add(StartsWithThreeNumbers(list.label(entry), " \t,;"));
  }
  if (has_column_line) shape.AddColumnLine();
  return shape;
}

using StepResult = std::optional<Failure>;

// One run, as the steps that make it; each step fills in what the later ones
// use, and the first failure ends the run.
class RunSteps {
 public:
  RunSteps(const Options& options, const Console& console)
      : options_(options),
        console_(console),
        err_(console.err),
        pos_("pos file", InputTarget(options.pos_path)),
        timestamps_("timestamp file", InputTarget(options.timestamp_path)),
        output_("output file", OutputTarget(options.output_path), console.out),
        timestamp_warnings_(console.err, options.timestamp_path),
        pos_warnings_(console.err, options.pos_path) {
    if (!options.unmatched_path.empty()) {
      unmatched_.emplace("unmatched file", OutputTarget(options.unmatched_path), console.out);
    }
  }

  // Both inputs are opened and the list is loaded before any output is
  // opened, and every output is opened before any is truncated, so neither a
  // mistyped input nor a mistyped output costs an existing file.
  StepResult Run() {
    using Step = StepResult (RunSteps::*)();
    for (const Step step :
         {&RunSteps::WarnOfIgnoredArguments, &RunSteps::OpenInputs, &RunSteps::ReadLogHeader,
          &RunSteps::LoadList, &RunSteps::IndexList, &RunSteps::CheckDestinations,
          &RunSteps::OpenOutputs, &RunSteps::Filter, &RunSteps::FinishOutput,
          &RunSteps::WriteUnmatchedFile, &RunSteps::WarnOfDoubts, &RunSteps::WriteSummary}) {
      if (StepResult failure = (this->*step)()) {
        // The two paths given the other way round are the likelier cause.
        if (IsSwappedAtFailure()) {
          WarnOfRun(SwappedWarning(options_.pos_path, options_.timestamp_path));
        }
        AbandonOutputs(*failure);
        return failure;
      }
    }
    return std::nullopt;
  }

  /// After a run that succeeded: the message of a run in which fewer events
  /// took a record than --min-matched asks for; empty when there is none.
  std::optional<std::string> BelowMinimum() const {
    if (!options_.min_matched) return std::nullopt;
    const std::uint64_t readable = Readable();
    // An event whose record the format left out is not in the output file.
    const std::uint64_t matched = list_->size() - list_->untaken_count() - LeftOutEntries();
    if (!IsBelowMinimum(matched, readable, *options_.min_matched)) return std::nullopt;
    return BelowMinimumMessage(matched, readable, *options_.min_matched);
  }

 private:
  StepResult WarnOfIgnoredArguments() {
    for (const std::string& argument : options_.ignored_arguments) {
      err_ << kProgram << ": warning: argument '" << QuoteForMessage(argument)
           << "' after the output file is ignored\n";
    }
    return std::nullopt;
  }

  StepResult OpenInputs() {
    if (StepResult failure = pos_.Open(console_)) return failure;
    if (StepResult failure = timestamps_.Open(console_)) return failure;
    are_inputs_open_ = true;
    if (StepResult failure = CheckPhotoList()) return failure;
    if (IsGzip(pos_)) {
      return Failure{"cannot read pos file", pos_.target().argument,
                     GzipReason(pos_, "- " + ShellWord(options_.timestamp_path))};
    }
    if (IsGzip(timestamps_)) {
      return Failure{"cannot read timestamp file", timestamps_.target().argument,
                     GzipReason(timestamps_, ShellWord(options_.pos_path) + " -")};
    }
    return std::nullopt;
  }

  // The check of WarnOfDoubts for a run that stops with an error, on what
  // has been read of the two files: the whole list and the pos file as far
  // as the filter read it, or else the start of each.
  bool IsSwappedAtFailure() {
    if (!are_inputs_open_) return false;
    EpochShape timestamps;
    if (is_timestamp_shape_known_) {
      timestamps = timestamp_shape_;
    } else if (const auto shape = ShapeOfTimestampStart()) {
      timestamps = *shape;
    } else {
      return false;
    }
    if (!timestamps.LooksLikeLog()) return false;
    if (is_filtered_) return !filtered_.log.LooksLikeLog();
    const auto log = StatisticsOfPosStart();
    return log && !log->LooksLikeLog();
  }

  // The shape of the stamps at the start of the timestamp file, when it is
  // read as a list of stamps and has not been read yet.
  std::optional<EpochShape> ShapeOfTimestampStart() {
    InputBuffer* buffer = timestamps_.buffer();
    if (is_timestamp_read_ || buffer == nullptr) return std::nullopt;
    HeldLookahead lookahead(*buffer, timestamps_.is_live());
    const EventFormat format = options_.events
                                   ? *options_.events
                                   : LookAtEventFormat(lookahead, InputOptionsOf(timestamps_));
    if (format != EventFormat::kStamps) return std::nullopt;
    LookaheadBuffer bytes(lookahead, kMaxLogStartBytes);
    std::istream in(&bytes);
    TimestampList list;
    bool has_column_line = false;
    LoadTimestampList(
        in, list, LookaheadOptions(InputOptionsOf(timestamps_)),
        [](std::uint64_t, StampProblem, std::string_view) {},
        [&has_column_line](std::string_view line) {
          if (IsColumnLine(line)) has_column_line = true;
        });
    return ShapeOfList(list, has_column_line);
  }

  // The statistics of the start of the pos file, when the filter has not
  // read it yet.
  std::optional<LogStatistics> StatisticsOfPosStart() {
    InputBuffer* buffer = pos_.buffer();
    if (buffer == nullptr) return std::nullopt;
    HeldLookahead lookahead(*buffer, pos_.is_live());
    LookaheadBuffer bytes(lookahead, kMaxLogStartBytes);
    std::istream in(&bytes);
    TimestampList none;
    TimestampIndex index(none);
    std::ostream nowhere(nullptr);
    FilterOptions filter_options;
    filter_options.input = LookaheadOptions(InputOptionsOf(pos_));
    return FilterStream(in, nowhere, index, filter_options,
                        [](std::uint64_t, StampProblem, std::string_view) {})
        .log;
  }

  // A list of photos read from one of the inputs would make photos of its
  // lines: each line of a drone's timestamp file a photo's path, say.
  StepResult CheckPhotoList() const {
    if (options_.photos_path.empty()) return std::nullopt;
    const Target list = InputTarget(options_.photos_path);
    constexpr char kWhat[] = "cannot open photo list";
    if (timestamps_.IsSameFileAs(list))
      return Failure{kWhat, list.argument, "it is the timestamp file"};
    if (pos_.IsSameFileAs(list)) return Failure{kWhat, list.argument, "it is the pos file"};
    return std::nullopt;
  }

  // An input that starts as gzip does, read as text, gives nothing but
  // warnings about its bytes: it is refused before any output is opened.
  static bool IsGzip(Source& source) {
    constexpr std::string_view kGzipMagic = "\x1f\x8b";
    InputBuffer* buffer = source.buffer();
    if (buffer == nullptr) return false;
    while (buffer->ahead().size() < kGzipMagic.size() && buffer->ReadAhead(kGzipMagic.size()) > 0) {
    }
    return buffer->ahead().starts_with(kGzipMagic);
  }

  // How to read a compressed input: through gzip, on standard input, with
  // the other paths of the run (`others`: the timestamp file or the pos
  // file, either side of the "-").
  std::string GzipReason(const Source& source, const std::string& others) const {
    const Target& target = source.target();
    if (target.is_standard()) return "it is gzip-compressed; pipe it through gzip -dc";
    return "it is gzip-compressed; gzip -dc " + ShellWord(target.argument) + " | " + kProgram +
           " " + others + " " + ShellWord(options_.output_path);
  }

  // The pos file's header, from the lines before its first epoch, read ahead
  // of the filter: it names the log's time scale, onto which the listed
  // stamps are moved, and what its values are.
  StepResult ReadLogHeader() {
    // Interpolation without a window given takes the log's usual epoch
    // interval, from the moments of its first epochs: set here, before the
    // list and its index are made and the pre-pass reads with it.
    const bool is_window_of_log =
        options_.mode == MatchMode::kInterpolate && !options_.is_window_given;
    window_ = options_.window;
    if (InputBuffer* buffer = pos_.buffer()) {
      BufferLookahead lookahead(*buffer);
      LogStartOptions start_options;
      start_options.input = InputOptionsOf(pos_);
      if (is_window_of_log) start_options.epochs = kIntervalEpochs;
      LogStart start = ReadLogStart(lookahead, start_options);
      header_ = std::move(start.header);
      if (is_window_of_log) {
        if (const auto interval_ms = UsualIntervalMs(start.epochs)) {
          window_ = std::min(static_cast<double>(*interval_ms) / 1000.0, kMaxWindow);
          is_window_of_log_ = true;
        }
      }
    }
    // A read that failed is the reason the header says nothing; seen here,
    // it costs no output.
    if (StepResult failure = pos_.ReadFailure()) return failure;
    if (options_.time_scale && !header_.scale) {
      pos_warnings_.WarnOfFile("the header names no time scale; the log is taken as GPST");
    }
    // The formats give positions in degrees as --geodetic does, from a log
    // whose header names its coordinates.
    const bool is_format = options_.format != OutputFormat::kRecords;
    if (options_.is_geodetic || is_format) {
      constexpr char kWhat[] = "cannot give positions in degrees from pos file";
      if (header_.form == CoordinateForm::kNone && options_.is_geodetic) {
        return Failure{kWhat, pos_.target().argument, "its header names no coordinates"};
      }
      if (header_.form == CoordinateForm::kBaseline && !header_.reference) {
        return Failure{kWhat, pos_.target().argument,
                       "its header gives no reference position for the baseline"};
      }
      pos_warnings_.set_coordinates(CoordinateFormName(header_.form));
    }
    MakeFormatRows();
    if (rows_ && rows_->is_position_unnamed && !options_.is_geodetic) {
      pos_warnings_.WarnOfFile(
          "the header names no coordinates; values 1 to 3 are taken as latitude, longitude and "
          "height");
    }
    const TimeScale log_scale = TimeScaleOf(header_.scale.value_or(LogScale::kGpst));
    list_.emplace(window_, StampShift{options_.time_scale.value_or(log_scale), log_scale,
                                      options_.offset_ms});
    return std::nullopt;
  }

  // The timestamp file as the format it is given or shows at its start.
  StepResult LoadList() {
    format_ = options_.events ? *options_.events : LookAtFormat();
    if (const auto given = TableOptionsGiven(options_);
        !given.empty() && format_ != EventFormat::kTable) {
      // A table whose first line is not taken for a header row may be named.
      const bool is_maybe_table = format_ == EventFormat::kStamps && !options_.events;
      timestamp_warnings_.WarnOfFile(
          "read as " + std::string(DescribeEventFormat(format_)) +
          ", not a table: " + NamesOf(given) + (given.size() == 1 ? " is" : " are") + " ignored" +
          (is_maybe_table ? " ('--events table' reads it as a table)" : ""));
    }
    if (format_ != EventFormat::kStamps) return LoadEvents();
    if (!options_.photos_path.empty()) {
      return Failure{"cannot pair photos with timestamp file", timestamps_.target().argument,
                     "it is a list of stamps; '--events table' reads it as a table of events"};
    }
    return LoadStamps();
  }

  // The format the timestamp file's first lines show, looked at ahead of
  // its reading; a stream that cannot be looked at is read as stamps.
  EventFormat LookAtFormat() {
    InputBuffer* buffer = timestamps_.buffer();
    if (buffer == nullptr) return EventFormat::kStamps;
    BufferLookahead lookahead(*buffer);
    return LookAtEventFormat(lookahead, InputOptionsOf(timestamps_));
  }

  // A list of stamps, read as it always was.
  StepResult LoadStamps() {
    is_timestamp_read_ = true;
    loaded_ = LoadTimestampList(
        timestamps_.stream(), *list_, InputOptionsOf(timestamps_),
        [this](std::uint64_t line, StampProblem problem, std::string_view text) {
          timestamp_warnings_.Warn(line, problem, text);
        },
        [this](std::string_view line) {
          if (IsColumnLine(line)) is_timestamp_column_line_ = true;
        },
        [this](std::uint64_t line_number, std::string_view line) {
          if (table_time_line_ == 0 && BeginsWithTableTime(line, &is_table_time_zoned_)) {
            table_time_line_ = line_number;
            table_time_text_ = line;
          }
        });
    if (StepResult failure = timestamps_.ReadFailure()) return failure;
    if (!loaded_.is_read_ok) {
      return Failure{"cannot read timestamp file", timestamps_.target().argument,
                     Reason(loaded_.error)};
    }
    timestamp_warnings_.WarnOfTheRest();
    if (loaded_.has_lone_cr) WarnOfLoneCr(timestamp_warnings_, timestamps_);
    WarnOfTableTime();
    if (list_->size() > 0 && loaded_.unreadable == list_->size()) {
      timestamp_warnings_.WarnOfFile("no line holds a readable time stamp");
    }
    timestamp_shape_ = ShapeOfList(*list_, is_timestamp_column_line_);
    is_timestamp_shape_known_ = true;
    return std::nullopt;
  }

  // A list of stamps reads its lines at fixed places and on one scale: a
  // line written as a table writes its times loses what a table reads.
  void WarnOfTableTime() {
    if (table_time_line_ == 0) return;
    const std::string stamp = "stamp '" + QuoteForMessage(table_time_text_) + "' ";
    const std::string scale = FormatTimeScale(list_->shift().from);
    timestamp_warnings_.WarnOfLine(
        table_time_line_,
        is_table_time_zoned_
            ? stamp + "names a zone, which a list of stamps does not read: it is taken on " +
                  scale + " ('--events table' reads the zone)"
            : stamp +
                  "is written as a table's time: a list of stamps reads its date and time "
                  "to the millisecond, on " +
                  scale + " ('--events table' reads it as a table)");
  }

  // An event file: its events moved onto the log's scale, labelled by
  // their photos when --photos gives them.
  StepResult LoadEvents() {
    const std::string& argument = timestamps_.target().argument;
    const TimeScale log_scale = TimeScaleOf(header_.scale.value_or(LogScale::kGpst));
    const EventShift shift{options_.time_scale.value_or(log_scale), log_scale, options_.offset_ms};
    // Photos are paired with the events of the whole file; without them,
    // each event is listed as it is read, and the file keeps only the
    // unreadable ones, for their warnings.
    const bool is_kept = !options_.photos_path.empty();
    is_timestamp_read_ = true;
    std::size_t entries = 0;
    std::vector<UnreadableEvent> unreadable_events;
    bool is_any_week = false;
    EventFile file =
        is_kept ? ReadEventFile(timestamps_.stream(), format_, options_.table,
                                InputOptionsOf(timestamps_))
                : ReadEventFile(
                      timestamps_.stream(), format_, options_.table, InputOptionsOf(timestamps_),
                      [this, &shift, &entries, &unreadable_events, &is_any_week](
                          EventLine& event, std::string_view line) {
                        if (const auto* entry = std::get_if<EventEntry>(&event)) {
                          ListEntry(*entry, line, entry->label, shift, *list_);
                          ++entries;
                          if (IsGpsWeekOfTable(*entry)) is_any_week = true;
                        } else if (auto* unreadable = std::get_if<UnreadableEvent>(&event)) {
                          list_->AddEvent(line, unreadable->label, std::nullopt);
                          unreadable_events.push_back(std::move(*unreadable));
                        }
                      });
    if (!is_kept) {
      file.unreadable = std::move(unreadable_events);
    } else {
      entries = file.entries.size();
      for (const EventEntry& entry : file.entries) {
        if (IsGpsWeekOfTable(entry)) is_any_week = true;
      }
    }
    if (StepResult failure = timestamps_.ReadFailure()) return failure;
    if (!file.is_read_ok)
      return Failure{"cannot read timestamp file", argument, Reason(file.error)};
    if (file.problem) return Failure{"cannot read timestamp file", argument, *file.problem};
    loaded_.lines = file.lines;
    loaded_.unreadable = file.unreadable.size();
    WarnOfIgnoredTimeScale(file, is_any_week);
    // In line order: a record cut short may hold an event that cannot be
    // read.
    std::size_t next_short = 0;
    for (const UnreadableEvent& event : file.unreadable) {
      for (; next_short < file.short_records.size() &&
             file.short_records[next_short].line <= event.line;
           ++next_short) {
        timestamp_warnings_.WarnOfShortRecord(file.short_records[next_short]);
      }
      timestamp_warnings_.WarnOfEvent(event.line, event.reason);
    }
    for (; next_short < file.short_records.size(); ++next_short)
      timestamp_warnings_.WarnOfShortRecord(file.short_records[next_short]);
    timestamp_warnings_.WarnOfTheRest();
    if (file.has_lone_cr) WarnOfLoneCr(timestamp_warnings_, timestamps_);
    if (entries == 0 && file.unreadable.empty()) {
      timestamp_warnings_.WarnOfFile("read as " + std::string(DescribeEventFormat(format_)) +
                                     ", it holds no event");
    } else if (entries == 0) {
      // A table by its first line alone may be a list of stamps after a note.
      const bool is_table_by_first_line = format_ == EventFormat::kTable && !options_.events;
      timestamp_warnings_.WarnOfFile(
          std::string("no line holds a readable event") +
          (is_table_by_first_line ? "; read as a table by its first line: --time-column names "
                                    "the column of the time, '--events stamps' reads stamps"
                                  : ""));
    }
    if (!is_kept) {
      // A drone's events are labelled by their photo indices, which name no
      // photo: a format that names every photo leaves them out.
      if (format_ == EventFormat::kMrk && rows_ && NamesEveryPhoto(options_.format)) {
        rows_->writer = std::make_unique<PhotoPathWriter>(std::move(rows_->writer));
        is_named_by_index_ = true;
      }
      return std::nullopt;
    }
    std::vector<std::string> labels;
    if (StepResult failure = PairPhotosWith(file, labels)) return failure;
    ListEvents(file, shift, labels, *list_);
    return std::nullopt;
  }

  // A table's time given as a GPS week and its seconds: the only one of a
  // table on GPS time, which no zone names.
  bool IsGpsWeekOfTable(const EventEntry& entry) const {
    return format_ == EventFormat::kTable && entry.scale == kGpsTime;
  }

  // The times of a drone's timestamp file, of a receiver's event marks and
  // a table's GPS weeks are on the scale they name; --time-scale does not
  // move them.
  void WarnOfIgnoredTimeScale(const EventFile& file, bool is_any_week) {
    if (!options_.time_scale) return;
    if (is_any_week) {
      timestamp_warnings_.WarnOfFile(
          "--time-scale is ignored for the times given as a GPS week and its seconds: they are "
          "GPS time");
    }
    if (format_ == EventFormat::kMrk) {
      timestamp_warnings_.WarnOfFile(
          "--time-scale is ignored: the times of a drone's timestamp file are GPS time");
    } else if (format_ == EventFormat::kRinex) {
      timestamp_warnings_.WarnOfFile(
          "--time-scale is ignored: the times of a RINEX file are on the scale its header "
          "names" +
          (file.scale ? " (" + FormatTimeScale(*file.scale) + ")" : std::string()));
    }
  }

  // The photos of --photos paired with the events: their labels, the
  // warnings of photos and events that go without, and the photos' paths
  // for the formats. Different counts paired in order are an error.
  StepResult PairPhotosWith(const EventFile& file, std::vector<std::string>& labels) {
    auto listed = ListPhotos(options_.photos_path, console_);
    if (auto* failure = std::get_if<Failure>(&listed)) return std::move(*failure);
    const PhotoList& list = std::get<PhotoList>(listed);
    WarnOfUnnamed(list.unnamed);
    const std::vector<std::string>& photos = list.photos;
    photo_paths_ = photos;
    const PhotoPairing pairing =
        PairPhotos(photos, file.entries, file.unreadable, format_ == EventFormat::kMrk);
    if (pairing.unindexed_photo && !pairing.mismatch) {
      WarnOfRun(QuoteForMessage(photos[*pairing.unindexed_photo]) +
                ": its number is no photo index of '" + QuoteForMessage(options_.timestamp_path) +
                "', so the photos are paired with the events in order, not by their numbers");
    }
    if (pairing.mismatch) {
      return Failure{"cannot pair the photos of '" + QuoteForMessage(options_.photos_path) +
                         "' with timestamp file",
                     timestamps_.target().argument, DescribeMismatch(*pairing.mismatch)};
    }
    WarnOfUnpaired(file, pairing, photos);
    labels = PhotoLabels(file, pairing, photos);
    if (rows_) {
      auto writer = std::make_unique<PhotoPathWriter>(std::move(rows_->writer));
      for (std::size_t e = 0; e < file.entries.size(); ++e) {
        const std::size_t photo = pairing.photo_of_event[e];
        if (photo != PhotoPairing::kNone)
          writer->AddPhoto(file.entry_lines[e], labels[e], photos[photo]);
      }
      rows_->writer = std::move(writer);
    }
    return std::nullopt;
  }

  // The lines of a list of photos that name none, which the pairing goes
  // without.
  void WarnOfUnnamed(const std::vector<UnnamedPhotoLine>& unnamed) {
    const std::string path = QuoteForMessage(options_.photos_path);
    CountedWarnings warnings(err_);
    for (const UnnamedPhotoLine& line : unnamed) {
      warnings.Warn(path + ':' + std::to_string(line.line) + ": the line '" +
                    QuoteForMessage(line.text) +
                    "' holds a tab or a control character and names no photo");
    }
    warnings.WarnOfTheRest(path, "lines that name no photo");
  }

  // Paired by the index: each event without its photo, each photo without
  // its event (that of a line that cannot be read).
  void WarnOfUnpaired(const EventFile& file, const PhotoPairing& pairing,
                      const std::vector<std::string>& photos) {
    const std::string path = QuoteForMessage(options_.timestamp_path);
    const std::string folder = QuoteForMessage(options_.photos_path);
    CountedWarnings warnings(err_);
    for (const std::size_t e : pairing.events_without_photo) {
      const EventEntry& event = file.entries[e];
      const std::string label = QuoteForMessage(event.label);
      warnings.Warn(path + ':' + std::to_string(event.line) + ": no photo of '" + folder +
                    "' has the index " + label + "; the event keeps " + label + " as its label");
    }
    for (const std::size_t p : pairing.photos_without_event) {
      const std::string_view index = IndexNumber(LastDigitGroup(photos[p]).value_or(""));
      std::uint64_t line = 0;
      for (const UnreadableEvent& unreadable : file.unreadable) {
        if (line == 0 && !unreadable.label.empty() && IndexNumber(unreadable.label) == index)
          line = unreadable.line;
      }
      warnings.Warn(QuoteForMessage(photos[p]) + ": its event, " + path + ':' +
                    std::to_string(line) + ", cannot be read; the photo gets no record");
    }
    warnings.WarnOfTheRest(folder, "photos without an event or events without a photo");
  }

  // The matcher and the pre-pass's workers ask the index; it is built once,
  // before either starts, and the workers only read it.
  StepResult IndexList() {
    index_.emplace(*list_);
    return std::nullopt;
  }

  // Writing the pos file would destroy the input before it is read, and two
  // outputs in one file would garble both. The pos file is the one that was
  // opened, which its name may no longer lead to.
  StepResult CheckDestinations() {
    const Target& output = output_.target();
    if (pos_.IsSameFileAs(output)) {
      return Failure{"cannot open output file", output.argument, "it is the pos file"};
    }
    if (const auto photo = PhotoInputOf(output)) {
      return Failure{"cannot open output file", output.argument, *photo};
    }
    if (!unmatched_) return std::nullopt;
    const Target& unmatched = unmatched_->target();
    if (pos_.IsSameFileAs(unmatched)) {
      return Failure{"cannot open unmatched file", unmatched.argument, "it is the pos file"};
    }
    if (const auto photo = PhotoInputOf(unmatched)) {
      return Failure{"cannot open unmatched file", unmatched.argument, *photo};
    }
    if (IsSameTarget(unmatched, output)) {
      return Failure{"cannot open unmatched file", unmatched.argument, "it is the output file"};
    }
    return std::nullopt;
  }

  // Why `output` may not be written when it is what --photos gave: the list
  // of photos (read whole before any output is opened, but the user's list
  // all the same) or one of the photos themselves; empty when it is none.
  std::optional<std::string> PhotoInputOf(const Target& output) const {
    if (options_.photos_path.empty()) return std::nullopt;
    const Target list = InputTarget(options_.photos_path);
    std::error_code error;
    const bool is_folder = !list.is_standard() && std::filesystem::is_directory(list.path, error);
    if (!is_folder && IsSameTarget(list, output)) return "it is the photo list";
    for (const std::string& photo : photo_paths_) {
      if (IsSameTarget(InputTarget(photo), output)) {
        return "it is the photo '" + QuoteForMessage(photo) + "'";
      }
    }
    return std::nullopt;
  }

  StepResult OpenOutputs() {
    StepResult failure = output_.Open(console_);
    if (!failure && unmatched_) failure = unmatched_->Open(console_);
    if (!failure) failure = output_.Truncate();
    if (!failure && unmatched_) failure = unmatched_->Truncate();
    if (failure) {
      output_.Discard();
      if (unmatched_) unmatched_->Discard();
    }
    are_outputs_open_ = !failure;
    return failure;
  }

  // After a failure once the outputs were opened: each file the run
  // created is removed again, and each output that stays (a file that
  // existed, standard output) without all it was to hold is named in the
  // failure as incomplete, unless the failure is the writing of it or it is
  // a terminal or the null device.
  void AbandonOutputs(Failure& failure) {
    if (!are_outputs_open_) return;
    std::vector<std::string> incomplete;
    for (Destination* output : {&output_, unmatched_ ? &*unmatched_ : nullptr}) {
      if (output == nullptr) continue;
      const bool is_failed = output->has_failed();
      if (output->Discard() || output->is_closed() || is_failed) continue;
      if (output->is_character_device()) continue;
      incomplete.push_back(output->what() + " '" + QuoteForMessage(output->target().argument) +
                           "'");
    }
    if (incomplete.empty()) return;
    std::vector<std::string_view> names(incomplete.begin(), incomplete.end());
    failure.reason +=
        "; " + NamesOf(names) + (incomplete.size() == 1 ? " is" : " are") + " incomplete";
  }

  // What the filter is told: the form of the records, the mode, and the
  // log's values as its header names them.
  FilterOptions FilterOptionsOfRun() const {
    FilterOptions filter_options;
    filter_options.input = InputOptionsOf(pos_);
    filter_options.format.values = options_.values;
    filter_options.format.is_labelled = options_.is_labelled;
    filter_options.format.is_lever_arm_on = options_.is_lever_arm_on;
    filter_options.format.line_end = PlatformLineEnd();
    filter_options.mode = options_.mode;
    filter_options.format.log = LogValuesOf(header_, IsGeodetic());
    filter_options.format.rows = rows_;
    if (!rows_ && options_.is_labelled) filter_options.format.left_out = records_left_out_;
    filter_options.max_gap_ms = options_.max_gap_ms;
    return filter_options;
  }

  StepResult Filter() {
    const FilterOptions filter_options = FilterOptionsOfRun();
    if (rows_) {
      // What begins the file is written before any record, even when none
      // follows.
      std::string begin;
      rows_->writer->AppendBegin(begin);
      RecordSink sink(output_.stream());
      if (!sink.Write(begin)) {
        return Failure{"cannot write output file", options_.output_path, Reason(sink.error())};
      }
    }
    const auto on_warning = [this](std::uint64_t line, StampProblem problem,
                                   std::string_view stamp) {
      pos_warnings_.Warn(line, problem, stamp);
    };
    const std::optional<PrePass::File> file = PosByOffset();
    if (const unsigned workers = file ? PrePass::WorkersFor(file->size, options_.threads) : 0) {
      filtered_ =
          FilterWithPrePass(*file, output_.stream(), *index_, filter_options, workers, on_warning);
    } else {
      filtered_ =
          FilterStream(pos_.stream(), output_.stream(), *index_, filter_options, on_warning);
    }
    is_filtered_ = true;
    if (!filtered_.is_write_ok) {
      return Failure{"cannot write output file", options_.output_path, Reason(filtered_.error)};
    }
    if (rows_ && rows_->bad_position) {
      return Failure{"cannot write positions from pos file", pos_.target().argument,
                     "values 1 to 3 of the epoch at " + *rows_->bad_position +
                         " are no latitude, longitude and height"};
    }
    if (StepResult failure = pos_.ReadFailure()) return failure;
    if (!filtered_.is_read_ok) {
      return Failure{"cannot read pos file", pos_.target().argument,
                     filtered_.error == PrePass::kFileShrank ? "it shrank while being read"
                                                             : Reason(filtered_.error)};
    }
    pos_warnings_.WarnOfTheRest();
    if (filtered_.has_lone_cr) WarnOfLoneCr(pos_warnings_, pos_);
    // A log still being written may have been read up to the middle of a line.
    if (filtered_.is_last_line_unended) pos_warnings_.WarnOfFile("the last line has no line end");
    if (filtered_.groups == 0) {
      pos_warnings_.WarnOfFile("no line holds a date and time such as 2021/03/14 08:15:30.123");
    }
    return std::nullopt;
  }

  // The events left out of the output file, whichever its format.
  const std::vector<LeftOutRecord>& LeftOut() const {
    return rows_ ? rows_->left_out : *records_left_out_;
  }

  // The warning of each event left out of the file `what` names: the first
  // few in full, the rest counted, as for odd stamps.
  void WarnOfLeftOut(const std::vector<LeftOutRecord>& left_out, std::string_view what) {
    const std::string file = QuoteForMessage(timestamps_.target().argument);
    const std::size_t told = std::min<std::size_t>(left_out.size(), kMaxWarningsPerFile);
    for (std::size_t i = 0; i < told; ++i) {
      err_ << kProgram << ": warning: timestamp file '" << file << "': event '"
           << QuoteForMessage(left_out[i].event) << "' left out of the " << what << " file: ";
      if (left_out[i].reason == LeaveOut::kControl && left_out[i].name.empty()) {
        err_ << "the line holds a control character\n";
      } else if (left_out[i].reason == LeaveOut::kControl) {
        // A photo's name is no part of the event's line.
        err_ << "the name '" << QuoteForMessage(left_out[i].name)
             << "' holds a control character\n";
      } else {
        err_ << LeaveOutReason(left_out[i].reason) << '\n';
      }
    }
    if (left_out.size() > told) {
      err_ << kProgram << ": warning: timestamp file '" << file << "': " << left_out.size() - told
           << " more events left out of the " << what << " file\n";
    }
  }

  // What the format's file holds that a reader should know: names that a
  // spreadsheet would run, heights that are not what the format names.
  void WarnOfFormat() {
    const std::string output = QuoteForMessage(options_.output_path);
    const FormatWriter& writer = *rows_->writer;
    if (const std::size_t names = writer.formula_like_names()) {
      err_ << kProgram << ": warning: " << output << ": the name '"
           << QuoteForMessage(writer.first_formula_like_name()) << "'"
           << (names > 1 ? " and " + std::to_string(names - 1) + " more" : std::string())
           << " start" << (names > 1 ? "" : "s")
           << " with =, +, -, @, a tab or a CR, which a spreadsheet runs as a formula; the "
           << OutputFormatName(options_.format) << " file keeps the photos' names as they are\n";
    }
    if (options_.format == OutputFormat::kExiftool) {
      err_ << kProgram << ": warning: " << output
           << ": GPSAltitude is the height above the WGS84 ellipsoid, not above sea level as "
              "EXIF has it: off by the geoid's height, tens of metres in places\n";
    }
  }

  StepResult FinishOutput() {
    if (is_named_by_index_) {
      // Without photos, every event is left out alike: one warning for all.
      std::vector<LeftOutRecord> others;
      std::size_t unnamed = 0;
      for (const LeftOutRecord& record : LeftOut()) {
        if (record.reason == LeaveOut::kNoPhoto) {
          ++unnamed;
        } else {
          others.push_back(record);
        }
      }
      WarnOfLeftOut(others, OutputFormatName(options_.format));
      err_ << kProgram << ": warning: timestamp file '"
           << QuoteForMessage(timestamps_.target().argument) << "': " << unnamed
           << (unnamed == 1 ? " event" : " events") << " left out of the "
           << OutputFormatName(options_.format)
           << " file: without --photos their names would be the drone's photo indices; --photos "
              "names each after its photo\n";
    } else {
      WarnOfLeftOut(LeftOut(), OutputFormatName(options_.format));
    }
    if (rows_) {
      WarnOfFormat();
      std::string end;
      rows_->writer->AppendEnd(end);
      RecordSink sink(output_.stream());
      if (!sink.Write(end)) {
        return Failure{"cannot write output file", options_.output_path, Reason(sink.error())};
      }
    }
    return output_.Close();
  }

  // The formats give latitude, longitude and height whatever the log's
  // coordinates, as --geodetic does, when its header names them.
  bool IsGeodetic() const {
    return options_.is_geodetic || (rows_ && header_.form != CoordinateForm::kNone);
  }

  // The writer of the chosen format, with what the header says of the values.
  void MakeFormatRows() {
    if (options_.format == OutputFormat::kRecords) return;
    FormatLayout layout;
    layout.line_end = PlatformLineEnd();
    layout.scale_name = LogScaleName(header_.scale.value_or(LogScale::kGpst));
    std::vector<std::string> names;
    const bool is_named = header_.form != CoordinateForm::kNone;
    if (is_named) {
      names = {"latitude", "longitude", "height"};
      for (std::size_t column = 3; column < header_.columns.size(); ++column)
        names.push_back(header_.columns[column].name);
    }
    std::size_t reach = names.size();
    for (const ValueRange& range : options_.values)
      // An open range names the values the header names, and no more.
      reach = std::max(
          reach, static_cast<std::size_t>(range.last == kToLastValue ? range.first : range.last));
    for (std::size_t value = names.size(); value < reach; ++value)
      names.push_back("value" + std::to_string(value + 1));
    std::vector<std::string_view> views(names.begin(), names.end());
    ForEachSelectedValue(views, options_.values, [&layout](std::string_view name) {
      layout.value_names.emplace_back(name);
    });
    rows_ = std::make_shared<FormatRows>();
    rows_->writer = MakeFormatWriter(options_.format, std::move(layout));
    rows_->scale = TimeScaleOf(header_.scale.value_or(LogScale::kGpst));
    rows_->is_position_unnamed = !is_named;
    if (is_named) {
      rows_->sdn_value = header_.sdn_column;
      rows_->sde_value = header_.sde_column;
      rows_->sdu_value = header_.sdu_column;
    }
  }

  // The events the output file lacks: those that took no record, and those
  // whose record the format left out.
  StepResult WriteUnmatchedFile() {
    if (!unmatched_) return std::nullopt;
    std::vector<std::uint8_t> left_out(list_->size(), 0);
    for (const LeftOutRecord& record : LeftOut())
      if (record.entry < left_out.size()) left_out[record.entry] = 1;
    std::vector<std::size_t> entries;
    WriteUnmatched(unmatched_->stream(), *list_, PlatformLineEnd(), left_out, &entries);
    std::vector<LeftOutRecord> control;
    for (const std::size_t entry : entries) {
      // No name: the line is what the file holds.
      control.push_back(
          LeftOutRecord{std::string(list_->text(entry)), LeaveOut::kControl, {}, entry});
    }
    WarnOfLeftOut(control, "unmatched");
    return unmatched_->Close();
  }

  // The entries whose record the format left out.
  std::uint64_t LeftOutEntries() const { return LeftOut().size(); }

  // What the files and the counts say of a run that cannot be what was
  // meant, though every file was read and written.
  StepResult WarnOfDoubts() {
    const LogStatistics& log = filtered_.log;
    if (timestamp_shape_.LooksLikeLog() && !log.LooksLikeLog()) {
      WarnOfRun(SwappedWarning(options_.pos_path, options_.timestamp_path));
    }
    MatchAccount account;
    account.readable = Readable();
    account.matched = list_->size() - list_->untaken_count();
    for (std::size_t entry = 0; entry < list_->size(); ++entry) {
      if (!list_->is_readable(entry)) continue;
      const auto moment = EpochMilliseconds(list_->value(entry));
      if (!moment) continue;
      if (!account.events_earliest_ms || *moment < *account.events_earliest_ms) {
        account.events_earliest_ms = moment;
      }
      if (!account.events_latest_ms || *moment > *account.events_latest_ms) {
        account.events_latest_ms = moment;
      }
    }
    account.log_earliest_ms = log.earliest_ms();
    account.log_latest_ms = log.latest_ms();
    account.usual_interval_ms = log.UsualIntervalMs();
    account.scale = log.scale();
    account.window = window_;
    account.mode = options_.mode;
    if (const auto warning = FewMatchedWarning(account)) WarnOfRun(*warning);
    if (const auto warning = RealTimeWarning(filtered_.real_time)) WarnOfRun(*warning);
    // With --max-gap the gaps bridged are those it allows.
    if (!options_.max_gap_ms) {
      if (const auto warning = GapWarning(filtered_.gaps, log.UsualIntervalMs())) {
        WarnOfRun(*warning);
      }
    }
    return std::nullopt;
  }

  void WarnOfRun(std::string_view warning) { epochsieve::WarnOfRun(err_, warning); }

  std::uint64_t Readable() const { return list_->size() - loaded_.unreadable; }

  // The counts of a list of stamps as they always were; an event file's
  // events named so, and its unreadable lines apart from the pos file's.
  StepResult WriteSummary() {
    if (options_.is_summary) {
      const bool is_of_stamps = format_ == EventFormat::kStamps;
      const std::string_view entries = is_of_stamps ? "stamps" : "events";
      err_ << kProgram << ": " << filtered_.lines << " pos lines, " << list_->size() << ' '
           << entries << " listed, "
           << (rows_ ? rows_->writer->rows() : filtered_.records - records_left_out_->size())
           << " records written, " << list_->untaken_count() << ' ' << entries << " unmatched, ";
      if (is_of_stamps) {
        err_ << loaded_.unreadable + filtered_.unreadable << " unreadable stamps";
      } else {
        err_ << loaded_.unreadable << " unreadable events, " << filtered_.unreadable
             << " unreadable stamps";
      }
      if (rows_) err_ << ", " << rows_->left_out.size() << " left out";
      if (is_window_of_log_)
        err_ << ", window " << FormatWindow(window_) << " s (the log's epoch interval)";
      if (const auto check = RealTimeClause(filtered_.real_time)) err_ << ", " << *check;
      err_ << '\n';
    }
    return std::nullopt;
  }

  // A regular pos file, which the pre-pass can read in parts at once; pipes,
  // FIFOs and standard input are read in one pass as their data arrives.
  // The parts are read through the file that was opened, by offset, whatever
  // became of its name since.
  std::optional<PrePass::File> PosByOffset() const {
    const InputBuffer* buffer = pos_.buffer();
    if (pos_.target().is_standard() || buffer == nullptr || buffer->is_live()) return std::nullopt;
    const auto size = SizeOfRegularFile(*buffer);
    if (!size) return std::nullopt;
    return PrePass::File{*size,
                         [buffer](std::uint64_t offset, char* to, std::size_t count, int& error) {
                           return ReadAt(*buffer, offset, to, count, error);
                         }};
  }

  static InputOptions InputOptionsOf(const Source& source) {
    InputOptions options = PlatformInputOptions();
    options.is_live = source.is_live();
    return options;
  }

  const Options& options_;
  const Console& console_;
  std::ostream& err_;
  Source pos_;
  Source timestamps_;
  Destination output_;
  std::optional<Destination> unmatched_;
  // Made once the header has named the log's time scale.
  std::optional<TimestampList> list_;
  // The photos --photos gave, as their paths.
  std::vector<std::string> photo_paths_;
  std::optional<TimestampIndex> index_;
  LogHeader header_;
  // The match window: the one given, or the log's usual epoch interval.
  double window_ = kDefaultWindow;
  bool is_window_of_log_ = false;
  StampWarnings timestamp_warnings_;
  StampWarnings pos_warnings_;
  LoadResult loaded_;
  // What the timestamp file is read as.
  EventFormat format_ = EventFormat::kStamps;
  FilterResult filtered_;
  EpochShape timestamp_shape_;
  bool is_timestamp_column_line_ = false;
  // The first line of a list of stamps that begins with a table's time, and
  // whether that time names a zone.
  std::uint64_t table_time_line_ = 0;
  std::string table_time_text_;
  bool is_table_time_zoned_ = false;
  // The chosen format's writer; empty for the records.
  std::shared_ptr<FormatRows> rows_;
  // Every output is open, and truncated where it existed.
  bool are_outputs_open_ = false;
  // How far the inputs have been read, for the check of a failed run.
  bool are_inputs_open_ = false;
  bool is_timestamp_read_ = false;
  bool is_timestamp_shape_known_ = false;
  bool is_filtered_ = false;
  // The records that --label leaves out of the records file.
  std::shared_ptr<std::vector<LeftOutRecord>> records_left_out_ =
      std::make_shared<std::vector<LeftOutRecord>>();
  // A drone's events without photos, named by their indices alone.
  bool is_named_by_index_ = false;
};

}  // namespace

ExitStatus Run(const Options& options, const Console& console) {
  RunSteps steps(options, console);
  if (const StepResult failure = steps.Run()) {
    console.err << kProgram << ": " << failure->what << " '" << QuoteForMessage(failure->argument)
                << "': " << failure->reason << '\n';
    return kExitFileError;
  }
  if (const auto below = steps.BelowMinimum()) {
    console.err << kProgram << ": " << *below << '\n';
    return kExitFewMatched;
  }
  return kExitSuccess;
}

int RunMain(const std::vector<std::string>& arguments, const Console& console) {
  std::ostream& out = console.out;
  std::ostream& err = console.err;
  const auto parsed = ParseCommandLine(arguments);
  if (const auto* request = std::get_if<Request>(&parsed)) {
    switch (*request) {
    case Request::kHelp:
      out << HelpText();
      return out.flush() ? kExitSuccess : kExitFileError;
    case Request::kVersion:
      out << kVersion << '\n';
      return out.flush() ? kExitSuccess : kExitFileError;
    case Request::kUsage:
      out << kUsageLine;
      out.flush();
      return kExitUsage;
    }
  }
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    err << kProgram << ": " << error->message << '\n' << kUsageLine << '\n';
    return kExitUsage;
  }
  return Run(std::get<Options>(parsed), console);
}

}  // namespace epochsieve
