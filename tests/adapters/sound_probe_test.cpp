/*
 * Checks which files an ALSA configuration would load and whether sound can be ruled out without
 * opening the library. FilesAlsaLoads reads the configuration text, and Lookup and a home
 * directory callback replace the real environment and password database, so results do not depend
 * on the machine. It gives a list, possibly empty, or no value when it does not understand the
 * text. AlsaCannotPlay is then run on a ScratchSystem, a small file tree that each case changes in
 * one way before asking. Any doubt must come out as "may play".
 */
#include "console/adapters/sound_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace partshare {
namespace {

namespace fs = std::filesystem;

// The load hook of a configuration laid out as the library's own is: folders, a file with an
// alternative, a file in the home directory, and one named through the environment.
constexpr const char* kHooks = R"(#  comment
@hooks [
	{
		func load
		files [
			"/sys/conf.d"
			"/etc/sound.conf|||/usr/etc/sound.conf"   # the first that exists
			"~/.asoundrc"
			{
				@func concat
				strings [
					{ @func getenv vars [ XDG_CONFIG_HOME ] default "~/.config" }
					"/alsa/asoundrc"
				]
			}
		]
		errors false
	}
]
cards.@hooks [ { func load_for_all_cards files [ { @func datadir } ] } ]
defaults.pcm.card 0
pcm.!hw { type hw card 0 }
<confdir:pcm/default.conf>
)";

using Environment = std::map<std::string, std::string>;

// The function keeps a reference to the map, and the pointers it returns point into it. The map
// must therefore outlive the function, so callers pass a named one, not a temporary.
std::function<const char*(const char*)> Lookup(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
}

// Stands for a password database without a home directory, so "~" can be resolved only through
// HOME.
std::optional<std::string> NoHome() { return std::nullopt; }

TEST(FilesAlsaLoads, TheLoadHooksFilesWithHomeAndEnvironmentExpanded) {
  // Both names around "|||" are listed, though the hook would load only the first that exists. The
  // getenv default is expanded in turn: "~/.config" plus "/alsa/asoundrc" becomes
  // "/home/d/.config/alsa/asoundrc". The hook under cards adds nothing to the list.
  const struct {
    Environment environment;
    std::vector<std::string> files;
  } cases[] = {
      {{{"HOME", "/home/d"}},
       {"/sys/conf.d", "/etc/sound.conf", "/usr/etc/sound.conf", "/home/d/.asoundrc",
        "/home/d/.config/alsa/asoundrc"}},
      {{{"HOME", "/home/d"}, {"XDG_CONFIG_HOME", "/x"}},
       {"/sys/conf.d", "/etc/sound.conf", "/usr/etc/sound.conf", "/home/d/.asoundrc",
        "/x/alsa/asoundrc"}},
      // Set but empty: both readings are looked at.
      {{{"HOME", "/home/d"}, {"XDG_CONFIG_HOME", ""}},
       {"/sys/conf.d", "/etc/sound.conf", "/usr/etc/sound.conf", "/home/d/.asoundrc",
        "/alsa/asoundrc", "/home/d/.config/alsa/asoundrc"}},
  };
  for (const auto& c : cases) {
    const std::optional<std::vector<std::string>> files =
        FilesAlsaLoads(kHooks, "/usr/share/alsa", Lookup(c.environment), NoHome);
    // Stops here on no value, because the next line dereferences it.
    ASSERT_TRUE(files.has_value());
    EXPECT_EQ(*files, c.files) << c.environment.size() << " variables";
  }
  // Without HOME, the password database's home directory.
  const Environment none;
  // With no HOME in the map, the callback's directory has to take the place of "~".
  const auto files = FilesAlsaLoads(kHooks, "/usr/share/alsa", Lookup(none),
                                    [] { return std::optional<std::string>("/pw"); });
  ASSERT_TRUE(files.has_value());
  // Index 3 because "/sys/conf.d" and the two alternatives come first.
  EXPECT_EQ((*files)[3], "/pw/.asoundrc");
}

// One part that cannot be read voids the whole list, since a partial list could miss a file that
// matters.
TEST(FilesAlsaLoads, WhatIsNotUnderstoodGivesNoList) {
  const Environment home{{"HOME", "/home/d"}};
  const char* texts[] = {
      "@hooks [ { func load files [ { @func refer name x } ] } ]",  // an unknown function
      "@hooks [ { func load_for_all_cards files [ \"/a\" ] } ]",    // an unknown hook
      "@hooks [ { func load files [ \"relative/file\" ] } ]",       // not an absolute name
      "@hooks [ { func load files [ \"/a\" ",                       // unfinished
      "@hooks [ { func load files [ \"/a ] } ]",                    // unterminated string
      "@hooks [ { func load files [ \"~/.asoundrc\" ] } ]",         // no home directory at all
  };
  for (const char* text : texts) {
    // The conditional makes a temporary map, empty or a copy of home, and binding it to this
    // reference keeps it alive while Lookup uses it. Only the "~" case goes without HOME, so the
    // others fail for their own reason.
    const Environment& environment =
        std::string_view(text).find('~') != std::string::npos ? Environment{} : home;
    EXPECT_FALSE(FilesAlsaLoads(text, "/d", Lookup(environment), NoHome).has_value()) << text;
  }
  // No hooks is a text that was understood: an empty list, not a missing one.
  const auto none = FilesAlsaLoads("defaults.pcm.card 0\n", "/d", Lookup(home), NoHome);
  ASSERT_TRUE(none.has_value()) << "no hooks at all";
  EXPECT_TRUE(none->empty());
}

