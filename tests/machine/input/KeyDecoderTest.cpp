/*
 * Feeds the decoder the byte sequences terminals send and compares the events it returns with the
 * expected BIOS keys and mouse reports. Feed takes bytes with their arrival time, and Next returns
 * one finished event or nothing. Because an Esc byte may be a key or the start of a sequence, Next
 * also takes the current time and settles unfinished input once the wait is over. One large table
 * covers the sequences themselves, each tried whole and in pieces; the later tests cover timing,
 * cut-off input and limits.
 */
#include "machine/input/KeyDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace machine {
namespace {

using namespace std::chrono_literals;
using TimePoint = KeyDecoder::TimePoint;

// All times are offsets from this fixed point, so the tests neither sleep nor depend on a real
// clock.
const TimePoint T0{};

// Turns an event into text so that one list of strings can hold keys and mouse reports alike. F1
// becomes "0;59", the letter a becomes "97".
std::string Describe(const InputEvent& event) {
  if (const Key* key = std::get_if<Key>(&event)) return key->DecimalForm();
  // Columns and rows count from 0 while the terminal counts from 1, so a left press sent as 0;10;5
  // reads "mouse 1 9,4". Held buttons add up: right is 2 and middle is 4, so both together give 6.
  const auto& m = std::get<MouseReport>(event);
  std::string s = "mouse " + std::to_string(m.buttons) + " " + std::to_string(m.col) + "," +
                  std::to_string(m.row);
  // Motion and wheel are named only when present, which makes a plain press or release fail the
  // comparison if the decoder wrongly marks it as either.
  if (m.motion) s += " motion";
  if (m.wheel != 0) s += " wheel " + std::to_string(m.wheel);
  return s;
}

// Everything the decoder gives for input that arrived in these pieces at one moment, then
// after the Esc wait.
std::vector<std::string> DecodePieces(const std::vector<std::string_view>& pieces) {
  // A new decoder for each call keeps leftovers of one case from reaching the next.
  KeyDecoder decoder;
  for (auto piece : pieces)
    decoder.Feed(piece, T0);
  std::vector<std::string> out;
  // No time has passed yet, so this takes only what the bytes settle by themselves. Input that
  // could still go on stays inside the decoder.
  while (auto event = decoder.Next(T0))
    out.push_back(Describe(*event));
  // Now the wait is over and the rest must be settled, as a key or by dropping it. Events from
  // both loops go into one list, so the table does not tell which loop gave them; the timing tests
  // below do that.
  while (auto event = decoder.Next(T0 + KeyDecoder::EscWait))
    out.push_back(Describe(*event));
  // Dropped input must be gone as well, or it would join the next bytes that arrive.
  EXPECT_FALSE(decoder.HasPending());
  return out;
}

struct Case {
  const char* terminal;
  // A hex escape takes in every hex digit after it, so "\x1b" followed by a letter such as a, or
  // by a digit, must be written as two adjoining literals. The view points into a literal, which
  // lives as long as the program.
  std::string_view bytes;
  // An empty list means the bytes are swallowed without an event, as for replies and key releases.
  // The modifier number in a sequence is 1 plus Shift 1, Alt 2 and Ctrl 4, so 7 is Ctrl with Alt.
  // Which of the two wins depends on the key: 1;7Q gives Alt-F2, but 1;7D gives Ctrl-Left.
  std::vector<std::string> expected;
};

// What real terminals send, and the BIOS keys it must become.
const Case Cases[] = {
    // xterm
    {"xterm F1", "\x1bOP", {"0;59"}},
    {"xterm F2", "\x1bOQ", {"0;60"}},
    {"xterm F3", "\x1bOR", {"0;61"}},
    {"xterm F4", "\x1bOS", {"0;62"}},
    {"xterm F5", "\x1b[15~", {"0;63"}},
    {"xterm F6", "\x1b[17~", {"0;64"}},
    {"xterm F9", "\x1b[20~", {"0;67"}},
    {"xterm F10", "\x1b[21~", {"0;68"}},
    {"xterm F11", "\x1b[23~", {"0;133"}},
    {"xterm F12", "\x1b[24~", {"0;134"}},
    {"xterm Shift-F1", "\x1b[1;2P", {"0;84"}},
    {"xterm Shift-F10", "\x1b[21;2~", {"0;93"}},
    {"xterm Ctrl-F1", "\x1b[1;5P", {"0;94"}},
    {"xterm Ctrl-F3", "\x1b[1;5R", {"0;96"}},
    {"xterm Ctrl-F10", "\x1b[21;5~", {"0;103"}},
    {"xterm Alt-F1", "\x1b[1;3P", {"0;104"}},
    {"xterm Alt-F10", "\x1b[21;3~", {"0;113"}},
    {"xterm Ctrl-Alt-F2 is Alt-F2", "\x1b[1;7Q", {"0;105"}},
    {"xterm Shift-F11 is F11", "\x1b[23;2~", {"0;133"}},
    {"xterm Home", "\x1b[H", {"0;71"}},
    {"xterm Home (cursor keys mode)", "\x1bOH", {"0;71"}},
    {"xterm Up", "\x1b[A", {"0;72"}},
    {"xterm Up (cursor keys mode)", "\x1bOA", {"0;72"}},
    {"xterm PgUp", "\x1b[5~", {"0;73"}},
    {"xterm Left", "\x1b[D", {"0;75"}},
    {"xterm Right", "\x1b[C", {"0;77"}},
    {"xterm End", "\x1b[F", {"0;79"}},
    {"xterm Down", "\x1b[B", {"0;80"}},
    {"xterm PgDn", "\x1b[6~", {"0;81"}},
    {"xterm Ins", "\x1b[2~", {"0;82"}},
    {"xterm Del", "\x1b[3~", {"0;83"}},
    {"xterm Ctrl-Left", "\x1b[1;5D", {"0;115"}},
    {"xterm Ctrl-Right", "\x1b[1;5C", {"0;116"}},
    {"xterm Ctrl-End", "\x1b[1;5F", {"0;117"}},
    {"xterm Ctrl-PgDn", "\x1b[6;5~", {"0;118"}},
    {"xterm Ctrl-Home", "\x1b[1;5H", {"0;119"}},
    {"xterm Ctrl-PgUp", "\x1b[5;5~", {"0;132"}},
    {"xterm Shift-Up is Up", "\x1b[1;2A", {"0;72"}},
    {"xterm Alt-PgUp is PgUp", "\x1b[5;3~", {"0;73"}},
    {"xterm Ctrl-Alt-Left is Ctrl-Left", "\x1b[1;7D", {"0;115"}},
    {"xterm Shift-Tab", "\x1b[Z", {"0;15"}},
    {"xterm Ctrl-Enter (modifyOtherKeys)", "\x1b[27;5;13~", {"10"}},
    {"xterm Alt-Enter (modifyOtherKeys)", "\x1b[27;3;13~", {"0;28"}},
    {"xterm Shift-Enter is Enter", "\x1b[27;2;13~", {"13"}},
    {"xterm Ctrl-Alt-Enter is Alt-Enter", "\x1b[27;7;13~", {"0;28"}},
    {"xterm Ctrl-Tab is Tab", "\x1b[27;5;9~", {"9"}},
    {"xterm Ctrl-Shift-A", "\x1b[27;6;65~", {"1"}},
    {"xterm Alt-a (modifyOtherKeys)", "\x1b[27;3;97~", {"0;30"}},
    {"xterm Ctrl-Backspace is Backspace", "\x1b[27;5;127~", {"8"}},
    {"xterm Alt-x", "\x1bx", {"0;45"}},
    {"xterm Alt-Shift-X is Alt-X", "\x1bX", {"0;45"}},
    {"xterm Ctrl-Alt-X is Alt-X", "\x1b\x18", {"0;45"}},
    {"Alt-letters by row",
     "\x1bq\x1bp\x1b"
     "a\x1bl\x1bz\x1bm",
     {"0;16", "0;25", "0;30", "0;38", "0;44", "0;50"}},
    {"Alt-1 and Alt-0",
     "\x1b"
     "1\x1b"
     "0",
     {"0;120", "0;129"}},
    {"Alt-Enter", "\x1b\r", {"0;28"}},
    {"Alt with a key sequence", "\x1b\x1b[A\x1b\x1bOP", {"0;72", "0;104"}},
    {"Alt-F10 as ESC and F10", "\x1b\x1b[21~", {"0;113"}},
    {"control characters", "\x01\x03\x1a\r\t\n", {"1", "3", "26", "13", "9", "10"}},
    {"Backspace as 127 and as 8", "\x7f\x08", {"8", "8"}},
    {"typed text", "a Z~", {"97", "32", "90", "126"}},
    // VTE (GNOME Terminal and friends)
    {"VTE Alt-Enter", "\x1b\r", {"0;28"}},
    {"VTE Ctrl-Home", "\x1b[1;5H", {"0;119"}},
    {"VTE Alt-F10", "\x1b[21;3~", {"0;113"}},
    {"VTE Shift-F2", "\x1b[1;2Q", {"0;85"}},
    // kitty, CSI u
    {"kitty Esc", "\x1b[27u", {"27"}},
    {"kitty Ctrl-Enter", "\x1b[13;5u", {"10"}},
    {"kitty Alt-Enter", "\x1b[13;3u", {"0;28"}},
    {"kitty Shift-Tab", "\x1b[9;2u", {"0;15"}},
    {"kitty Ctrl-Backspace", "\x1b[127;5u", {"8"}},
    {"kitty Alt-Esc", "\x1b[27;3u", {"27"}},
    {"kitty Ctrl-a", "\x1b[97;5u", {"1"}},
    {"kitty Ctrl-c is the key 3", "\x1b[99;5u", {"3"}},
    {"kitty Ctrl-Alt-x", "\x1b[120;7u", {"0;45"}},
    {"kitty Alt-Shift-x with its shifted key", "\x1b[120:88;4u", {"0;45"}},
    {"kitty Shift-e-acute", "\x1b[233;2u", {"144"}},
    {"kitty key repeat", "\x1b[97;5:2u", {"1"}},
    {"kitty key release", "\x1b[97;5:3u\x1b[1;1:3A", {}},
    {"kitty text as code points", "\x1b[97;3;97u", {"0;30"}},
    {"kitty F3", "\x1b[13~", {"0;61"}},
    {"kitty Ctrl-F3", "\x1b[13;5~", {"0;96"}},
    {"kitty keypad Enter", "\x1b[57414u", {"13"}},
    {"kitty Shift key alone", "\x1b[57441;2u", {}},
    {"kitty flags reply", "\x1b[?1u", {}},
    // Linux console
    {"console F1", "\x1b[[A", {"0;59"}},
    {"console F5", "\x1b[[E", {"0;63"}},
    {"console Home", "\x1b[1~", {"0;71"}},
    {"console End", "\x1b[4~", {"0;79"}},
    {"console Shift-F1 arrives as F11", "\x1b[23~", {"0;133"}},
    {"console Shift-F3", "\x1b[25~", {"0;86"}},
    {"console Shift-F10", "\x1b[34~", {"0;93"}},
    // rxvt
    {"rxvt Home", "\x1b[7~", {"0;71"}},
    {"rxvt End", "\x1b[8~", {"0;79"}},
    {"rxvt Ctrl-F1", "\x1b[11^", {"0;94"}},
    {"rxvt Ctrl-Home", "\x1b[7^", {"0;119"}},
    {"rxvt Shift-Home", "\x1b[7$", {"0;71"}},
    {"rxvt Shift-Up", "\x1b[a", {"0;72"}},
    {"rxvt Ctrl-Left", "\x1bOd", {"0;115"}},
    // tmux
    {"tmux Home", "\x1b[1~", {"0;71"}},
    {"tmux Ctrl-Up", "\x1b[1;5A", {"0;72"}},
    {"tmux Ctrl-Enter", "\x1b[27;5;13~", {"10"}},
    {"tmux Alt-Enter", "\x1b\r", {"0;28"}},
    // replies and other sequences that are no keys
    {"cursor position report", "\x1b[12;40R", {}},
    {"device attributes", "\x1b[?62;22c\x1b[>1;10;0c", {}},
    {"focus in and out", "\x1b[I\x1b[O", {}},
    {"bracketed paste", "\x1b[200~ab\x1b[201~", {"97", "98"}},
    // typed UTF-8
    {"e acute", "\xc3\xa9", {"130"}},
    {"pound sign and u umlaut", "\xc2\xa3\xc3\xbc", {"156", "129"}},
    {"euro sign is dropped",
     "\xe2\x82\xac"
     "a",
     {"97"}},
    {"emoji is dropped", "\xf0\x9f\x98\x80", {}},
    {"smiley glyph is no Ctrl-A", "\xe2\x98\xba", {}},
    {"Alt-e-acute is e acute", "\x1b\xc3\xa9", {"130"}},
    {"invalid UTF-8 is dropped",
     "\xff"
     "a\xc3"
     "b\x80",
     {"97", "98"}},
    // malformed and unknown
    {"broken CSI keeps the input after it", "\x1b[1;5\x01x", {"1", "120"}},
    {"unknown CSI",
     "\x1b[99X"
     "a",
     {"97"}},
    {"unknown console sequence", "\x1b[[Zb", {"98"}},
    {"unknown SS3 is Alt-O", "\x1bOz", {"0;24", "122"}},
    // SGR mouse
    {"mouse left press, drag, release",
     "\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<0;11;5m",
     {"mouse 1 9,4", "mouse 1 10,4 motion", "mouse 0 10,4"}},
    {"mouse right and middle",
     "\x1b[<2;1;1M\x1b[<1;1;1M\x1b[<2;1;1m",
     {"mouse 2 0,0", "mouse 6 0,0", "mouse 4 0,0"}},
    {"mouse motion without buttons", "\x1b[<35;3;4M", {"mouse 0 2,3 motion"}},
    {"mouse wheel", "\x1b[<64;5;5M\x1b[<65;5;5M", {"mouse 0 4,4 wheel -1", "mouse 0 4,4 wheel 1"}},
};

TEST(KeyDecoderTest, DecodesWhatTerminalsSendWholeAndSplitAnywhere) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(DecodePieces({c.bytes}), c.expected);
    // Reads from a terminal can end at any byte, even inside a UTF-8 character. Starting at 1 and
    // stopping before the size keeps both pieces non-empty: the three bytes of F1 are split after
    // the first and after the second.
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      SCOPED_TRACE("split at " + std::to_string(split));
      EXPECT_EQ(DecodePieces({c.bytes.substr(0, split), c.bytes.substr(split)}), c.expected);
    }
    // Single bytes make the decoder stop and resume at each position in one run, which a single
    // split cannot do.
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < c.bytes.size(); ++i)
      bytes.push_back(c.bytes.substr(i, 1));
    EXPECT_EQ(DecodePieces(bytes), c.expected) << "byte by byte";
  }
}

