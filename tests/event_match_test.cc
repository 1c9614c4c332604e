// The matchers of a list of events against the plainest exact scan: every
// group against every event, by integer differences in half nanoseconds
// computed from the generated moments themselves, never from the texts.
// Random logs and events from fixed seeds, with events on the very edges of
// the window, duplicates, ties, wide windows, GPS-week logs with up to a
// dozen decimals, offsets and real-time positions; once in one pass and
// once through the pre-pass with workers and small blocks: the bytes, the
// taken events and the reports must be the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "events/lever_arm.h"
#include "filter/event_values.h"
#include "filter/filter.h"
#include "filter/log_values.h"
#include "filter/values.h"
#include "prepass/prepass.h"
#include "stamps/gps_week.h"
#include "stamps/timestamp_index.h"
#include "stamps/timestamp_list.h"
#include "test_calendar.h"

namespace epochsieve {
namespace {

// Every moment the scan handles is an integer count of half nanoseconds, the finest step WeekStamp
// writes. Edge cases such as half a nanosecond inside the window are then decided without
// rounding.
constexpr std::int64_t kHalfNsPerSecond = 2'000'000'000;
constexpr std::int64_t kHalfNsPerMs = 2'000'000;
constexpr std::int64_t kHalfNsPerUs = 2'000;

// 2021/03/14 08:00:00, and the start of GPS week 2149.
constexpr std::int64_t kDateBase = calendar::DaysFromCivil(2021, 3, 14) * 86400 + 8 * 3600;
constexpr std::int64_t kWeek = 2149;
// The 28800 s are eight hours. WeekStamp adds the same 28800 to the second of the week, so the two
// must change together, or the events would shift against the stamps of a week log.
constexpr std::int64_t kWeekBase = kGpsWeekEpochSeconds + kWeek * kSecondsPerWeek + 28800;

// The same moment twice: `at` is what the scan compares, `stamp` is the text the pipeline has to
// read. They must agree exactly, or the test would blame the matcher for an error of the
// generator.
struct GenGroup {
  std::int64_t at;  // half nanoseconds after the base
  std::string stamp;
  std::vector<std::string> tokens;
  bool is_week;
};

// Events lie on whole microseconds, since an EventMoment holds seconds and microseconds. Groups of
// a week log may be finer.
struct GenEvent {
  std::optional<std::int64_t> at_us;  // microseconds after the base; empty: unreadable
  std::optional<AntennaOffset> offset;
  std::optional<RealTimePosition> real_time;
};

struct Case {
  std::uint64_t seed = 0;
  bool is_week = false;
  std::int64_t window_ns = 100'000'000;
  MatchMode mode = MatchMode::kFirst;
  std::optional<std::int64_t> max_gap_ms;
  std::vector<std::string> lines;
  std::vector<GenGroup> groups;  // in pos-file order
  std::vector<GenEvent> events;
};

// What one run gives, from the pipeline or from the scan. The defaulted comparison takes
// `median_m` bit for bit, so the scan has to reach it through the same functions and from the same
// written digits.
struct Outcome {
  std::string output;
  std::vector<bool> is_untaken;
  std::uint64_t records = 0;
  std::uint64_t bridged = 0;
  std::int64_t widest_ms = 0;
  std::uint64_t compared = 0;
  std::optional<double> median_m;

