#pragma once

// Down-scaling of 8-bit RGBA pictures with a separable Lanczos filter of window 3, computed in
// premultiplied alpha (so transparent pixels lend no colour to their neighbours).
//
// Memory: the first pass runs along the longer side and reads the source row by row,
// premultiplying as it reads; the working buffers are that pass's output (the new length of
// the longer side x the shorter side, as floats) and one source row, never a float copy of the
// whole picture.

#include <cstdint>
#include <utility>
#include <vector>

namespace image {

// The size of a width x height picture fitted within box x box: unchanged when it already fits
// (never enlarged); otherwise both sides times min(box / width, box / height), rounded to the
// nearest integer (halves away from zero) and at least 1.
std::pair<std::uint32_t, std::uint32_t> fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t box);

// `rgba` holds width x height pixels without row padding; the new size must not exceed the old
// one on either side. Returns new_width x new_height pixels in the same layout.
std::vector<std::uint8_t> resize_lanczos3(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                                          std::uint32_t new_width, std::uint32_t new_height);

}  // namespace image