TEST(FilesAlsaLoads, TheInstalledConfigurationIsUnderstood) {
  const fs::path installed = "/usr/share/alsa/alsa.conf";
  if (!fs::exists(installed)) GTEST_SKIP() << "no " << installed;
  std::ifstream in(installed);
  // The empty braces are the end-of-stream iterator, so the whole file is read.
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const Environment home{{"HOME", "/home/d"}};
  const auto files = FilesAlsaLoads(text, "/usr/share/alsa", Lookup(home), NoHome);
  ASSERT_TRUE(files.has_value());
  // The fake HOME must show up even with the real configuration, whatever else the installed
  // version lists.
  EXPECT_NE(std::find(files->begin(), files->end(), "/home/d/.asoundrc"), files->end());
}

// A system of its own in a scratch folder: the configuration, the device folder, the home
// directory, and the system files the hook names.
class ScratchSystem {
 public:
  // Starts as a system that cannot play: the device folder is empty, and conf.d, asound.conf and
  // .asoundrc are named by the hook but not created.
  ScratchSystem() {
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "dev/snd");
    Write("alsa.conf", "@hooks [ { func load files [ \"" + (root_ / "conf.d").string() + "\" \"" +
                           (root_ / "asound.conf").string() + "\" \"~/.asoundrc\" ] } ]\n");
    environment_["HOME"] = (root_ / "home").string();
  }
  // Creates missing folders on the way, so a case can write "conf.d/50-pipewire.conf" directly. An
  // existing file is replaced, which is how a case swaps alsa.conf.
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories((root_ / name).parent_path());
    std::ofstream(root_ / name) << text;
  }
  fs::path Path(const std::string& name) const { return root_ / name; }
  // Gives out the map itself, so a variable set by a case is seen by the next CannotPlay.
  Environment& environment() { return environment_; }

  bool CannotPlay() const {
    AlsaPlaces places;
    places.configuration = (root_ / "alsa.conf").string();
    places.devices = (root_ / "dev/snd").string();
    // Lookup refers to the member, which lives longer than places.
    places.environment = Lookup(environment_);
    places.home_without_variable = NoHome;
    return AlsaCannotPlay(places);
  }

 private:
  testing::ScratchFolder root_{"partshare-probe"};
  Environment environment_;
};

// True needs a configuration that was understood and nothing found to play through. For the
// system's file existence is enough, as it is written empty, while an empty conf.d folder counts
// as nothing. A missing or unreadable configuration gives false.
TEST(AlsaCannotPlay, OnlyWithoutDeviceVariableOrConfiguration) {
  const struct {
    const char* name;
    std::function<void(ScratchSystem&)> change;
    bool cannot_play;
  } cases[] = {
      {"nothing anywhere", [](ScratchSystem&) {}, true},
      {"an empty conf.d folder", [](ScratchSystem& s) { fs::create_directory(s.Path("conf.d")); },
       true},
      {"a device that is not a PCM", [](ScratchSystem& s) { s.Write("dev/snd/timer", ""); }, true},
      {"a PCM device", [](ScratchSystem& s) { s.Write("dev/snd/pcmC0D0p", ""); }, false},
      {"ALSA_CONFIG_PATH", [](ScratchSystem& s) { s.environment()["ALSA_CONFIG_PATH"] = "/x"; },
       false},
      {"ALSA_CONFIG_DIR", [](ScratchSystem& s) { s.environment()["ALSA_CONFIG_DIR"] = "/x"; },
       false},
      {"a sound server's file in conf.d",
       [](ScratchSystem& s) { s.Write("conf.d/50-pipewire.conf", "pcm.!default pipewire\n"); },
       false},
      {"the system's file", [](ScratchSystem& s) { s.Write("asound.conf", ""); }, false},
      {"the user's file",
       [](ScratchSystem& s) { s.Write("home/.asoundrc", "pcm.!default { type file }\n"); }, false},
      {"no configuration to read", [](ScratchSystem& s) { fs::remove(s.Path("alsa.conf")); },
       false},
      {"a configuration not understood",
       [](ScratchSystem& s) { s.Write("alsa.conf", "@hooks [ { func something } ]"); }, false},
  };
  for (const auto& c : cases) {
    // A fresh system for each case, so one change cannot carry over into the next.
    ScratchSystem system;
    c.change(system);
    EXPECT_EQ(system.CannotPlay(), c.cannot_play) << c.name;
  }
}

}  // namespace
}  // namespace partshare
