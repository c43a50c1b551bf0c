#include "console/adapters/sound_probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <span>

#include "system/unique_fd.h"

namespace partshare {

namespace {

// --- The configuration's syntax --------------------------------------------------------------
// An ALSA configuration is a tree of compounds ({ key value ... }), arrays ([ value ... ]) and
// leaves (words and quoted strings), with "#" comments and <file> inclusions:
//
//   @hooks [ { func load files [ "/etc/asound.conf" "~/.asoundrc" ] errors false } ]
//
// A key may carry an operation mode ("pcm.!default") and be joined to its value by "=";
// members may be separated by "," or ";".

struct ConfNode {
  enum class Kind { kLeaf, kCompound, kArray };
  std::string key;
  Kind kind = Kind::kLeaf;
  std::string value;
  std::vector<ConfNode> children;

  const ConfNode* Child(std::string_view name) const {
    for (const ConfNode& child : children)
      if (child.key == name) return &child;
    return nullptr;
  }
};

// An operation mode before a name ("!@hooks") does not change what it names.
std::string_view WithoutMode(std::string_view key) {
  while (!key.empty() && (key[0] == '!' || key[0] == '?' || key[0] == '+' || key[0] == '-'))
    key.remove_prefix(1);
  return key;
}

class ConfReader {
 public:
  explicit ConfReader(std::string_view text) : text_(text) {}

  // The whole text as one compound holding only its top-level members named `kept` (the rest
  // is read and checked, then let go, so that reading the library's whole configuration
  // never holds more than one of its members); no value where it is malformed.
  std::optional<ConfNode> Document(std::string_view kept) {
    ConfNode root;
    root.kind = ConfNode::Kind::kCompound;
    kept_ = kept;
    if (!Members(root, '\0')) return std::nullopt;
    return root;
  }

 private:
  enum class Token { kEnd, kWord, kString, kOpen, kClose, kOpenArray, kCloseArray, kEquals, kSkip };

  Token Next(std::string& text) {
    for (;;) {
      while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
      if (at_ >= text_.size()) return Token::kEnd;
      const char c = text_[at_];
      if (c == '#') {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
        continue;
      }
      if (c == ',' || c == ';') {
        ++at_;
        continue;
      }
      if (c == '<') {  // an inclusion: another file's contents, never a load hook's list
        const std::size_t end = text_.find('>', at_);
        if (end == std::string_view::npos) return Token::kEnd;
        at_ = end + 1;
        return Token::kSkip;
      }
      ++at_;
      switch (c) {
        case '{':
          return Token::kOpen;
        case '}':
          return Token::kClose;
        case '[':
          return Token::kOpenArray;
        case ']':
          return Token::kCloseArray;
        case '=':
          return Token::kEquals;
        case '"':
        case '\'':
          return Quoted(c, text) ? Token::kString : Token::kEnd;
        default:
          break;
      }
      const std::size_t start = at_ - 1;
      while (at_ < text_.size() && !IsBlank(text_[at_]) && !IsPunctuation(text_[at_])) ++at_;
      text = std::string(text_.substr(start, at_ - start));
      return Token::kWord;
    }
  }

  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  static bool IsPunctuation(char c) {
    return std::string_view("{}[]=,;#\"'").find(c) != std::string_view::npos;
  }

  bool Quoted(char quote, std::string& text) {
    text.clear();
    while (at_ < text_.size() && text_[at_] != quote) {
      char c = text_[at_++];
      if (c == '\\' && at_ < text_.size()) {
        c = text_[at_++];
        switch (c) {
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          case 'r':
            c = '\r';
            break;
          default:
            if (c >= '0' && c <= '7') {  // up to three octal digits
              int code = c - '0';
              for (int k = 0; k < 2 && at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '7';
                   ++k)
                code = code * 8 + (text_[at_++] - '0');
              c = static_cast<char>(code);
            }
        }
      }
      text += c;
    }
    if (at_ >= text_.size()) return false;  // unterminated
    ++at_;
    return true;
  }

  // Members of a compound up to `close` ('}', or '\0' for the end of the text).
  bool Members(ConfNode& compound, char close) {
    for (;;) {
      std::string word;
      Token token = Next(word);
      if (token == Token::kSkip) continue;
      if (token == Token::kEnd) return close == '\0';
      if (token == Token::kClose) return close == '}';
      if (token != Token::kWord && token != Token::kString) return false;
      ConfNode member;
      member.key = word;
      // A top-level member not kept is only checked: nothing of it is held.
      const bool was_building = building_;
      if (close == '\0') building_ = WithoutMode(member.key) == kept_;
      token = Next(word);
      if (token == Token::kEquals) token = Next(word);
      const bool ok = Value(token, word, member);
      const bool build = building_;
      building_ = was_building;
      if (!ok) return false;
      if (build) compound.children.push_back(std::move(member));
    }
  }