  bool operator==(const Outcome&) const = default;
};

// `prefix` and the number: "L12".
std::string Numbered(const char* prefix, std::uint64_t number) {
  std::string text = prefix;
  text += std::to_string(number);
  return text;
}

std::string Two(std::int64_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(value));
  return text;
}

// "2021/03/14 08:15:30.123" for a moment on whole milliseconds.
std::string DateStamp(std::int64_t at) {
  // Groups of a date log move in steps of whole milliseconds, so this division loses nothing. For
  // example, 3'000'000'000 half nanoseconds are 1500 ms, written 08:00:01.500.
  const std::int64_t ms = at / kHalfNsPerMs;
  const auto t = calendar::CivilFromSeconds(kDateBase + ms / 1000);
  char text[40];
  std::snprintf(text, sizeof text, "%04d/%s/%s %s:%s:%s.%03d", static_cast<int>(t.year),
                Two(t.month).c_str(), Two(t.day).c_str(), Two(t.hour).c_str(),
                Two(t.minute).c_str(), Two(t.second).c_str(), static_cast<int>(ms % 1000));
  return text;
}

// "2149 28830.123456789" and the like for a moment on whole or half
// nanoseconds, with as many decimals as `style` asks for.
std::string WeekStamp(std::int64_t at, int style) {
  // 2'000'000'003 half nanoseconds split into 1 s and 3 half nanoseconds, hence 1 ns and an odd
  // half: "2149 28801.000000001" and then a 5.
  const std::int64_t seconds = at / kHalfNsPerSecond;
  const std::int64_t half_ns = at % kHalfNsPerSecond;
  const std::int64_t ns = half_ns / 2;
  char text[64];
  std::snprintf(text, sizeof text, "%lld %lld.%09lld", static_cast<long long>(kWeek),
                static_cast<long long>(28800 + seconds), static_cast<long long>(ns));
  std::string stamp = text;
  // The odd half is tested first, because shortening the text would drop it. The two shorter
  // styles apply just when the digits they cut are zeros, so the text keeps the exact value of
  // `at`.
  if (half_ns % 2 != 0) {
    stamp += '5';  // half a nanosecond more
  } else if (style == 1 && ns % 1'000'000 == 0) {
    stamp.resize(stamp.size() - 6);  // three decimals
  } else if (style == 2 && ns % 1000 == 0) {
    stamp.resize(stamp.size() - 3);  // six decimals
  }
  // Twelve decimals, or thirteen after the 5. The value is unchanged; the reader has to accept the
  // extra digits without letting them move the moment.
  if (style == 3) stamp += "000";  // zeros past the nanosecond
  return stamp;
}

std::string Coordinate(std::mt19937_64& random, double base, double spread, int decimals) {
  std::uniform_real_distribution<double> along(-spread, spread);
  char text[40];
  std::snprintf(text, sizeof text, "%.*f", decimals, base + along(random));
  return text;
}

// A case follows from its seed through the order of the draws, so a draw added or moved changes
// everything after it. The distributions are not fixed by the C++ standard, so another standard
// library may build other cases from the same seed.
Case Generate(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  // Both ends are included: pick(0, 2) gives 0, 1 or 2.
  const auto pick = [&random](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  Case c;
  c.seed = seed;
  c.is_week = pick(0, 2) == 0;
  const MatchMode modes[] = {MatchMode::kFirst, MatchMode::kNearest, MatchMode::kInterpolate};
  c.mode = modes[pick(0, 2)];
  // From a millisecond to a whole day. 123'456'789 ns is no whole number of microseconds, so no
  // event on a date log can lie exactly on that edge.
  const std::int64_t windows[] = {100'000'000, 50'000'000,        500'000'000,        1'000'000'000,
                                  123'456'789, 3'600'000'000'000, 86'400'000'000'000, 1'000'000};
  c.window_ns = windows[pick(0, 7)];
  // Gaps in the log are whole tenths of a second: some exactly this wide.
  if (c.mode == MatchMode::kInterpolate && pick(0, 2) == 0) c.max_gap_ms = pick(1, 30) * 100;

  // The log: about ten epochs a second, some repeated or out of order, some
  // gaps, sometimes two groups on a line.
  const int lines = static_cast<int>(pick(1, 120));
  std::int64_t at = pick(0, 20) * kHalfNsPerMs * 100;
  for (int i = 0; i < lines; ++i) {
    std::string line;
    // A second group on a line comes in date logs alone. Each line adds at least one group, so the
    // log has no fewer groups than lines, which the choice of `near` below relies on.
    const int groups = c.is_week ? 1 : (pick(0, 9) == 0 ? 2 : 1);
    for (int g = 0; g < groups; ++g) {
      // In milliseconds: about one step in fifteen is a gap of 0 to 40 whole seconds, some of the
      // others repeat the moment before, and the rest advance by a tenth of a second.
      const std::int64_t step = pick(0, 14) == 0 ? pick(0, 40) * 1000 : pick(0, 10) == 0 ? 0 : 100;
      at += step * kHalfNsPerMs;
      // Going back 200 ms puts groups out of order. The clamp that follows keeps the moment from
      // falling before the base, where the divisions and remainders of the stamp writers would go
      // negative.
      if (pick(0, 12) == 0) at -= 200 * kHalfNsPerMs;
      if (at < 0) at = 0;
      std::int64_t moment = at;
      if (c.is_week) {
        // Microseconds, nanoseconds, half nanoseconds; or a nanosecond or
        // half of one off the millisecond, for the edges of the window.
        const int fine = static_cast<int>(pick(0, 5));
        // The fine part goes into `moment` and not into `at`, so the log's own clock stays on
        // tenths of a second. The values 0 and 5 of `fine` leave the moment there too.
        if (fine == 1) moment += pick(0, 99'999) * kHalfNsPerUs;
        if (fine == 2) moment += pick(0, 99'999'999) * 2;
        // The odd count is what makes WeekStamp write a tenth decimal.
        if (fine == 3) moment += pick(0, 99'999'999) * 2 + 1;
        if (fine == 4) moment = std::max<std::int64_t>(0, moment + pick(-2, 2));
      }
      GenGroup group;
      group.at = moment;
      group.is_week = c.is_week;
      group.stamp = c.is_week ? WeekStamp(moment, static_cast<int>(pick(0, 3))) : DateStamp(moment);
      // Three coordinates and a last token of 1 or 2. The records hold the first three, so the
      // last one must not turn up in the output.
      group.tokens = {Coordinate(random, 35.68, 0.001, 9), Coordinate(random, 139.76, 0.001, 9),
                      Coordinate(random, 40.5, 2.0, 4), std::to_string(pick(1, 2))};
      if (g > 0) line += ' ';
      line += group.stamp;
      for (const std::string& token : group.tokens)
        line += ' ' + token;
      c.groups.push_back(group);
    }
    c.lines.push_back(line + "\n");
  }

  // The events: near the groups (on the window's edges, inside, midway
  // between two), anywhere, repeated, unreadable.
  const std::int64_t window_us = c.window_ns / 1000;
  const int events = static_cast<int>(pick(1, 40));
  for (int i = 0; i < events; ++i) {
    GenEvent event;
    const int kind = static_cast<int>(pick(0, 9));
    // `lines - 1` is a valid index even when some lines hold two groups, though the last groups of
    // such a log are then not chosen here.
    const GenGroup& near = c.groups[static_cast<std::size_t>(pick(0, lines - 1))];
    // The group's moment to the nearest microsecond.
    const std::int64_t near_us = (near.at + kHalfNsPerUs / 2) / kHalfNsPerUs;
    if (kind <= 3) {
      // The window is strict. With 100 ms and a group on a whole microsecond, an event 100'000 us
      // away is outside and one 99'999 us away is inside. For 123'456'789 ns the division gives
      // 123'456 us, which is inside, and one more is outside.
      const std::int64_t edges[] = {0,
                                    window_us,
                                    -window_us,
                                    window_us - 1,
                                    1 - window_us,
                                    window_us + 1,
                                    pick(-window_us, window_us)};
      event.at_us = near_us + edges[pick(0, 6)];
    } else if (kind <= 5) {
      const GenGroup& other = c.groups[static_cast<std::size_t>(pick(0, lines - 1))];
      // Midway between two groups, for ties of the nearest mode and ratios about a half.
      event.at_us = (near_us + other.at / kHalfNsPerUs) / 2;
    } else if (kind <= 7) {
      // From a second before the base to a second after the last epoch, so the moment may be
      // negative; EventMomentOf allows for that.
      event.at_us = pick(-1'000'000, at / kHalfNsPerUs + 1'000'000);
    } else if (kind == 8 && !c.events.empty()) {
      // Repeats the moment of an earlier event, which may itself be unreadable. Kind 9, and kind 8
      // for the very first event, leave `at_us` empty.
      event.at_us = c.events[static_cast<std::size_t>(pick(0, i - 1))].at_us;
    }
    if (pick(0, 2) == 0)
      event.offset =
          AntennaOffset{static_cast<double>(pick(-300, 300)), static_cast<double>(pick(-300, 300)),
                        static_cast<double>(pick(-50, 300))};
    if (pick(0, 2) == 0) {
      RealTimePosition real_time;
      real_time.position = Geodetic{35.68 + static_cast<double>(pick(-100, 100)) * 1e-6,
                                    139.76 + static_cast<double>(pick(-100, 100)) * 1e-6, 40.0};
      // Half of the positions are not fixed and must stay out of the median.
      real_time.status = pick(0, 1) == 0 ? kFixedStatus : 16;
      event.real_time = real_time;
    }
    c.events.push_back(event);
  }
  return c;
}

EventMoment EventMomentOf(const Case& c, std::int64_t at_us) {
  const std::int64_t base = c.is_week ? kWeekBase : kDateBase;
  // The division rounds down, so the microseconds stay within 0 to 999'999 for negative moments as
  // well: -1 us becomes second -1 and 999'999 us, where plain division would give second 0 and -1
  // us.
  const std::int64_t seconds = calendar::FloorDiv(at_us, 1'000'000);
  return EventMoment{base + seconds, static_cast<int>(at_us - seconds * 1'000'000)};
}

// An unreadable event is added too, with empty details, so that entry i of the list stays event i
// of the case. The flags of untaken events are compared by that index.
void FillList(const Case& c, TimestampList& list) {
  for (std::size_t i = 0; i < c.events.size(); ++i) {
    const GenEvent& event = c.events[i];
    std::optional<EventDetails> details;
    if (event.at_us) {
      details = EventDetails{EventMomentOf(c, *event.at_us), event.offset, event.real_time};
    }
    list.AddEvent(Numbered("event ", i), Numbered("L", i), details);
  }
}

// The labels tell which event a record belongs to. Without them, two events at the same moment
// could be swapped without a change in the output.
FilterOptions OptionsOf(const Case& c) {
  FilterOptions options;
  options.mode = c.mode;
  options.max_gap_ms = c.max_gap_ms;
  options.format.is_labelled = true;
  return options;
}

std::string Joined(const Case& c) {
  std::string pos;
  for (const std::string& line : c.lines)
    pos += line;
  return pos;
}

// The pipeline: in one pass, or through the pre-pass with `threads`.
Outcome RunPipeline(const Case& c, unsigned threads, std::uint64_t block_size) {
  TimestampList list;
  FillList(c, list);
  // The window goes in as a double in seconds, while the scan keeps whole nanoseconds. The
  // outcomes agree on the edges if the index takes 0.1 for exactly 100 ms.
  TimestampIndex index(list, static_cast<double>(c.window_ns) / 1e9);
  std::ostringstream out;
  const std::string pos = Joined(c);
  FilterResult result;
  // Zero threads means the single pass, which has no use for `block_size`.
  if (threads == 0) {
    std::istringstream in(pos);
    result = FilterStream(in, out, index, OptionsOf(c), {});
  } else {
    // A file held in memory: a read past the end gives 0 bytes, and one near the end gives what is
    // left. The function refers to `pos`, which must outlive the call, and changes nothing in it.
    const PrePass::File file{
        pos.size(), [&pos](std::uint64_t offset, char* to, std::size_t size, int&) {
          if (offset >= pos.size()) return std::ptrdiff_t{0};
          const std::size_t count =
              std::min<std::size_t>(size, pos.size() - static_cast<std::size_t>(offset));
          std::memcpy(to, pos.data() + offset, count);
          return static_cast<std::ptrdiff_t>(count);
        }};
    result = FilterWithPrePass(file, out, index, OptionsOf(c), threads, {}, block_size);
  }
  Outcome outcome;
  outcome.output = out.str();
  // The flags are read from the list after the run.
  for (std::size_t i = 0; i < list.size(); ++i)
    outcome.is_untaken.push_back(list.is_untaken(i));
  outcome.records = result.records;
  outcome.bridged = result.gaps.bridged;
  outcome.widest_ms = result.gaps.widest_ms;
  outcome.compared = result.real_time.compared;
  outcome.median_m = result.real_time.median_m;
  return outcome;
}

// The usual interval the filter finds, which the scan takes as given.
std::optional<std::int64_t> UsualIntervalOf(const Case& c) {
  // A run without any events, made for the statistics of the log alone; its output is dropped. The
  // scan therefore does not check how the usual interval is found, just how it is used.
  TimestampList list;
  TimestampIndex index(list);
  std::istringstream in(Joined(c));
  std::ostringstream out;
  return FilterStream(in, out, index, FilterOptions{}, {}).log.UsualIntervalMs();
}

// The plainest exact scan.
Outcome Scan(const Case& c) {
  // The window is in nanoseconds and the moments in half nanoseconds, hence the 2.
  const std::int64_t window = 2 * c.window_ns;
  // Default values, as in the options that OptionsOf gives the pipeline. A coordinate form set in
  // one place needs setting in the other.
  const LogValues log;
  Outcome outcome;
  outcome.is_untaken.assign(c.events.size(), true);
  // The moment must be there: the callers below skip unreadable events first.
  const auto at_of = [&c](std::size_t e) { return *c.events[e].at_us * kHalfNsPerUs; };
  const auto inside = [window](std::int64_t d) { return d < window && d > -window; };
  const auto offset_of = [&c](std::size_t e) {
    return c.events[e].offset ? &*c.events[e].offset : nullptr;
  };
  // Writes one record: the stamp, up to three values, the label. Without values the line holds the
  // stamp and the label.
  const auto append = [](std::string& out, std::string_view stamp,
                         const std::optional<std::vector<std::string>>& values,
                         std::string_view label) {
    out += stamp;
    for (std::size_t i = 0; values && i < std::min<std::size_t>(3, values->size()); ++i)
      out.append(" ").append((*values)[i]);
    out.append(" ").append(label).append("\n");
  };
  const auto views = [](const std::vector<std::string>& tokens) {
    return std::vector<std::string_view>(tokens.begin(), tokens.end());
  };
  const auto label = [](std::size_t e) { return Numbered("L", e); };

  // Groups in file order, and for each the first event in list order that is free and within the
  // window. The `break` limits a group to one event, and the flag limits an event to one record.
  if (c.mode == MatchMode::kFirst) {
    for (const GenGroup& group : c.groups) {
      for (std::size_t e = 0; e < c.events.size(); ++e) {
        if (!outcome.is_untaken[e] || !c.events[e].at_us || !inside(group.at - at_of(e))) continue;
        outcome.is_untaken[e] = false;
        append(outcome.output, group.stamp,
               EventRecordValues(log, views(group.tokens), offset_of(e)), label(e));
        ++outcome.records;
        break;
      }
    }
    return outcome;
  }

  // For each event, the closest group on each side: the latest at or before
  // it, the earliest at or after it, the first offered among equals.
  const auto closest = [&](std::size_t e, bool is_before) -> std::optional<std::size_t> {
    std::optional<std::size_t> best;
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
      const std::int64_t d = c.groups[g].at - at_of(e);
      // The difference is group minus event, so 0 passes on both sides: a group at the very moment
      // is the closest before as well as after.
      if (!inside(d) || (is_before ? d > 0 : d < 0)) continue;
      if (!best ||
          (is_before ? c.groups[g].at > c.groups[*best].at : c.groups[g].at < c.groups[*best].at)) {
        best = g;
      }
    }
    return best;
  };

  if (c.mode == MatchMode::kNearest) {
    // The group stands first in the pair, because the sort below then puts the records in the
    // order of the log, and those of one group in the order of the events.
    std::vector<std::pair<std::size_t, std::size_t>> taken;  // group, event
    for (std::size_t e = 0; e < c.events.size(); ++e) {
      if (!c.events[e].at_us) continue;
      std::optional<std::size_t> best;
      for (std::size_t g = 0; g < c.groups.size(); ++g) {
        const std::int64_t d = std::abs(c.groups[g].at - at_of(e));
        if (d >= window) continue;
        // A strict comparison, so the group that comes first in the log wins a tie. Nothing marks
        // a group as used: several events may take the same one.
        if (!best || d < std::abs(c.groups[*best].at - at_of(e))) best = g;
      }
      if (!best) continue;
      taken.emplace_back(*best, e);
      outcome.is_untaken[e] = false;
    }
    std::sort(taken.begin(), taken.end());
    for (const auto& [g, e] : taken) {
      append(outcome.output, c.groups[g].stamp,
             EventRecordValues(log, views(c.groups[g].tokens), offset_of(e)), label(e));
      ++outcome.records;
    }
    return outcome;
  }

  const std::optional<std::int64_t> usual_ms = UsualIntervalOf(c);
  std::vector<double> distances;
  for (std::size_t e = 0; e < c.events.size(); ++e) {
    if (!c.events[e].at_us) continue;
    const auto before = closest(e, true);
    const auto after = closest(e, false);
    // An event with no group before it has no record, even with one right after it, and its flag
    // stays set.
    if (!before) continue;
    const GenGroup& b = c.groups[*before];
    std::optional<std::vector<std::string>> values;
    // A group at the very moment gives its own values. Neither a group after it nor the limit on
    // gaps matters then.
    if (b.at == at_of(e)) {
      values = EventRecordValues(log, views(b.tokens), offset_of(e));
    } else {
      if (!after) continue;
      const GenGroup& a = c.groups[*after];
      const std::int64_t gap = a.at - b.at;
      // A gap exactly as wide as the limit is still bridged.
      if (c.max_gap_ms && gap > *c.max_gap_ms * kHalfNsPerMs) continue;
      // With a usual interval of 100 ms, a gap of 200 ms is not counted and one of 300 ms is.
      if (usual_ms && gap > 2 * *usual_ms * kHalfNsPerMs) {
        ++outcome.bridged;
        // Rounded to the nearest millisecond: a gap of 300.5 ms is 601'000'000 half nanoseconds
        // and is reported as 301.
        outcome.widest_ms = std::max(outcome.widest_ms, (gap + kHalfNsPerMs / 2) / kHalfNsPerMs);
      }
      // The differences become doubles this late so that all choices above are made on integers.
      // Even a day is about 1.7e14 half nanoseconds, which a double holds exactly, so the ratio is
      // rounded just once.
      const auto d0 = static_cast<double>(at_of(e) - b.at);
      const auto d1 = static_cast<double>(a.at - at_of(e));
      values = EventInterpolatedValues(log, views(b.tokens), views(a.tokens), d0 / (d0 + d1),
                                       d0 <= d1, offset_of(e));
    }
    outcome.is_untaken[e] = false;
    const EventMoment moment = EventMomentOf(c, *c.events[e].at_us);
    // An interpolated record has the event's own moment, written in the log's kind of stamp, and
    // not the stamp of a group.
    append(outcome.output, c.is_week ? FormatGpsWeekEvent(moment) : FormatEventMoment(moment),
           values, label(e));
    ++outcome.records;
    const auto& real_time = c.events[e].real_time;
    if (values && real_time && real_time->status == kFixedStatus) {
      // The distance is taken from the written text, so the rounding of the record is part of it,
      // as it must be for the medians to be equal.
      const Geodetic written{std::stod((*values)[0]), std::stod((*values)[1]),
                             std::stod((*values)[2])};
      distances.push_back(HorizontalDistance(written, real_time->position));
    }
  }
  outcome.compared = distances.size();
  outcome.median_m = Median(distances);
  return outcome;
}

// Shown when a case fails: the seed, the window, the mode, every event and the whole log.
std::string Describe(const Case& c) {
  std::string text = Numbered("seed ", c.seed);
  text.append(", window ").append(std::to_string(c.window_ns)).append(" ns, mode ");
  text.append(std::to_string(static_cast<int>(c.mode))).append("\nevents (us):");
  for (const GenEvent& event : c.events)
    text.append(" ").append(event.at_us ? std::to_string(*event.at_us) : "-");
  text += "\npos:\n";
  for (const std::string& line : c.lines)
    text.append("  ").append(line);
  return text;
}

TEST(EventMatch, EveryModeGivesWhatThePlainExactScanGives) {
  int records = 0, readable = 0;
  for (std::uint64_t seed = 1; seed <= 1500; ++seed) {
    const Case c = Generate(seed);
    const Outcome expected = Scan(c);
    const Outcome actual = RunPipeline(c, 0, 0);
    // The output is compared first on its own, so that a failure shows readable lines; the flags
    // and counts follow with the whole outcome.
    ASSERT_EQ(actual.output, expected.output) << Describe(c);
    ASSERT_EQ(actual, expected) << Describe(c);
    records += static_cast<int>(expected.records);
    for (const GenEvent& event : c.events)
      readable += event.at_us.has_value() ? 1 : 0;
  }
  // The cases are not empty: most of them give records.
  EXPECT_GT(records, 5000);
  EXPECT_GT(readable, 10000);
}

// Other seeds than in the test above, with the single pass as the measure instead of the scan.
TEST(EventMatch, WorkersGiveWhatOnePassGives) {
  for (std::uint64_t seed = 5001; seed <= 5300; ++seed) {
    const Case c = Generate(seed);
    const Outcome one_pass = RunPipeline(c, 0, 0);
    // A date line with one group has 61 bytes, so blocks of 64 or 257 bytes do not end where lines
    // do, and many lines and groups lie across two blocks.
    for (const auto& [threads, block] : {std::pair{3u, 64u}, std::pair{4u, 257u}}) {
      ASSERT_EQ(RunPipeline(c, threads, block), one_pass) << Describe(c) << "threads " << threads;
    }
  }
}

}  // namespace
}  // namespace epochsieve
