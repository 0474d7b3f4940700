#include "common/image/resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace image {
namespace {

// Four lanes for R, G, B and A (a GCC and clang vector extension: plain SIMD on any target).
typedef float Lanes __attribute__((vector_size(16)));

double lanczos3(double x) {
  if (x == 0) return 1;
  if (x <= -3 || x >= 3) return 0;
  const double px = std::numbers::pi * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// For each output position, the run of input positions it reads and their weights (summing
// to 1), each weight in all four lanes. Scaling by in / out >= 1 widens the filter by that
// factor.
struct Kernel {
  std::vector<std::uint32_t> first;   // first input position of output j
  std::vector<std::uint32_t> count;   // number of input positions
  std::vector<std::uint32_t> offset;  // start of output j's weights in `weights`
  std::vector<Lanes> weights;
};

Kernel make_kernel(std::uint32_t in, std::uint32_t out) {
  const double scale = static_cast<double>(in) / out;
  const double support = 3 * scale;
  Kernel k;
  k.first.resize(out);
  k.count.resize(out);
  k.offset.resize(out);
  k.weights.reserve(static_cast<std::size_t>(out * (2 * support + 2)));
  std::vector<double> raw;
  for (std::uint32_t j = 0; j < out; ++j) {
    const double center = (j + 0.5) * scale;
    const auto lo = static_cast<std::uint32_t>(std::max(0.0, std::floor(center - support)));
    const auto hi = static_cast<std::uint32_t>(std::min<double>(in, std::ceil(center + support)));
    k.first[j] = lo;
    k.count[j] = hi - lo;
    k.offset[j] = static_cast<std::uint32_t>(k.weights.size());
    raw.clear();
    double sum = 0;
    for (std::uint32_t i = lo; i < hi; ++i) sum += raw.emplace_back(lanczos3((i + 0.5 - center) / scale));
    for (double w : raw) {
      const auto f = static_cast<float>(w / sum);
      k.weights.push_back(Lanes{f, f, f, f});
    }
  }
  return k;
}

// The four bytes of a pixel as floats.
Lanes to_lanes(const std::uint8_t* pixel) {
#if defined(__SSE2__)
  // Widening unpacks: plain conversion code turns into four scalar conversions.
  std::int32_t word;
  std::memcpy(&word, pixel, 4);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
  return reinterpret_cast<Lanes>(_mm_cvtepi32_ps(wide));
#else
  return Lanes{float(pixel[0]), float(pixel[1]), float(pixel[2]), float(pixel[3])};
#endif
}

void premultiply_row(const std::uint8_t* src, std::uint32_t width, Lanes* out) {
  for (std::uint32_t x = 0; x < width; ++x, src += 4) {
    const Lanes v = to_lanes(src);
    Lanes f = v[3] * (Lanes{1, 1, 1, 1} / 255);
    f[3] = 1;
    out[x] = v * f;
  }
}

// One row filtered along its length: `in` has the kernel's input length, `out` its output length.
void filter_row(const Kernel& k, const Lanes* in, Lanes* out, std::uint32_t out_length) {
  for (std::uint32_t j = 0; j < out_length; ++j) {
    const Lanes* p = in + k.first[j];
    const Lanes* w = k.weights.data() + k.offset[j];
    // Four sums, so that the additions do not wait on each other.
    Lanes a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
    const std::uint32_t count = k.count[j];
    std::uint32_t t = 0;
    for (; t + 4 <= count; t += 4) {
      a0 += w[t] * p[t];
      a1 += w[t + 1] * p[t + 1];
      a2 += w[t + 2] * p[t + 2];
      a3 += w[t + 3] * p[t + 3];
    }
    for (; t < count; ++t) a0 += w[t] * p[t];
    out[j] = (a0 + a1) + (a2 + a3);
  }
}

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

void unpremultiply_row(const Lanes* in, std::uint32_t width, std::uint8_t* dst) {
  for (std::uint32_t x = 0; x < width; ++x, dst += 4) {
    const Lanes p = in[x];
    const std::uint8_t a = to_byte(p[3]);
    if (a == 0) {
      dst[0] = dst[1] = dst[2] = dst[3] = 0;
      continue;
    }
    const float f = 255 / p[3];
    dst[0] = to_byte(p[0] * f);
    dst[1] = to_byte(p[1] * f);
    dst[2] = to_byte(p[2] * f);
    dst[3] = a;
  }
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t box) {
  if (width <= box && height <= box) return {width, height};
  const double ratio = std::min(static_cast<double>(box) / width, static_cast<double>(box) / height);
  const auto side = [&](std::uint32_t v) { return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(v * ratio))); };
  return {side(width), side(height)};
}

