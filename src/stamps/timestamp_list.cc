// The timestamp list and its index.
//
// The match is always decided by StampDifference and the window test; the
// index only narrows down which entries are worth comparing. Two facts make
// that possible. For fractions in [0, 1) on both sides, the single-precision
// difference cannot come within the window once the whole seconds differ by
// more than floor(window) + 1. For any other finite fraction below 2^20 the
// whole seconds that can match lie within a few seconds of minus that
// fraction. Entries with other fractions (negative, 1 or more, NaN, inf) are
// few in any real file; they stay in a list of their own that is compared
// entry by entry.

#include <algorithm>
#include <cmath>
#include <istream>

#include "stamps/label.h"
#include "stamps/moment.h"
#include "stamps/stamps.h"

namespace epochsieve {

namespace {

bool IsNormalFraction(float fraction) {
  return fraction >= 0.0f && fraction < 1.0f;
}

// The widest window for which the seconds bounds below hold.
constexpr double kMaxIndexedWindow = kMaxWindow;
constexpr double kMaxNarrowedFraction = 1048576.0;  // 2^20

}  // namespace

TimestampList::TimestampList(double window, std::int64_t offset_ms)
    : window_(window), offset_ms_(offset_ms) {}

bool TimestampList::Add(std::string_view text) {
  texts_.append(text);
  text_ends_.push_back(texts_.size());
  auto value = ReadStamp(text);
  if (value && offset_ms_ != 0) value = ShiftStamp(text, *value, offset_ms_);
  values_.push_back(value.value_or(StampValue{}));
  if (!value) {
    kinds_.push_back(kUnreadable);
  } else {
    kinds_.push_back(IsNormalFraction(value->fraction) ? kNormal : kOdd);
  }
  is_live_.push_back(1);
  ++live_count_;
  is_indexed_ = false;
  return value.has_value();
}

std::string_view TimestampList::label(std::size_t entry) const {
  return LabelOf(text(entry));
}

std::string_view TimestampList::text(std::size_t entry) const {
  const std::size_t begin = entry == 0 ? 0 : text_ends_[entry - 1];
  return std::string_view(texts_).substr(begin, text_ends_[entry] - begin);
}

void TimestampList::BuildIndex() {
  std::vector<std::uint32_t> normal;
  odd_.clear();
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    if (!is_live_[i]) continue;
    if (kinds_[i] == kNormal) normal.push_back(static_cast<std::uint32_t>(i));
    if (kinds_[i] == kOdd) odd_.push_back(static_cast<std::uint32_t>(i));
  }
  std::sort(normal.begin(), normal.end(), [this](std::uint32_t x, std::uint32_t y) {
    const StampValue& a = values_[x];
    const StampValue& b = values_[y];
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    if (a.fraction != b.fraction) return a.fraction < b.fraction;
    return x < y;
  });
  nodes_.clear();
  members_ = std::move(normal);
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const StampValue& value = values_[members_[i]];
    if (nodes_.empty() || nodes_.back().value.seconds != value.seconds ||
        nodes_.back().value.fraction != value.fraction) {
      nodes_.push_back(Node{value, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
    }
    nodes_.back().end = static_cast<std::uint32_t>(i + 1);
  }
  cached_low_ = 1;
  cached_high_ = 0;
  is_indexed_ = true;
}

std::size_t TimestampList::SeekNode(std::size_t hint, std::int64_t seconds) const {
  // Gallop from the hint: pos stamps come in time order, so the answer is
  // almost always at the hint or a step or two after it. The answer lies in
  // [low, high].
  const std::size_t size = nodes_.size();
  hint = std::min(hint, size);
  std::size_t low = 0;
  std::size_t high = size;
  if (hint < size && nodes_[hint].value.seconds < seconds) {
    low = hint + 1;
    for (std::size_t step = 1;; step *= 2) {
      const std::size_t probe = hint + step;
      if (probe >= size) break;
      if (nodes_[probe].value.seconds >= seconds) {
        high = probe;
        break;
      }
      low = probe + 1;
    }
  } else {
    high = hint;
    for (std::size_t step = 1; step <= high; step *= 2) {
      const std::size_t probe = high - step;
      if (nodes_[probe].value.seconds < seconds) {
        low = probe + 1;
        break;
      }
      high = probe;
    }
  }
  const auto below = [](const Node& node, std::int64_t s) { return node.value.seconds < s; };
  return static_cast<std::size_t>(
      std::lower_bound(nodes_.begin() + static_cast<std::ptrdiff_t>(low),
                       nodes_.begin() + static_cast<std::ptrdiff_t>(high), seconds, below) -
      nodes_.begin());
}

bool TimestampList::SecondsRange(const StampValue& stamp, std::int64_t& low,
                                 std::int64_t& high) const {
  const float fraction = stamp.fraction;
  if (!(window_ <= kMaxIndexedWindow && std::isfinite(fraction) &&
        std::fabs(fraction) < kMaxNarrowedFraction)) {
    return false;
  }
  const auto reach = static_cast<std::int64_t>(std::floor(window_)) + 1;
  low = stamp.seconds - reach;
  high = stamp.seconds + reach;
  if (!IsNormalFraction(fraction)) {
    // seconds(a) - seconds(b) lies near minus the fraction of a.
    low = stamp.seconds + static_cast<std::int64_t>(std::floor(fraction)) - reach - 3;
    high = stamp.seconds + static_cast<std::int64_t>(std::ceil(fraction)) + reach + 3;
  }
  return true;
}

TimestampList::NodeRange TimestampList::CandidateNodes(const StampValue& stamp) {
  if (!is_indexed_) BuildIndex();
  std::int64_t low = 0;
  std::int64_t high = 0;
  if (SecondsRange(stamp, low, high)) {
    if (low != cached_low_ || high != cached_high_) {
      cached_first_ = SeekNode(cached_first_, low);
      cached_end_ = SeekNode(std::max(cached_end_, cached_first_), high + 1);
      cached_low_ = low;
      cached_high_ = high;
    }
    return {cached_first_, cached_end_};
  }
  // NaN stays NaN and inf stays inf against every finite fraction.
  if (std::isnan(stamp.fraction) || std::isinf(stamp.fraction)) return {0, 0};
  return {0, nodes_.size()};
}

bool TimestampList::MayMatch(const StampValue& stamp, std::size_t& hint) const {
  const auto inside = [&](const StampValue& value) {
    return IsInsideWindow(StampDifference(stamp, value), window_);
  };
  std::size_t first = 0;
  std::size_t end = nodes_.size();
  std::int64_t low = 0;
  std::int64_t high = 0;
  if (SecondsRange(stamp, low, high)) {
    first = SeekNode(hint, low);
    end = SeekNode(first, high + 1);
    hint = first;
  } else if (std::isnan(stamp.fraction) || std::isinf(stamp.fraction)) {
    end = 0;
  }
  for (std::size_t n = first; n < end; ++n) {
    if (inside(nodes_[n].value)) return true;
  }
  for (const std::uint32_t entry : odd_) {
    if (inside(values_[entry])) return true;
  }
  return false;
}

void TimestampList::Take(std::uint32_t entry) {
  is_live_[entry] = 0;
  --live_count_;
}

void TimestampList::TakeFirst(std::uint32_t slot) {
  if (slot >= nodes_.size()) {
    Take(odd_[slot - nodes_.size()]);
    return;
  }
  Node& node = nodes_[slot];
  Take(members_[node.first]);
  ++node.first;
}

std::size_t TimestampList::slot_count() {
  if (!is_indexed_) BuildIndex();
  return nodes_.size() + odd_.size();
}

LoadResult LoadTimestampList(std::istream& in, TimestampList& list, const InputOptions& options,
                             const StampWarningHandler& on_warning) {
  LoadResult result;
  LineReader reader(in, options);
  std::string_view line;
  while (reader.Next(line)) {
    ++result.lines;
    if (IsBlankLine(line) || IsCommentLine(line)) continue;
    const bool is_readable = list.Add(line);
    if (!is_readable) ++result.unreadable;
    if (!on_warning) continue;
    if (!is_readable) {
      on_warning(reader.line_number(), StampProblem::kUnreadable, line);
    } else if (!IsLaidOut(line)) {
      on_warning(reader.line_number(), StampProblem::kNotLaidOut, line);
    }
  }
  result.is_read_ok = reader.is_read_ok();
  result.error = reader.read_error();
  return result;
}

}  // namespace epochsieve
