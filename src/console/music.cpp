#include "console/music.h"

#include <charconv>
#include <cmath>

#include "console/condition.h"

namespace partshare {

namespace {

[[noreturn]] void RejectMusic() {
  throw ErrorCondition(condition::kIllegalFunctionCall, "PlayMelody");
}

// Semitones from the A of the same octave, for the letters A to G.
constexpr int kSemitonesFromA[7] = {0, 2, -9, -7, -5, -4, -2};

class MusicReader {
 public:
  explicit MusicReader(std::string_view text) : text_(text) {}

  // The next character that is not a blank, upper-cased; 0 at the end.
  char Peek() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    if (pos_ == text_.size()) return 0;
    const char ch = text_[pos_];
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  void Skip() { ++pos_; }

  bool AtDigit() {
    const char ch = Peek();
    return ch >= '0' && ch <= '9';
  }

  // A number of contiguous digits in [low, high]; a missing one is out of range too.
  int Number(int low, int high) {
    if (!AtDigit()) RejectMusic();
    const char* first = text_.data() + pos_;
    const char* last = text_.data() + text_.size();
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || value < low || value > high) RejectMusic();
    pos_ += static_cast<std::size_t>(end - first);
    return value;
  }

  // Dots after a length: each adds half of what the one before it added.
  double DotFactor() {
    double factor = 1;
    double added = 0.5;
    while (Peek() == '.') {
      Skip();
      factor += added;
      added /= 2;
    }
    return factor;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

double LengthSeconds(int divisor, int tempo, double dot_factor) {
  return (4.0 / divisor) * (60.0 / tempo) * dot_factor;
}

int NoteFrequency(int octave, int semitones_from_a) {
  const double hertz = 440.0 * std::exp2((octave - 2) + semitones_from_a / 12.0);
  return static_cast<int>(std::lround(hertz));
}

}  // namespace

std::vector<MusicElement> ParseMusic(std::string_view text, MusicState& state) {
  // Work on a copy so that a rejected string changes nothing.
  MusicState next = state;
  std::vector<MusicElement> elements;
  MusicReader reader(text);
  for (char command = reader.Peek(); command != 0; command = reader.Peek()) {
    reader.Skip();
    switch (command) {
      case 'T':
        next.tempo = reader.Number(32, 255);
        break;
      case 'O':
        next.octave = reader.Number(0, 6);
        break;
      case 'L':
        next.length = reader.Number(1, 64);
        break;
      case 'P': {
        const int divisor = reader.Number(1, 64);
        const double seconds = LengthSeconds(divisor, next.tempo, reader.DotFactor());
        elements.push_back({0, seconds, seconds});
        break;
      }
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        int semitones = kSemitonesFromA[command - 'A'];
        const char accidental = reader.Peek();
        if (accidental == '-') {
          --semitones;
          reader.Skip();
        } else if (accidental == '+' || accidental == '#') {
          ++semitones;
          reader.Skip();
        }
        const int divisor = reader.AtDigit() ? reader.Number(1, 64) : next.length;
        const double seconds = LengthSeconds(divisor, next.tempo, reader.DotFactor());
        elements.push_back(
            {NoteFrequency(next.octave, semitones), seconds * next.articulation, seconds});
        break;
      }
      default:
        RejectMusic();
    }
  }
  state = next;
  return elements;
}

void Console::PlayMelody(std::string_view music) {
  const std::vector<MusicElement> elements = ParseMusic(music, music_);
  if (elements.empty()) return;
  for (const MusicElement& element : elements)
    QueueTone(element.frequency, element.sound, element.length);
  WaitUntil(last_start_);
}

}  // namespace partshare