std::vector<std::uint8_t> resize_lanczos3(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                                          std::uint32_t new_width, std::uint32_t new_height) {
  const Kernel across = make_kernel(width, new_width);
  const Kernel down = make_kernel(height, new_height);
  std::vector<std::uint8_t> out(std::size_t{new_width} * new_height * 4);
  std::vector<Lanes> row(std::max(width, new_width));
  const std::size_t stride = std::size_t{width} * 4;

  if (width >= height) {
    // Along the rows first: each source row becomes a row of new_width, kept for the columns.
    // Every element is written before it is read: no need to clear it first.
    const auto narrow = std::make_unique_for_overwrite<Lanes[]>(std::size_t{new_width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
      premultiply_row(rgba + y * stride, width, row.data());
      filter_row(across, row.data(), narrow.get() + std::size_t{y} * new_width, new_width);
    }
    std::vector<Lanes> acc(new_width);
    for (std::uint32_t j = 0; j < new_height; ++j) {
      std::fill(acc.begin(), acc.end(), Lanes{0, 0, 0, 0});
      const Lanes* w = down.weights.data() + down.offset[j];
      const std::uint32_t count = down.count[j];
      const auto source_row = [&](std::uint32_t t) { return narrow.get() + std::size_t{down.first[j] + t} * new_width; };
      std::uint32_t t = 0;
      for (; t + 2 <= count; t += 2) {  // two rows a step: half the loads and stores of `acc`
        const Lanes *s0 = source_row(t), *s1 = source_row(t + 1);
        for (std::uint32_t x = 0; x < new_width; ++x) acc[x] += w[t] * s0[x] + w[t + 1] * s1[x];
      }
      if (t < count) {
        const Lanes* s0 = source_row(t);
        for (std::uint32_t x = 0; x < new_width; ++x) acc[x] += w[t] * s0[x];
      }
      unpremultiply_row(acc.data(), new_width, out.data() + std::size_t{j} * new_width * 4);
    }
    return out;
  }

  // Along the columns first: each source row, read once, adds its share to every output row
  // whose filter covers it.
  std::vector<Lanes> short_rows(std::size_t{new_height} * width, Lanes{0, 0, 0, 0});
  std::uint32_t lowest = 0;  // the first output row still reading
  for (std::uint32_t y = 0; y < height; ++y) {
    premultiply_row(rgba + y * stride, width, row.data());
    while (lowest < new_height && down.first[lowest] + down.count[lowest] <= y) ++lowest;
    for (std::uint32_t j = lowest; j < new_height && down.first[j] <= y; ++j) {
      const Lanes w = down.weights[down.offset[j] + (y - down.first[j])];
      Lanes* dst = short_rows.data() + std::size_t{j} * width;
      for (std::uint32_t x = 0; x < width; ++x) dst[x] += w * row[x];
    }
  }
  for (std::uint32_t j = 0; j < new_height; ++j) {
    filter_row(across, short_rows.data() + std::size_t{j} * width, row.data(), new_width);
    unpremultiply_row(row.data(), new_width, out.data() + std::size_t{j} * new_width * 4);
  }
  return out;
}

}  // namespace image
