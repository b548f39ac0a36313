#include "tools/vlm/thumbnail_scaler.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velmora::vlm {
namespace {

// How one target pixel along one side covers the source: source pixel i spans
// [i * to, (i + 1) * to) and target pixel o spans [o * from, (o + 1) * from) in units of
// 1 / (from * to) of the side, so every overlap is a whole number and a target pixel's
// overlaps add up to `from`.
struct Span {
  int first = 0;                      // first source pixel it touches
  std::vector<std::int64_t> weights;  // overlap with first, first + 1, ...
};

std::vector<Span> SpansOf(int from, int to) {
  std::vector<Span> spans(static_cast<std::size_t>(to));
  for (int o = 0; o < to; ++o) {
    const std::int64_t begin = std::int64_t{o} * from;
    const std::int64_t end = begin + from;
    Span& span = spans[static_cast<std::size_t>(o)];
    span.first = static_cast<int>(begin / to);
    for (std::int64_t i = span.first; i * to < end; ++i) {
      span.weights.push_back(std::min(end, (i + 1) * to) - std::max(begin, i * to));
    }
  }
  return spans;
}

}  // namespace

PictureSize ThumbnailSize(int width, int height, int box) {
  if (width <= 0 || height <= 0 || box <= 0) return {};
  if (width <= box && height <= box) {
    const int factor = std::min(box / width, box / height);
    return {width * factor, height * factor};
  }
  // The longer side takes the box; the other keeps the shape, rounded.
  const auto fitted = [box](int side, int longer) {
    const std::int64_t scaled = (std::int64_t{side} * box + longer / 2) / longer;
    return static_cast<int>(std::max<std::int64_t>(scaled, 1));
  };
  if (width >= height) return {box, fitted(height, width)};
  return {fitted(width, height), box};
}

void ScaleRgb(std::span<const std::uint8_t> from, PictureSize from_size, std::span<std::uint8_t> to,
              PictureSize to_size) {
  if (from_size.width <= 0 || from_size.height <= 0 || to_size.width <= 0 || to_size.height <= 0) {
    return;
  }
  const std::vector<Span> columns = SpansOf(from_size.width, to_size.width);
  const std::vector<Span> rows = SpansOf(from_size.height, to_size.height);
  const auto from_stride = static_cast<std::size_t>(from_size.width) * 3;
  const auto to_stride = static_cast<std::size_t>(to_size.width) * 3;
  // Each target pixel's weights add up to from.width * from.height.
  const std::int64_t total = std::int64_t{from_size.width} * from_size.height;
  std::vector<std::int64_t> row_sums(to_stride);  // one source row, scaled along x
  std::vector<std::int64_t> sums(to_stride);      // one target row, before dividing
  for (int oy = 0; oy < to_size.height; ++oy) {
    const Span& row_span = rows[static_cast<std::size_t>(oy)];
    std::fill(sums.begin(), sums.end(), 0);
    for (std::size_t r = 0; r < row_span.weights.size(); ++r) {
      const std::uint8_t* source =
          from.data() + static_cast<std::size_t>(row_span.first) * from_stride + r * from_stride;
      for (std::size_t ox = 0; ox < columns.size(); ++ox) {
        const Span& column = columns[ox];
        std::int64_t channel[3] = {0, 0, 0};
        for (std::size_t c = 0; c < column.weights.size(); ++c) {
          const std::uint8_t* pixel = source + (static_cast<std::size_t>(column.first) + c) * 3;
          for (std::size_t k = 0; k < 3; ++k) channel[k] += column.weights[c] * pixel[k];
        }
        for (std::size_t k = 0; k < 3; ++k) row_sums[ox * 3 + k] = channel[k];
      }
      const std::int64_t weight = row_span.weights[r];
      for (std::size_t i = 0; i < to_stride; ++i) sums[i] += weight * row_sums[i];
    }
    std::uint8_t* target = to.data() + static_cast<std::size_t>(oy) * to_stride;
    for (std::size_t i = 0; i < to_stride; ++i) {
      target[i] = static_cast<std::uint8_t>((sums[i] + total / 2) / total);
    }
  }
}

}  // namespace velmora::vlm
