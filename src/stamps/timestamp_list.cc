// The timestamp list and its index.
//
// The match is always decided by StampDifference and the window test; the
// index only narrows down which entries are worth comparing, and it may keep
// more than match, never fewer.
//
// Entries with a fraction in [0, 1), as nearly all are, share nodes sorted by
// seconds, then fraction. Against a pos stamp whose fraction also lies in
// [0, 1), the whole seconds tell: for a window of at most a day, no pair
// whose seconds differ by K = floor(window) + 2 or more lies inside it. K is
// below 2^24, so the seconds difference converts to a float of at least K
// whichever neighbour the conversion picks; the difference of two such
// fractions lies within 1 - 2^-24, a float, and so rounds to a float in
// (-1, 1); the sum exceeds K - 1 and rounds to at least K - 1, which is
// floor(window) + 1 and above the window.
//
// Within those seconds the difference never rises from node to node. With a
// the pos stamp and b1 before b2 in the nodes' order: for equal seconds,
// a.f - b1.f >= a.f - b2.f, and rounding keeps the order. For b1.s < b2.s,
// ds falls by at least 1, exactly, as the seconds difference is below 2^24;
// fl(a.f - b1.f) >= a.f - 1, since b1.f <= 1 - 2^-24 puts the difference at
// least 2^-24 above a.f - 1 and a difference in (-1, 0) rounds by at most
// 2^-25; and fl(a.f - b2.f) <= a.f, since b2.f >= 0. So the sums before the
// last rounding keep the order, and that rounding does too. The nodes inside
// the window therefore form one run, found by binary search with the exact
// comparison at its edges, and so do those at or above zero and those at or
// below it.
//
// Every other case is narrowed down by the moment a stamp names, its seconds
// plus its fraction. With a the pos stamp and b a listed one, ds = a.s - b.s
// and df = a.f - b.f, the true difference is D = ds + df and the difference
// compared is d = fl(fl(ds) + fl(df)); u = 2^-24 is the unit roundoff of a
// float.
//  - The fraction difference and the sum are rounded to nearest, so each is
//    off by at most u times its magnitude: |fl(df) - df| <= u|df| and
//    |d - (fl(ds) + fl(df))| <= u|d| (a result in the subnormal range is
//    exact).
//  - The language leaves the conversion of an integer that a float cannot
//    hold to either neighbour, so |fl(ds) - ds| <= 2u|ds|.
// Where |d| < W, the window: |D| <= |d| + |d - D| < W + u(W + 2|ds| + |df|).
// With F = |a.f| plus the largest |b.f| there is, |df| <= F and
// |ds| <= |D| + F, so
//   |D| (1 - 2u) < W (1 + u) + 3uF,  that is  |D| < W + 3u(W + F) / (1 - 2u),
// which 4u = 2^-22 bounds: every listed stamp that can match lies within
// R = W + 2^-22 (W + F) of the pos stamp's moment. The margin is thus 2^-22
// of the magnitudes involved: 0.02 s for a window of a day, 2400 s against a
// fraction of 10^10, where single precision steps by 1024 s.
//
// Moments are compared as keys in double precision, the stamp's seconds less
// an origin plus its fraction; each key is off by at most 2^-53 of itself,
// and so is the bound computed from it. Widening R by 2^-50 of |key| + R
// covers both.
//
// The odd entries, with finite fractions outside [0, 1), fall into bands by
// the magnitude of their fractions, so that a few of very large magnitude do
// not widen the margin of the others; each band is searched by moment. A
// fraction that many nodes share (a zone suffix, or 9e30 written for every
// stamp) gets a class of its own, sorted by seconds, as the margin of a large
// fraction would hold every one of them: against a pos stamp a, every node
// of the class has the same c = fl(a.f - f), so where |ds| < 2^24, and ds is
// exact, d = fl(ds + c) never rises as the listed seconds do, and the nodes
// inside the window form one run again. Further away |fl(ds)| >= 2^24, so
// |fl(ds) + c| >= 2^23 while |c| <= 2^23, above any window below 2^23; for a
// larger c those nodes are searched by moment as a band's are.
//
// Entries with NaN or infinite fractions never match (NaN stays NaN and inf
// stays inf against every finite fraction) and are not indexed at all.
//
// The first match takes the first live entry in list order that lies inside
// the window. A tree over the nodes holds the least first live entry below
// each of its elements, so the candidates of any node range come out in list
// order at O(log M) each: a window of a day that holds every listed stamp
// costs no more than one that holds a few.

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <istream>

