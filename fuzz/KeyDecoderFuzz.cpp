// Fuzzes the terminal input decoder: no byte sequence may crash it, every event it gives must
// be a real key or a sane mouse report, and input split into pieces must decode as it does
// whole. Built by hand from the repository root, outside the CMake build:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     fuzz/KeyDecoderFuzz.cpp src/machine/input/KeyDecoder.cpp src/machine/input/Key.cpp \
//     src/machine/Cp437.cpp -o build-input/KeyDecoderFuzz
//   build-input/KeyDecoderFuzz -max_total_time=60
//
// The first input byte chooses the piece length for the split decode (1-16 bytes).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "machine/input/KeyDecoder.h"

namespace {

using machine::InputEvent;
using machine::KeyDecoder;

void Check(const InputEvent& event) {
  if (const auto* key = std::get_if<machine::Key>(&event)) {
    if (key->ch == 0 && key->scan == 0) std::abort();
    return;
  }
  const auto& m = std::get<machine::MouseReport>(event);
  if (m.buttons < 0 || m.buttons > 7 || m.col < 0 || m.row < 0 || m.wheel < -1 || m.wheel > 1)
    std::abort();
}

// Everything decoded from the pieces fed at one moment; `probe` also asks for events between
// pieces, which must not change the outcome.
std::vector<InputEvent> Decode(std::string_view input, std::size_t pieceLength, bool probe) {
  const KeyDecoder::TimePoint t0{};
  KeyDecoder decoder;
  std::vector<InputEvent> out;
  for (std::size_t at = 0; at < input.size(); at += pieceLength) {
    decoder.Feed(input.substr(at, pieceLength), t0);
    if (probe) {
      (void)decoder.MillisecondsUntilEscTimeout(t0);
      while (auto event = decoder.Next(t0))
        out.push_back(*event);
    }
  }
  while (auto event = decoder.Next(t0))
    out.push_back(*event);
  while (auto event = decoder.Next(t0 + KeyDecoder::EscWait))
    out.push_back(*event);
  if (decoder.HasPending()) std::abort();
  for (const auto& event : out)
    Check(event);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pieceLength = data[0] % 16 + 1;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  auto whole = Decode(input, input.size() + 1, false);
  auto pieces = Decode(input, pieceLength, true);
  if (whole != pieces) std::abort();

  // Settling between pieces (a slow terminal) may change the keys but must stay safe.
  KeyDecoder decoder;
  KeyDecoder::TimePoint now{};
  for (std::size_t at = 0; at < input.size(); at += pieceLength) {
    decoder.Feed(input.substr(at, pieceLength), now);
    now += KeyDecoder::EscWait;
    while (auto event = decoder.Next(now))
      Check(*event);
  }
  return 0;
}
