// Bytes the display writes to the terminal and the time it takes, for a one-cell change and
// for a full repaint of an 80 x 25 page. Run: build/DisplayBench; the byte figures are the
// counter "bytes" (per frame).
//
// Pages: "screen" looks like a file screen (a title bar, two panels of text in a few colour
// pairs, a status line); "random" gives every cell its own glyph and colours, the worst case.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "machine/video/Display.h"
#include "machine/video/VideoMemory.h"

namespace {

using machine::Display;
using machine::VideoMemory;

void FillScreenLike(VideoMemory& video) {
  video.WriteCharAttr(0, 0, 0, ' ', 0x1F, 80 * 25);
  const std::string title = "TAVIRO\xFE C:\\PROJECTS\\REPORTS            Tues 03-07-1991";
  for (std::size_t i = 0; i < title.size(); ++i)
    video.WriteCharAttr(0, 0, static_cast<int>(i), static_cast<std::uint8_t>(title[i]), 0x70, 1);
  for (int row = 1; row < 25; ++row) {
    video.WriteCharAttr(0, row, 39, 0xB3, 0x1F, 1);
    std::string left = "Line " + std::to_string(row) + " of the letter to the printer";
    for (std::size_t i = 0; i < left.size(); ++i)
      video.WriteCharAttr(0, row, static_cast<int>(i), static_cast<std::uint8_t>(left[i]),
                          row < 12 ? 0x1E : 0x17, 1);
    std::string right = "FILE" + std::to_string(row) + ".TXT     1,234  03-07-91";
    std::uint8_t attr = row % 7 == 0 ? 0x4F : (row % 5 == 0 ? 0x3E : 0x1B);
    for (std::size_t i = 0; i < right.size(); ++i)
      video.WriteCharAttr(0, row, 41 + static_cast<int>(i), static_cast<std::uint8_t>(right[i]),
                          attr, 1);
  }
  video.SetCursor(0, 5, 10);
}

void FillRandom(VideoMemory& video) {
  std::mt19937 random(7);
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col)
      video.WriteCharAttr(0, row, col, static_cast<std::uint8_t>(random()),
                          static_cast<std::uint8_t>(random()), 1);
}

void Fill(VideoMemory& video, std::int64_t kind) {
  if (kind == 0)
    FillScreenLike(video);
  else
    FillRandom(video);
}

const char* KindName(std::int64_t kind) {
  return kind == 0 ? "screen" : "random";
}

// range(0): 0 the screen-like page, 1 random cells; range(1): 1 for 24-bit colour.
void OneCellChange(benchmark::State& state) {
  VideoMemory video;
  Fill(video, state.range(0));
  Display display(state.range(1) != 0);
  display.Render(video, std::nullopt);
  std::size_t bytes = 0;
  std::uint8_t ch = 'a';
  for (auto _ : state) {
    ch = ch == 'a' ? 'b' : 'a';
    video.WriteCharAttr(0, 12, 50, ch, 0x1E, 1);
    std::string out = display.Render(video, std::nullopt);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.SetLabel(std::string(KindName(state.range(0))) +
                 (state.range(1) ? " truecolor" : " 16 colours"));
}

void FullRepaint(benchmark::State& state) {
  VideoMemory video;
  Fill(video, state.range(0));
  Display display(state.range(1) != 0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    display.Invalidate();
    std::string out = display.Render(video, std::nullopt);
    bytes += out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.SetLabel(std::string(KindName(state.range(0))) +
                 (state.range(1) ? " truecolor" : " 16 colours"));
}

// An unchanged page: what every idle present costs.
void NothingChanged(benchmark::State& state) {
  VideoMemory video;
  FillScreenLike(video);
  Display display(true);
  display.Render(video, std::nullopt);
  for (auto _ : state)
    benchmark::DoNotOptimize(display.Render(video, std::nullopt));
}

BENCHMARK(OneCellChange)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(FullRepaint)->ArgsProduct({{0, 1}, {0, 1}});
BENCHMARK(NothingChanged);

}  // namespace

BENCHMARK_MAIN();
