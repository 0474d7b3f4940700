/*
 * Tests the box fitting and the Lanczos down-scaling against independent expectations.
 * fit_within() is checked on a table of sizes. resize_lanczos3() is compared with reference(), a
 * slow direct evaluation in doubles that has no separate passes and no trimmed kernels, so the two
 * share little that could go wrong in the same way. The last test needs no reference: it checks
 * properties that hold for any weights summing to 1 in premultiplied alpha.
 */
#include "common/image/resize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/image/test_pictures.h"

namespace image {
namespace {

TEST(FitWithin, Sizes) {
  struct Case {
    std::uint32_t w, h, want_w, want_h;
  };
  // 1000x100 scales by 0.256, so 25.6 rounds to 26. 10000x1 gives 0.0256, which rounds to 0 and is
  // raised to 1. 640x2 gives 0.8, which rounds to 1.
  const Case cases[] = {
      {1000, 500, 256, 128}, {1000, 100, 256, 26}, {300, 3000, 26, 256}, {256, 256, 256, 256}, {100, 50, 100, 50},
      {257, 10, 256, 10},    {10000, 1, 256, 1},   {1, 10000, 1, 256},   {257, 257, 256, 256}, {640, 2, 256, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_within(c.w, c.h, 256), std::make_pair(c.want_w, c.want_h)) << c.w << "x" << c.h;
  }
}

// The filter written out directly over a float copy of the picture, for comparison.
std::vector<std::uint8_t> reference(const testing::Rgba& in, std::uint32_t nw, std::uint32_t nh) {
  const auto lanczos = [](double x) {
    if (x == 0) return 1.0;
    if (std::abs(x) >= 3) return 0.0;
    const double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
  };
  // Weights cover the whole input side, with zeros outside the window. Dividing by the sum keeps
  // the total at 1 near the borders, where part of the window falls off the picture.
  const auto weights = [&](std::uint32_t from, std::uint32_t to, std::uint32_t j) {
    const double scale = double(from) / to, center = (j + 0.5) * scale;
    std::vector<double> w(from);
    double sum = 0;
    for (std::uint32_t i = 0; i < from; ++i) sum += w[i] = lanczos((i + 0.5 - center) / scale);
    for (auto& x : w) x /= sum;
    return w;
  };
  std::vector<double> pre(in.pixels.size());
  for (std::size_t i = 0; i < pre.size(); i += 4) {
    const double a = in.pixels[i + 3];
    for (int c = 0; c < 3; ++c) pre[i + c] = in.pixels[i + c] * a / 255;
    pre[i + 3] = a;
  }
  std::vector<std::uint8_t> out(std::size_t{nw} * nh * 4);
  // Each output pixel sums over the entire source, so the cost is the product of both areas; keep
  // the pictures small.
  for (std::uint32_t y = 0; y < nh; ++y) {
    const auto wy = weights(in.height, nh, y);
    for (std::uint32_t x = 0; x < nw; ++x) {
      const auto wx = weights(in.width, nw, x);
      double acc[4] = {};
      for (std::uint32_t sy = 0; sy < in.height; ++sy) {
        for (std::uint32_t sx = 0; sx < in.width; ++sx) {
          for (int c = 0; c < 4; ++c) acc[c] += wy[sy] * wx[sx] * pre[(std::size_t{sy} * in.width + sx) * 4 + c];
        }
      }
      std::uint8_t* p = &out[(std::size_t{y} * nw + x) * 4];
      const auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); };
      p[3] = byte(acc[3]);
      // Colour is divided by the unrounded alpha, while the test for zero uses the rounded byte. A
      // pixel whose alpha rounds to 0 becomes all zeros, as in the resizer.
      for (int c = 0; c < 3; ++c) p[c] = p[3] == 0 ? 0 : byte(acc[c] * 255 / acc[3]);
    }
  }
  return out;
}

TEST(ResizeLanczos3, MatchesTheFilterWrittenOutInBothPassOrders) {
  struct Case {
    std::uint32_t w, h, nw, nh;
  };
  // 23x61 and 3x50 are taller than wide and take the columns-first pass; the others, the square
  // included, go rows first. 30x20 to 30x9 leaves the width unscaled.
  const Case cases[] = {{61, 23, 17, 6}, {23, 61, 6, 17}, {40, 40, 13, 13}, {50, 3, 16, 1}, {3, 50, 1, 16}, {30, 20, 30, 9}};
  for (const auto& c : cases) {
    const auto in = testing::noise(c.w, c.h, c.w * 100 + c.h, true);
    const auto got = resize_lanczos3(in.pixels.data(), c.w, c.h, c.nw, c.nh);
    const auto want = reference(in, c.nw, c.nh);
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    // Floats against doubles; a nearly transparent pixel divides by a small alpha.
    EXPECT_LE(worst, 2) << c.w << "x" << c.h << " to " << c.nw << "x" << c.nh;
  }
}

TEST(ResizeLanczos3, UniformStaysUniformAndTransparentColourDoesNotBleed) {
  const auto grey = testing::solid(300, 70, 90, 120, 150, 200);
  // The same buffer serves both shapes because 300 x 70 and 70 x 300 are both 21000 pixels and all
  // are equal. 70 / 4 truncates to 17, so that side scales by a fraction.
  for (const auto& [w, h] : {std::pair{300u, 70u}, std::pair{70u, 300u}}) {
    const auto out = resize_lanczos3(grey.pixels.data(), w, h, w / 4, h / 4);
    for (std::size_t i = 0; i < out.size(); i += 4) {
      ASSERT_EQ((std::vector<int>{out[i], out[i + 1], out[i + 2], out[i + 3]}), (std::vector<int>{90, 120, 150, 200})) << i;
    }
  }
  // Opaque red beside fully transparent green: the edge fades in alpha and stays red.
  auto half = testing::solid(64, 8, 255, 0, 0, 255);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 32; x < 64; ++x) {
      std::uint8_t* p = &half.pixels[(y * 64 + x) * 4];
      p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 0;
    }
  }
  // Scaling by 4 widens the window to 12 source pixels on either side of the centre, so the output
  // columns 5 to 10 mix both halves.
  const auto out = resize_lanczos3(half.pixels.data(), 64, 8, 16, 2);
  for (std::size_t i = 0; i < out.size(); i += 4) {
    // At a very low alpha, un-premultiplying magnifies rounding errors, so those pixels are not
    // judged by colour.
    if (out[i + 3] > 8) {
      EXPECT_LE(out[i + 1], 8) << "green from a transparent pixel at " << i / 4;
    }
  }
}

}  // namespace
}  // namespace image
