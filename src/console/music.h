#pragma once
// The music language of melodies.
//
//   "T" n   tempo, n quarter notes a minute (32-255)
//   "O" n   octave (0-6); an octave runs from C up to B, and the A of octave n is
//           440 * 2^(n-2) Hz, so octave 2 holds middle C
//   "L" n   default length of the notes that follow: 1/n of a whole note (1-64)
//   "P" n   a rest of length 1/n (1-64)
//   "A"-"G" a note of the current octave and length; after the letter "-" lowers it a
//           semitone and "+" or "#" raises it, a number n (1-64) gives this note alone the
//           length 1/n, and each "." makes it half as long again (the first dot adds a half,
//           the next a quarter, ...). A rest takes a number and dots the same way.
//
// Letters may be of either case and blanks are ignored, except inside a number. At tempo t a
// length of 1/n lasts (4/n) * (60/t) seconds; a note sounds for the articulation's part of it
// (seven eighths normally) and is silent for the rest.
#include <string_view>
#include <vector>

#include "console/console.h"

namespace partshare {

// One element for the tone queue; frequency 0 is a rest, silent for its whole length.
struct MusicElement {
  int frequency = 0;
  double sound = 0;   // seconds that sound
  double length = 0;  // seconds the element lasts
  bool operator==(const MusicElement&) const = default;
};

// Reads the whole of `text` and gives the elements it plays, with `state` updated by its
// commands. A command out of range or a character outside the language is condition 5
// (place "PlayMelody"), found before anything is given back: a bad string plays nothing and
// leaves `state` as it was.
std::vector<MusicElement> ParseMusic(std::string_view text, MusicState& state);

}  // namespace partshare