TEST(KeyDecoderTest, LoneEscCountsOnlyAfterTheWait) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", T0);
  EXPECT_TRUE(decoder.HasPending());
  // One millisecond short of the wait, the Esc may still become the start of a sequence, so
  // nothing is given out.
  EXPECT_FALSE(decoder.Next(T0 + 49ms));
  // The wait is 50 ms and 10 have passed, which leaves 40 for the caller to sleep before asking
  // again.
  EXPECT_EQ(decoder.MillisecondsUntilEscTimeout(T0 + 10ms), 40);
  // Past the deadline the answer stays at 0 and does not turn negative. The Esc is still held,
  // since asking for the time left does not settle it.
  EXPECT_EQ(decoder.MillisecondsUntilEscTimeout(T0 + 60ms), 0);
  // The limit itself counts as over: at exactly EscWait the Esc is delivered.
  auto event = decoder.Next(T0 + KeyDecoder::EscWait);
  ASSERT_TRUE(event);
  EXPECT_EQ(std::get<Key>(*event), Key::Char(27));
  EXPECT_FALSE(decoder.HasPending());
  EXPECT_FALSE(decoder.MillisecondsUntilEscTimeout(T0 + 60ms));
}

TEST(KeyDecoderTest, EscFollowedQuicklyIsAltAndEachArrivalRestartsTheWait) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", T0);
  // The second byte comes within the wait, so the two together are Alt-X and no separate Esc
  // appears.
  decoder.Feed("x", T0 + 20ms);
  EXPECT_EQ(std::get<Key>(*decoder.Next(T0 + 20ms)), Key::Extended(45));

  // The decoder is empty again after the Alt key, so the clock can start over at T0.
  decoder.Feed("\x1b", T0);
  // This byte restarts the wait, which now ends at 90 ms. Counted from the Esc it would have ended
  // at 50, and the call at 60 ms would have settled the two bytes as Alt-[ and torn the Up key
  // apart.
  decoder.Feed("[", T0 + 40ms);
  EXPECT_FALSE(decoder.Next(T0 + 60ms));
  decoder.Feed("A", T0 + 70ms);
  EXPECT_EQ(std::get<Key>(*decoder.Next(T0 + 70ms)), Key::Extended(72));
}