  // Elements of an array up to ']'.
  bool Elements(ConfNode& array) {
    for (int index = 0;; ++index) {
      std::string word;
      Token token = Next(word);
      if (token == Token::kSkip) continue;
      if (token == Token::kCloseArray) return true;
      ConfNode element;
      element.key = std::to_string(index);
      if (!Value(token, word, element)) return false;
      if (building_) array.children.push_back(std::move(element));
    }
  }

  bool Value(Token token, std::string& word, ConfNode& node) {
    if (++depth_ > 64) return false;  // a pathological nesting: not understood
    bool ok = true;
    switch (token) {
      case Token::kWord:
      case Token::kString:
        node.kind = ConfNode::Kind::kLeaf;
        node.value = std::move(word);
        break;
      case Token::kOpen:
        node.kind = ConfNode::Kind::kCompound;
        ok = Members(node, '}');
        break;
      case Token::kOpenArray:
        node.kind = ConfNode::Kind::kArray;
        ok = Elements(node);
        break;
      default:
        ok = false;
    }
    --depth_;
    return ok;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int depth_ = 0;
  std::string_view kept_;
  bool building_ = true;
};

// --- The load hooks' file names ------------------------------------------------------------

struct Evaluation {
  std::string_view data_directory;
  const std::function<const char*(const char*)>& environment;
  const std::function<std::optional<std::string>()>& home;
};

// Every string a value may stand for: a leaf is itself; a function ({ @func concat ... },
// getenv, datadir) gives each string it could give. Where an environment variable is set but
// empty, both it and what would follow it are kept: the list is of places to look, so taking
// in too many is safe. No value for a function that is not understood.
std::optional<std::vector<std::string>> Strings(const ConfNode& node, const Evaluation& e) {
  if (node.kind == ConfNode::Kind::kLeaf) return std::vector<std::string>{node.value};
  if (node.kind != ConfNode::Kind::kCompound) return std::nullopt;
  const ConfNode* function = node.Child("@func");
  if (function == nullptr || function->kind != ConfNode::Kind::kLeaf) return std::nullopt;
  if (function->value == "datadir") return std::vector<std::string>{std::string(e.data_directory)};
  if (function->value == "concat") {
    const ConfNode* parts = node.Child("strings");
    if (parts == nullptr || parts->kind == ConfNode::Kind::kLeaf) return std::nullopt;
    std::vector<std::string> joined{""};
    for (const ConfNode& part : parts->children) {
      const std::optional<std::vector<std::string>> tails = Strings(part, e);
      if (!tails) return std::nullopt;
      std::vector<std::string> longer;
      for (const std::string& head : joined)
        for (const std::string& tail : *tails) longer.push_back(head + tail);
      joined = std::move(longer);
    }
    return joined;
  }
  if (function->value == "getenv") {
    const ConfNode* vars = node.Child("vars");
    if (vars == nullptr || vars->kind == ConfNode::Kind::kLeaf) return std::nullopt;
    std::vector<std::string> values;
    for (const ConfNode& var : vars->children) {
      if (var.kind != ConfNode::Kind::kLeaf) return std::nullopt;
      const char* value = e.environment(var.value.c_str());
      if (value == nullptr) continue;
      values.emplace_back(value);
      if (*value != '\0') return values;
    }
    if (const ConfNode* fallback = node.Child("default")) {
      const std::optional<std::vector<std::string>> defaults = Strings(*fallback, e);
      if (!defaults) return std::nullopt;
      values.insert(values.end(), defaults->begin(), defaults->end());
    } else {
      values.emplace_back();
    }
    return values;
  }
  return std::nullopt;
}

// "~/" is the user's home directory; every name must then be absolute.
std::optional<std::string> Expanded(const std::string& name, const Evaluation& e) {
  if (name.starts_with("~/")) {
    std::optional<std::string> home;
    if (const char* variable = e.environment("HOME"); variable != nullptr)
      home = variable;
    else
      home = e.home();
    if (!home || home->empty()) return std::nullopt;
    return *home + name.substr(1);
  }
  if (!name.starts_with("/")) return std::nullopt;
  return name;
}

std::optional<std::string> PasswordHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr)
    return std::nullopt;
  return std::string(found->pw_dir);
}

enum class Presence { kAbsent, kPresent, kUnknown };

// A file is present when it exists; a folder when it holds anything at all (the library reads
// the ".conf" files in it).
Presence PresenceOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0)
    return errno == ENOENT || errno == ENOTDIR ? Presence::kAbsent : Presence::kUnknown;
  if (!S_ISDIR(status.st_mode)) return Presence::kPresent;
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) return Presence::kUnknown;
  Presence presence = Presence::kAbsent;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      presence = Presence::kPresent;
      break;
    }
  }
  closedir(directory);
  return presence;
}

