#include "common/url/punycode.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace url::internal {
namespace {

// The parameters RFC 3492 section 5 gives Punycode.
constexpr std::uint64_t kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint64_t kInitialBias = 72, kInitialN = 128;
// Deltas grow with the label's length times its largest code point; far below 2^64 for any label
// a URL can hold, and checked all the same.
constexpr std::uint64_t kMaxDelta = std::numeric_limits<std::uint64_t>::max() / 2;

char digit(std::uint64_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

std::uint64_t adapt(std::uint64_t delta, std::uint64_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint64_t k = 0;
  while (delta > ((kBase - kTmin) * kTmax) / 2) {
    delta /= kBase - kTmin;
    k += kBase;
  }
  return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
}

}  // namespace

// Counts of marked positions, summed over prefixes (a Fenwick tree).
class PositionCounts {
 public:
  explicit PositionCounts(std::size_t n) : tree_(n + 1, 0) {}
  void mark(std::size_t position) {
    for (std::size_t i = position + 1; i < tree_.size(); i += i & (~i + 1)) ++tree_[i];
  }
  // Marked positions below `end`.
  std::uint64_t before(std::size_t end) const {
    std::uint64_t sum = 0;
    for (std::size_t i = end; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }

 private:
  std::vector<std::uint32_t> tree_;
};

std::optional<std::string> punycode_encode(std::string_view label) {
  std::vector<std::uint32_t> points;
  points.reserve(label.size());
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(label.size());) {
    UChar32 c = 0;
    U8_NEXT(label.data(), i, static_cast<std::int32_t>(label.size()), c);
    if (c < 0) return std::nullopt;
    points.push_back(static_cast<std::uint32_t>(c));
  }
  // RFC 3492 section 6.3: the basic code points first, then a delimiter, then one variable-length
  // integer per other code point. The algorithm there walks the whole label once for each distinct
  // code point; here the non-basic ones are taken in the order it emits them (by value, then
  // position), and each delta is counted from the positions of the smaller code points, kept in
  // a PositionCounts: linear-logarithmic in the label's length, whatever its content.
  std::string out;
  PositionCounts smaller(points.size());  // positions holding a code point below the current one
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i] < 0x80) {
      out += static_cast<char>(points[i]);
      smaller.mark(i);
    } else {
      order.push_back(i);
    }
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return points[a] < points[b]; });
  const std::uint64_t basic = out.size();
  if (basic > 0) out += '-';

  std::uint64_t handled = basic, bias = kInitialBias, delta = 0;
  std::uint64_t n = kInitialN;        // the code point of the current pass
  std::size_t at = 0;                 // the position the pass has reached
  std::size_t pass_start = 0;         // where in `order` the current pass's code points begin
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t position = order[k];
    const std::uint64_t c = points[position];
    if (c != n || k == 0) {
      if (k > 0) {
        // The rest of the previous pass: the smaller code points after its last one, then the
        // step to the next pass; the previous pass's code points now count as smaller.
        delta += smaller.before(points.size()) - smaller.before(at + 1) + 1;
        for (std::size_t j = pass_start; j < k; ++j) smaller.mark(order[j]);
        ++n;
      }
      if ((c - n) > (kMaxDelta - delta) / (handled + 1)) return std::nullopt;
      delta += (c - n) * (handled + 1);
      n = c;
      pass_start = k;
      delta += smaller.before(position);
    } else {
      delta += smaller.before(position) - smaller.before(at + 1);
    }
    if (delta > kMaxDelta) return std::nullopt;
    at = position;
    std::uint64_t q = delta;
    for (std::uint64_t d = kBase;; d += kBase) {
      const std::uint64_t t = d <= bias ? kTmin : d >= bias + kTmax ? kTmax : d - bias;
      if (q < t) break;
      out += digit(t + (q - t) % (kBase - t));
      q = (q - t) / (kBase - t);
    }
    out += digit(q);
    bias = adapt(delta, handled + 1, handled == basic);
    delta = 0;
    ++handled;
  }
  return out;
}

}  // namespace url::internal
