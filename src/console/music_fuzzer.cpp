// Fuzz target: the music language. A string plays elements of sound lengths within their
// lengths, or it is condition 5 and leaves the state as it was.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/condition.h"
#include "console/music.h"

using namespace partshare;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MusicState state;
  const MusicState before = state;
  try {
    const std::vector<MusicElement> elements =
        ParseMusic(std::string_view(reinterpret_cast<const char*>(data), size), state);
    for (const MusicElement& element : elements) {
      if (!std::isfinite(element.length) || !(element.length > 0)) std::abort();
      if (!(element.sound >= 0 && element.sound <= element.length)) std::abort();
      if (element.frequency < 0) std::abort();
    }
  } catch (const ErrorCondition& error) {
    if (error.number() != condition::kIllegalFunctionCall) std::abort();
    if (state.tempo != before.tempo || state.octave != before.octave ||
        state.length != before.length || state.articulation != before.articulation)
      std::abort();
  }
  return 0;
}