// A configuration file whole (of a sane size); no value where it cannot be read.
std::optional<std::string> ReadWhole(const std::string& path) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat status {};
  std::optional<std::string> text;
  if (fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= (1 << 20)) {
    text.emplace(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t done = 0;
    while (done < text->size()) {
      const ssize_t count = read(fd.get(), text->data() + done, text->size() - done);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) break;
      done += static_cast<std::size_t>(count);
    }
    if (done != text->size()) text.reset();  // changed while read: not to be trusted
  }
  return text;
}

// The kernel's PCM devices (pcmC0D0p and the like).
Presence PcmDevicesIn(const std::string& folder) {
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) return errno == ENOENT ? Presence::kAbsent : Presence::kUnknown;
  Presence presence = Presence::kAbsent;
  while (const dirent* entry = readdir(directory)) {
    if (std::string_view(entry->d_name).starts_with("pcm")) {
      presence = Presence::kPresent;
      break;
    }
  }
  closedir(directory);
  return presence;
}

}  // namespace

std::optional<std::vector<std::string>> FilesAlsaLoads(
    std::string_view text, std::string_view data_directory,
    const std::function<const char*(const char*)>& environment,
    const std::function<std::optional<std::string>()>& home) {
  const std::optional<ConfNode> document = ConfReader(text).Document("@hooks");
  if (!document) return std::nullopt;
  const Evaluation e{data_directory, environment, home};
  std::vector<std::string> files;
  for (const ConfNode& member : document->children) {
    if (member.kind == ConfNode::Kind::kLeaf) return std::nullopt;
    for (const ConfNode& hook : member.children) {
      const ConfNode* function = hook.Child("func");
      if (function == nullptr || function->kind != ConfNode::Kind::kLeaf ||
          function->value != "load")
        return std::nullopt;
      const ConfNode* names = hook.Child("files");
      if (names == nullptr) continue;
      const bool listed = names->kind == ConfNode::Kind::kArray ||
                          (names->kind == ConfNode::Kind::kCompound && !names->Child("@func"));
      const std::span<const ConfNode> entries =
          listed ? std::span<const ConfNode>(names->children) : std::span(names, 1);
      for (const ConfNode& entry : entries) {
        const std::optional<std::vector<std::string>> values = Strings(entry, e);
        if (!values) return std::nullopt;
        for (const std::string& value : *values) {
          // "first|||second": the first of them that exists.
          for (std::size_t start = 0;;) {
            const std::size_t bar = value.find("|||", start);
            const std::optional<std::string> path =
                Expanded(value.substr(start, bar == std::string::npos ? bar : bar - start), e);
            if (!path) return std::nullopt;
            files.push_back(*path);
            if (bar == std::string::npos) break;
            start = bar + 3;
          }
        }
      }
    }
  }
  return files;
}

bool AlsaCannotPlay(const AlsaPlaces& places) {
  const std::function<const char*(const char*)> environment =
      places.environment ? places.environment : [](const char* name) { return std::getenv(name); };
  const std::function<std::optional<std::string>()> home =
      places.home_without_variable ? places.home_without_variable : PasswordHome;
  if (environment("ALSA_CONFIG_PATH") != nullptr || environment("ALSA_CONFIG_DIR") != nullptr)
    return false;
  if (PcmDevicesIn(places.devices) != Presence::kAbsent) return false;
  const std::optional<std::string> text = ReadWhole(places.configuration);
  if (!text) return false;
  const std::size_t slash = places.configuration.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : places.configuration.substr(0, slash);
  const std::optional<std::vector<std::string>> files =
      FilesAlsaLoads(*text, directory, environment, home);
  if (!files) return false;
  for (const std::string& file : *files)
    if (PresenceOf(file) != Presence::kAbsent) return false;
  return true;
}

}  // namespace partshare