TEST(KeyDecoderTest, UnfinishedInputIsSettledAfterTheWait) {
  struct Settle {
    std::string_view bytes;
    // Esc and one more character can be a key with Alt, so they are kept: Alt-O has an extended
    // code, while Alt-[ comes out as plain 91. Sequences already into their parameters, and
    // partial characters, cannot be keys and vanish.
    std::vector<std::string> expected;
  };
  const Settle cases[] = {
      {"\x1b\x1b", {"27", "27"}},  // Esc pressed twice in a hurry
      {"\x1b[", {"91"}},           // Alt-[
      {"\x1bO", {"0;24"}},         // Alt-O
      {"\x1b\x1b[", {"27", "91"}},
      {"\x1b[1;5", {}},  // a cut-off sequence
      {"\xc3", {}},      // a cut-off character
      {"\x1b[<0;1", {}},
  };
  for (const Settle& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    KeyDecoder decoder;
    decoder.Feed(c.bytes, T0);
    EXPECT_FALSE(decoder.Next(T0 + 49ms));
    std::vector<std::string> out;
    // One wait can settle several events, so the same moment is asked again until nothing is left:
    // two Esc bytes give two keys.
    while (auto event = decoder.Next(T0 + 50ms))
      out.push_back(Describe(*event));
    EXPECT_EQ(out, c.expected);
    EXPECT_FALSE(decoder.HasPending());
  }
}

TEST(KeyDecoderTest, HoldsUndeliveredEventsUntilTaken) {
  KeyDecoder decoder;
  std::string paste(100, 'p');
  decoder.Feed(paste, T0);
  int taken = 0;
  // HasPending also covers decoded events not yet taken. A caller that only watched for new input
  // would leave the rest of the paste lying here.
  while (decoder.HasPending()) {
    // ASSERT leaves the test if Next gives nothing while HasPending stays true; with EXPECT the
    // loop would never end.
    ASSERT_TRUE(decoder.Next(T0));
    ++taken;
  }
  EXPECT_EQ(taken, 100);
}

TEST(KeyDecoderTest, OverlongSequenceIsDroppedAndInputGoesOn) {
  // Cut off at MaxSequence bytes; what follows is read as typed.
  std::string bytes = "\x1b[" + std::string(KeyDecoder::MaxSequence, '1') + "Aq";
  // The limit includes the Esc and the bracket, so the dropped part takes all but two of the
  // digits. Those two come out as 49, then A as 65 and q as 113.
  EXPECT_EQ(DecodePieces({bytes}), (std::vector<std::string>{"49", "49", "65", "113"}));
}

}  // namespace
}  // namespace machine
