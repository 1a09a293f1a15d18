#pragma once
// A fresh program on a headless machine: scripted keys, a virtual clock, the screen read back
// through the gateway in code page 437 (rows and columns 1-based, as the program counts).

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "machine/HeadlessHost.h"
#include "machine/Machine.h"
#include "taviro/Program.h"
#include "taviro/screen/Services.h"

namespace taviro {

// Passes everything to the headless host and, while asked to, keeps a copy of the video memory
// each time the machine shows the screen: what stood there while a dialogue waited.
class RecordingHost final : public machine::Host {
 public:
  explicit RecordingHost(machine::HeadlessHost& inner) : inner_(inner) {}

  machine::Clock& TimeSource() override { return inner_.TimeSource(); }
  std::optional<machine::InputEvent> NextEvent() override { return inner_.NextEvent(); }
  void Wait(std::chrono::milliseconds timeout) override { inner_.Wait(timeout); }
  void Present(const machine::VideoMemory& video,
               std::optional<std::pair<int, int>> pointer) override {
    if (recording) {
      shown = video;
      const std::pair<int, int> cursor{video.CursorRow(0), video.CursorCol(0)};
      if (cursors.empty() || cursors.back() != cursor) cursors.push_back(cursor);
    }
    inner_.Present(video, pointer);
  }
  void Bell() override { inner_.Bell(); }
  int TerminalRows() const override { return inner_.TerminalRows(); }
  bool MouseAvailable() const override { return inner_.MouseAvailable(); }
  void SetMouseReporting(bool on) override { inner_.SetMouseReporting(on); }

  bool recording = false;
  std::optional<machine::VideoMemory> shown;
  std::vector<std::pair<int, int>> cursors;  // 0-based, each change once

 private:
  machine::HeadlessHost& inner_;
};

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() {
    // A test that waits for input its script does not give fails instead of hanging.
    host.SetStarvationLimit(std::chrono::minutes(10));
    host.OnStarved(
        [] { throw std::runtime_error("the program waits for input the script lacks"); });
  }

  // `length` characters of a row from `column` on.
  std::string Cells(int row, int column, int length) const {
    std::string text;
    for (int c = column; c < column + length; ++c)
      text += static_cast<char>(services.CharAt(row, c));
    return text;
  }
  int Attr(int row, int column) const { return services.AttributeAt(row, column); }

  // Fills the screen with a recognisable pattern, so that restores and shadows can be seen.
  void FillScreen(int attribute = 0x07) {
    for (int r = 1; r <= services.Rows(); ++r)
      for (int c = 1; c <= 80; ++c)
        services.WriteCell(r, c, static_cast<std::uint8_t>('a' + (r + c) % 26), attribute);
  }

  double Seconds() { return std::chrono::duration<double>(host.Virtual().Elapsed()).count(); }

  // What the screen showed while the program last waited (with recorder.recording set).
  std::string Shown(int row, int column, int length) const {
    std::string text;
    for (int c = column; c < column + length; ++c)
      text += static_cast<char>(recorder.shown->Read(0, row - 1, c - 1).ch);
    return text;
  }
  int ShownAttr(int row, int column) const {
    return recorder.shown->Read(0, row - 1, column - 1).attr;
  }

  machine::HeadlessHost host;
  RecordingHost recorder{host};
  machine::Machine pc{recorder};
  Services services{pc};
  Program program{services};
};

}  // namespace taviro
