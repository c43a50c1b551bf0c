#pragma once
// Whether ALSA can possibly play: answered from the places libasound itself looks, without
// loading it. Loading the library and letting it read its configuration costs a few
// milliseconds, eighty-odd files opened and a page of complaints; on a machine that has
// neither a sound card nor a configuration that names another device (a sound server's
// plugin, a file) the answer is known before that.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace partshare {

// Where to look. The defaults are the running system's.
struct AlsaPlaces {
  std::string configuration = "/usr/share/alsa/alsa.conf";  // the library's own
  std::string devices = "/dev/snd";
  // The environment: the value of a variable, nullptr when it is unset.
  std::function<const char*(const char*)> environment;  // empty: the process's own
  // The user's home directory for "~/", where HOME is unset: the password database's entry.
  std::function<std::optional<std::string>()> home_without_variable;  // empty: getpwuid_r
};

// True only when ALSA certainly has no playback device: no /dev/snd/pcm* device, no
// ALSA_CONFIG_PATH (nor ALSA_CONFIG_DIR) to point the library elsewhere, and none of the files
// or folders that the configuration's load hooks name present (the list is read from the
// configuration itself). Anything that cannot be read or understood counts as a possible
// device, so the library is asked as before.
bool AlsaCannotPlay(const AlsaPlaces& places = {});

// The files and folders that the top-level load hooks of an ALSA configuration `text` name,
// each alternative of a "first|||second" list included, with "~/" and the environment
// expanded; `data_directory` is the configuration's folder. No value when the text holds a
// hook or function that is not understood.
std::optional<std::vector<std::string>> FilesAlsaLoads(
    std::string_view text, std::string_view data_directory,
    const std::function<const char*(const char*)>& environment,
    const std::function<std::optional<std::string>()>& home);

}  // namespace partshare