#include "stamps/label.h"
#include "stamps/moment.h"
#include "stamps/stamps.h"

namespace epochsieve {

namespace {

bool IsNormalFraction(float fraction) {
  return fraction >= 0.0f && fraction < 1.0f;
}

// The widest window for which the whole seconds bound two fractions in
// [0, 1).
constexpr double kMaxSecondsWindow = kMaxWindow;

// The band of an odd fraction: 0 below 1 in magnitude, then k for a
// magnitude below 2^(4k).
std::size_t OddBandOf(float fraction) {
  const double magnitude = std::fabs(static_cast<double>(fraction));
  if (magnitude < 1.0) return 0;
  int exponent = 0;
  std::frexp(magnitude, &exponent);  // magnitude < 2^exponent
  return static_cast<std::size_t>((exponent + 3) / 4);
}

// How far from `key`, the moment key of a pos stamp with `fraction`, the key
// of a listed stamp whose fraction is at most `magnitude` in size can lie
// when the two may match in `window` (see the top of the file).
double MomentReach(double window, float fraction, double magnitude, double key) {
  const double reach =
      window + 0x1p-22 * (window + std::fabs(static_cast<double>(fraction)) + magnitude);
  return reach + 0x1p-50 * (std::fabs(key) + reach);
}

// The whole seconds a float holds exactly: below 2^24 in magnitude.
constexpr std::int64_t kExactSeconds = std::int64_t{1} << 24;

// For Seek: no hint, so a plain binary search.
constexpr std::size_t kNoHint = static_cast<std::size_t>(-1);

// The first position in [first, end) whose node is not before, for a
// predicate that holds for a prefix of the range; searched by galloping from
// `hint`, since the pos stamps come in time order and the answer is almost
// always at the hint or a step or two from it.
template <typename Nodes, typename IsBefore>
std::size_t Seek(const Nodes& nodes, std::size_t first, std::size_t end, std::size_t hint,
                 IsBefore is_before) {
  std::size_t low = first;  // the answer lies in [low, high]
  std::size_t high = end;
  if (hint != kNoHint) {
    hint = std::clamp(hint, first, end);
    if (hint < end && is_before(nodes[hint])) {
      low = hint + 1;
      for (std::size_t step = 1;; step *= 2) {
        const std::size_t probe = hint + step;
        if (probe >= end) break;
        if (!is_before(nodes[probe])) {
          high = probe;
          break;
        }
        low = probe + 1;
      }
    } else {
      high = hint;
      for (std::size_t step = 1; step <= high - first; step *= 2) {
        const std::size_t probe = high - step;
        if (is_before(nodes[probe])) {
          low = probe + 1;
          break;
        }
        high = probe;
      }
    }
  }
  return static_cast<std::size_t>(
      std::partition_point(nodes.begin() + static_cast<std::ptrdiff_t>(low),
                           nodes.begin() + static_cast<std::ptrdiff_t>(high), is_before) -
      nodes.begin());
}

}  // namespace

TimestampList::TimestampList(double window, std::int64_t offset_ms)
    : TimestampList(window, StampShift{kGpsTime, kGpsTime, offset_ms}) {}

TimestampList::TimestampList(double window, const StampShift& shift)
    : window_(window),
      shift_(shift),
      is_shifted_(shift.from != shift.to || shift.offset_ms != 0),
      is_seconds_narrowed_(window > 0 && window <= kMaxSecondsWindow),
      seconds_reach_(is_seconds_narrowed_ ? static_cast<std::int64_t>(std::floor(window)) + 1 : 0) {
}

bool TimestampList::Add(std::string_view text) {
  texts_.append(text);
  text_ends_.push_back(texts_.size());
  auto value = ReadStamp(text);
  if (value && is_shifted_) value = ShiftStamp(text, *value, shift_);
  values_.push_back(value.value_or(StampValue{}));
  if (!value) {
    kinds_.push_back(kUnreadable);
  } else if (!std::isfinite(value->fraction)) {
    kinds_.push_back(kNever);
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

double TimestampList::MomentKey(const StampValue& value) const {
  return static_cast<double>(value.seconds - origin_) + static_cast<double>(value.fraction);
}

void TimestampList::BuildIndex() {
  std::vector<std::uint32_t> normal;
  std::vector<std::uint32_t> odd;
  for (std::size_t i = 0; i < kinds_.size(); ++i) {
    if (!is_live_[i]) continue;
    if (kinds_[i] == kNormal) normal.push_back(static_cast<std::uint32_t>(i));
    if (kinds_[i] == kOdd) odd.push_back(static_cast<std::uint32_t>(i));
  }
  std::sort(normal.begin(), normal.end(), [this](std::uint32_t x, std::uint32_t y) {
    const StampValue& a = values_[x];
    const StampValue& b = values_[y];
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    if (a.fraction != b.fraction) return a.fraction < b.fraction;
    return x < y;
  });
  origin_ = !normal.empty() ? values_[normal[normal.size() / 2]].seconds
            : !odd.empty()  ? values_[odd.front()].seconds
                            : 0;
  std::vector<std::uint32_t> classed;
  SortOddEntries(odd, classed);

  members_ = std::move(normal);
  const std::size_t band_start = members_.size();
  members_.insert(members_.end(), odd.begin(), odd.end());
  const std::size_t class_start = members_.size();
  members_.insert(members_.end(), classed.begin(), classed.end());
  nodes_.clear();
  odd_bands_.clear();
  odd_classes_.clear();
  AddNodes(0, band_start);
  normal_end_ = nodes_.size();
  AddBandNodes(band_start, class_start);
  AddClassNodes(class_start, members_.size());

  cached_low_ = kNoSeconds;
  cached_high_ = kNoSeconds;
  cached_first_ = 0;
  cached_end_ = 0;
  moment_first_ = 0;
  moment_end_ = 0;
  inside_first_ = 0;
  inside_end_ = 0;
  tree_.clear();
  tree_leaves_ = 0;
  heap_.clear();
  is_indexed_ = true;
}

void TimestampList::SortOddEntries(std::vector<std::uint32_t>& odd,
                                   std::vector<std::uint32_t>& classed) const {
  std::sort(odd.begin(), odd.end(), [this](std::uint32_t x, std::uint32_t y) {
    const StampValue& a = values_[x];
    const StampValue& b = values_[y];
    if (a.fraction != b.fraction) return a.fraction < b.fraction;
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    return x < y;
  });
  std::vector<std::uint32_t> banded;
  for (const FractionRun& run : FractionRuns(odd)) {
    auto& to = run.is_class ? classed : banded;
    to.insert(to.end(), odd.begin() + static_cast<std::ptrdiff_t>(run.first),
              odd.begin() + static_cast<std::ptrdiff_t>(run.end));
  }
  // Equal values are next to each other: they have the same band and key.
  std::sort(banded.begin(), banded.end(), [this](std::uint32_t x, std::uint32_t y) {
    const StampValue& a = values_[x];
    const StampValue& b = values_[y];
    const std::size_t band_a = OddBandOf(a.fraction);
    const std::size_t band_b = OddBandOf(b.fraction);
    if (band_a != band_b) return band_a < band_b;
    const double key_a = MomentKey(a);
    const double key_b = MomentKey(b);
    if (key_a != key_b) return key_a < key_b;
    if (a.seconds != b.seconds) return a.seconds < b.seconds;
    if (a.fraction != b.fraction) return a.fraction < b.fraction;
    return x < y;
  });
  odd = std::move(banded);
}

std::vector<TimestampList::FractionRun> TimestampList::FractionRuns(
    const std::vector<std::uint32_t>& odd) const {
  std::vector<FractionRun> runs;
  for (std::size_t first = 0, end = 0; first < odd.size(); first = end) {
    const float fraction = values_[odd[first]].fraction;
    std::size_t nodes = 1;
    for (end = first + 1; end < odd.size() && values_[odd[end]].fraction == fraction; ++end)
      nodes += values_[odd[end]].seconds != values_[odd[end - 1]].seconds ? 1 : 0;
    runs.push_back({first, end, nodes, false});
  }
  // The runs with the most nodes, if they have enough, are the classes.
  std::vector<std::size_t> nodes;
  for (const FractionRun& run : runs)
    nodes.push_back(run.nodes);
  std::sort(nodes.begin(), nodes.end(), std::greater<>());
  const std::size_t least =
      std::max(kClassNodes, nodes.size() > kMaxClasses ? nodes[kMaxClasses - 1] : 0);
  std::size_t classes = 0;
  for (FractionRun& run : runs) {
    run.is_class = run.nodes >= least && classes < kMaxClasses;
    classes += run.is_class ? 1 : 0;
  }
  return runs;
}

void TimestampList::AddNodes(std::size_t first, std::size_t end) {
  for (std::size_t i = first; i < end; ++i) {
    const StampValue& value = values_[members_[i]];
    if (i == first || nodes_.back().value.seconds != value.seconds ||
        nodes_.back().value.fraction != value.fraction) {
      nodes_.push_back(Node{value, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
    }
    nodes_.back().end = static_cast<std::uint32_t>(i + 1);
  }
}

void TimestampList::AddBandNodes(std::size_t first, std::size_t end) {
  for (std::size_t run = first, run_end = first; run < end; run = run_end) {
    const std::size_t band = OddBandOf(values_[members_[run]].fraction);
    double magnitude = 0.0;
    for (run_end = run; run_end < end && OddBandOf(values_[members_[run_end]].fraction) == band;
         ++run_end) {
      magnitude =
          std::max(magnitude, std::fabs(static_cast<double>(values_[members_[run_end]].fraction)));
    }
    const std::size_t first_node = nodes_.size();
    AddNodes(run, run_end);
    odd_bands_.push_back(OddBand{{first_node, nodes_.size()}, magnitude, first_node, first_node});
  }
}

void TimestampList::AddClassNodes(std::size_t first, std::size_t end) {
  for (std::size_t run = first, run_end = first; run < end; run = run_end) {
    const float fraction = values_[members_[run]].fraction;
    for (run_end = run; run_end < end && values_[members_[run_end]].fraction == fraction;)
      ++run_end;
    const std::size_t first_node = nodes_.size();
    AddNodes(run, run_end);
    OddClass odd_class{{first_node, nodes_.size()}, fraction, {}};
    odd_class.hints.fill(first_node);
    odd_classes_.push_back(odd_class);
  }
}

TimestampList::NodeRange TimestampList::SecondsBand(NodeRange within, std::int64_t low,
                                                    std::int64_t high, std::size_t first_hint,
                                                    std::size_t end_hint) const {
  const std::size_t first = Seek(nodes_, within.first, within.end, first_hint,
                                 [low](const Node& node) { return node.value.seconds < low; });
  const std::size_t end = Seek(nodes_, first, within.end, std::max(end_hint, first),
                               [high](const Node& node) { return node.value.seconds <= high; });
  return {first, end};
}

TimestampList::NodeRange TimestampList::MomentBand(NodeRange within, const StampValue& stamp,
                                                   double magnitude, std::size_t first_hint,
                                                   std::size_t end_hint) const {
  const double key = MomentKey(stamp);
  const double reach = MomentReach(window_, stamp.fraction, magnitude, key);
  const double low = key - reach;
  const double high = key + reach;
  const std::size_t first =
      Seek(nodes_, within.first, within.end, first_hint,
           [this, low](const Node& node) { return MomentKey(node.value) < low; });
  const std::size_t end =
      Seek(nodes_, first, within.end, std::max(end_hint, first),
           [this, high](const Node& node) { return MomentKey(node.value) <= high; });
  return {first, end};
}

TimestampList::NodeRange TimestampList::NearSeconds(const OddClass& odd_class,
                                                    const StampValue& stamp, std::size_t first_hint,
                                                    std::size_t end_hint) const {
  return SecondsBand(odd_class.nodes, stamp.seconds - (kExactSeconds - 1),
                     stamp.seconds + (kExactSeconds - 1), first_hint, end_hint);
}

TimestampList::NodeRange TimestampList::FarCandidates(const OddClass& odd_class,
                                                      const StampValue& stamp,
                                                      std::size_t first_hint,
                                                      std::size_t end_hint) const {
  const float c = stamp.fraction - odd_class.fraction;
  if (std::fabs(c) <= 0x1p23f && window_ < 0x1p23) return {0, 0};
  return MomentBand(odd_class.nodes, stamp, std::fabs(static_cast<double>(odd_class.fraction)),
                    first_hint, end_hint);
}

TimestampList::NodeRange TimestampList::WindowOf(NodeRange within, const StampValue& stamp,
                                                 std::size_t first_hint,
                                                 std::size_t end_hint) const {
  const double window = window_;
  const std::size_t first =
      Seek(nodes_, within.first, within.end, first_hint, [&stamp, window](const Node& node) {
        return static_cast<double>(StampDifference(stamp, node.value)) >= window;
      });
  const std::size_t end = Seek(
      nodes_, first, within.end, std::max(end_hint, first), [&stamp, window](const Node& node) {
        return static_cast<double>(StampDifference(stamp, node.value)) > -window;
      });
  return {first, end};
}

SlotRange TimestampList::SplitAtZero(const CandidateRange& inside, const StampValue& stamp) const {
  const NodeRange run = inside.nodes;
  const std::size_t zero_first =
      Seek(nodes_, run.first, run.end, kNoHint,
           [&stamp](const Node& node) { return StampDifference(stamp, node.value) > 0.0f; });
  const std::size_t zero_end =
      Seek(nodes_, zero_first, run.end, kNoHint,
           [&stamp](const Node& node) { return StampDifference(stamp, node.value) >= 0.0f; });
  return SlotRange{static_cast<std::uint32_t>(run.first), static_cast<std::uint32_t>(zero_first),
                   static_cast<std::uint32_t>(zero_end), static_cast<std::uint32_t>(run.end),
                   inside.reference};
}

TimestampList::CandidateRange TimestampList::NormalCandidates(const StampValue& stamp) {
  if (is_seconds_narrowed_ && IsNormalFraction(stamp.fraction)) {
    const std::int64_t low = stamp.seconds - seconds_reach_;
    const std::int64_t high = stamp.seconds + seconds_reach_;
    if (low != cached_low_ || high != cached_high_) {
      const NodeRange range = SecondsBand({0, normal_end_}, low, high, cached_first_, cached_end_);
      cached_first_ = range.first;
      cached_end_ = range.end;
      cached_low_ = low;
      cached_high_ = high;
    }
    const NodeRange range{cached_first_, cached_end_};
    if (range.end - range.first <= kFewNodes) return {range, false, 0.0f};
    // A wide window: the difference never rises along the nodes of its
    // whole seconds, so those inside it are one run.
    const NodeRange inside = WindowOf(range, stamp, inside_first_, inside_end_);
    inside_first_ = inside.first;
    inside_end_ = inside.end;
    return {inside, true, 0.0f};
  }
  const NodeRange range = MomentBand({0, normal_end_}, stamp, 1.0, moment_first_, moment_end_);
  moment_first_ = range.first;
  moment_end_ = range.end;
  return {range, false, 0.0f};
}

void TimestampList::AddClassCandidates(OddClass& odd_class, const StampValue& stamp) {
  // An infinite fraction difference puts every node outside.
  if (!std::isfinite(stamp.fraction - odd_class.fraction)) return;
  auto& hints = odd_class.hints;
  const NodeRange near = NearSeconds(odd_class, stamp, hints[kNearFirst], hints[kNearEnd]);
  hints[kNearFirst] = near.first;
  hints[kNearEnd] = near.end;
  const NodeRange inside = WindowOf(near, stamp, hints[kInsideFirst], hints[kInsideEnd]);
  hints[kInsideFirst] = inside.first;
  hints[kInsideEnd] = inside.end;
  ranges_.push_back({inside, true, odd_class.fraction});
  const NodeRange far = FarCandidates(odd_class, stamp, hints[kFarFirst], hints[kFarEnd]);
  if (far.first == far.end) return;
  hints[kFarFirst] = far.first;
  hints[kFarEnd] = far.end;
  // The far nodes lie on either side of the near ones.
  if (far.first < near.first)
    ranges_.push_back({{far.first, std::min(far.end, near.first)}, false, 0.0f});
  if (far.end > near.end)
    ranges_.push_back({{std::max(far.first, near.end), far.end}, false, 0.0f});
}

std::size_t TimestampList::CandidateRanges(const StampValue& stamp) {
  if (!is_indexed_) BuildIndex();
  ranges_.clear();
  // No difference with a NaN or infinite fraction lies inside a window, nor
  // any difference inside a window that is not above zero.
  if (!std::isfinite(stamp.fraction) || !(window_ > 0)) return 0;
  ranges_.push_back(NormalCandidates(stamp));
  for (OddBand& band : odd_bands_) {
    const NodeRange range =
        MomentBand(band.nodes, stamp, band.magnitude, band.first_hint, band.end_hint);
    band.first_hint = range.first;
    band.end_hint = range.end;
    ranges_.push_back({range, false, 0.0f});
  }
  for (OddClass& odd_class : odd_classes_)
    AddClassCandidates(odd_class, stamp);
  return ranges_.size();
}

bool TimestampList::IsAnyInside(NodeRange range, const StampValue& stamp) const {
  // From the node nearest the stamp outwards: when a window holds many
  // nodes, the nearest are the likeliest inside it.
  std::size_t centre = range.first;
  if (range.end - range.first > kFewNodes) {
    const double key = MomentKey(stamp);
    centre = Seek(nodes_, range.first, range.end, kNoHint,
                  [this, key](const Node& node) { return MomentKey(node.value) < key; });
  }
  for (std::size_t step = 0;; ++step) {
    const bool has_after = centre + step < range.end;
    const bool has_before = centre >= range.first + step + 1;
    if (!has_after && !has_before) return false;
    if (has_after && IsInsideWindow(StampDifference(stamp, nodes_[centre + step].value), window_)) {
      return true;
    }
    if (has_before &&
        IsInsideWindow(StampDifference(stamp, nodes_[centre - step - 1].value), window_)) {
      return true;
    }
  }
}

bool TimestampList::IsAnyInsideRun(NodeRange run, const StampValue& stamp) const {
  const NodeRange inside = WindowOf(run, stamp, kNoHint, kNoHint);
  return inside.first < inside.end &&
         IsInsideWindow(StampDifference(stamp, nodes_[inside.first].value), window_);
}

bool TimestampList::MayMatch(const StampValue& stamp, std::size_t& hint) const {
  if (!std::isfinite(stamp.fraction) || !(window_ > 0)) return false;
  if (is_seconds_narrowed_ && IsNormalFraction(stamp.fraction)) {
    const NodeRange normal = SecondsBand({0, normal_end_}, stamp.seconds - seconds_reach_,
                                         stamp.seconds + seconds_reach_, hint, 0);
    hint = normal.first;
    if (normal.end - normal.first > kFewNodes ? IsAnyInsideRun(normal, stamp)
                                              : IsAnyInside(normal, stamp)) {
      return true;
    }
  } else {
    const NodeRange normal = MomentBand({0, normal_end_}, stamp, 1.0, hint, 0);
    hint = normal.first;
    if (IsAnyInside(normal, stamp)) return true;
  }
  for (const OddBand& band : odd_bands_) {
    if (IsAnyInside(MomentBand(band.nodes, stamp, band.magnitude, kNoHint, 0), stamp)) return true;
  }
  for (const OddClass& odd_class : odd_classes_) {
    if (!std::isfinite(stamp.fraction - odd_class.fraction)) continue;
    const NodeRange near = NearSeconds(odd_class, stamp, kNoHint, 0);
    if (IsAnyInsideRun(near, stamp)) return true;
    const NodeRange far = FarCandidates(odd_class, stamp, kNoHint, 0);
    if (far.first < near.first && IsAnyInside({far.first, std::min(far.end, near.first)}, stamp))
      return true;
    if (far.end > near.end && IsAnyInside({std::max(far.first, near.end), far.end}, stamp))
      return true;
  }
  return false;
}

void TimestampList::BuildTree() {
  tree_leaves_ = std::bit_ceil(std::max<std::size_t>(nodes_.size(), 1));
  tree_.assign(2 * tree_leaves_, kNoEntry);
  for (std::size_t n = 0; n < nodes_.size(); ++n) {
    const Node& node = nodes_[n];
    if (node.first != node.end) tree_[tree_leaves_ + n] = members_[node.first];
  }
  for (std::size_t i = tree_leaves_ - 1; i >= 1; --i)
    tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
}

void TimestampList::UpdateTree(std::uint32_t slot) {
  const Node& node = nodes_[slot];
  std::size_t i = tree_leaves_ + slot;
  tree_[i] = node.first != node.end ? members_[node.first] : kNoEntry;
  for (i /= 2; i >= 1; i /= 2)
    tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
}

void TimestampList::PushTree(std::size_t position) {
  if (tree_[position] == kNoEntry) return;
  heap_.push_back(position);
  std::push_heap(heap_.begin(), heap_.end(),
                 [this](std::size_t x, std::size_t y) { return tree_[x] > tree_[y]; });
}

void TimestampList::StartListOrder(std::size_t range_count) {
  if (tree_.empty()) BuildTree();
  heap_.clear();
  // Each range is covered by the few subtrees that lie wholly inside it.
  for (std::size_t r = 0; r < range_count; ++r) {
    std::size_t low = tree_leaves_ + ranges_[r].nodes.first;
    std::size_t high = tree_leaves_ + ranges_[r].nodes.end;
    for (; low < high; low /= 2, high /= 2) {
      if (low % 2 == 1) PushTree(low++);
      if (high % 2 == 1) PushTree(--high);
    }
  }
}

bool TimestampList::NextInListOrder(Candidate& candidate) {
  // The subtree with the least entry goes first; opened, it gives way to its
  // children, so leaves come out in the order of their entries.
  while (!heap_.empty()) {
    std::pop_heap(heap_.begin(), heap_.end(),
                  [this](std::size_t x, std::size_t y) { return tree_[x] > tree_[y]; });
    const std::size_t position = heap_.back();
    heap_.pop_back();
    if (position >= tree_leaves_) {
      const auto slot = static_cast<std::uint32_t>(position - tree_leaves_);
      const Node& node = nodes_[slot];
      candidate = Candidate{slot, members_[node.first], node.end - node.first, &node.value};
      return true;
    }
    PushTree(2 * position);
    PushTree(2 * position + 1);
  }
  return false;
}

void TimestampList::Take(std::uint32_t entry) {
  is_live_[entry] = 0;
  --live_count_;
}

void TimestampList::TakeFirst(std::uint32_t slot) {
  Node& node = nodes_[slot];
  Take(members_[node.first]);
  ++node.first;
  if (!tree_.empty()) UpdateTree(slot);
}

std::size_t TimestampList::slot_count() {
  if (!is_indexed_) BuildIndex();
  return nodes_.size();
}

LoadResult LoadTimestampList(std::istream& in, TimestampList& list, const InputOptions& options,
                             const StampWarningHandler& on_warning,
                             const CommentHandler& on_comment) {
  LoadResult result;
  LineReader reader(in, options);
  std::string_view line;
  while (reader.Next(line)) {
    ++result.lines;
    if (IsBlankLine(line)) continue;
    if (IsCommentLine(line)) {
      if (on_comment) on_comment(line);
      continue;
    }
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
