// POSIX names resolved as a DOS user expects: no case, the code page's
// characters in UTF-8, and symbolic links followed to the file they name
// even when that file does not exist yet.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/cp437.h"
#include "platform/files_posix.h"
#include "platform/utf8.h"

namespace quillo::posix {
namespace {

// Links followed before the chain counts as a loop (Linux's own limit).
constexpr int kMaxLinks = 40;

// Typed characters above 127 arrive as code page 437 codes; the file system
// spells names in UTF-8. Names that already are UTF-8 (from the command
// line) pass unchanged.
std::string HostSpelling(std::string_view name) {
  if (IsValidUtf8(name)) return std::string(name);
  std::string host;
  for (char c : name) host += Utf8(Cp437ToUnicode(static_cast<uint8_t>(c)));
  return host;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Each part of the path that does not exist as spelled is looked up in its
// folder without regard to case; from the first part that matches nothing
// the spelling as given is kept (that is what gets created).
std::string ResolvePath(const std::string& checked) {
  std::string spelled = HostSpelling(checked);
  if (Exists(spelled)) return spelled;
  std::string resolved;
  size_t pos = 0;
  if (!spelled.empty() && spelled[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  bool matching = true;
  while (pos <= spelled.size()) {
    size_t slash = spelled.find('/', pos);
    if (slash == std::string::npos) slash = spelled.size();
    std::string part = spelled.substr(pos, slash - pos);
    std::string candidate = resolved + part;
    if (matching && !part.empty() && part != "." && part != ".." && !Exists(candidate)) {
      std::string folder = resolved.empty() ? "." : resolved;
      std::vector<std::string> matches;
      if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
          if (SameIgnoringCase(entry->d_name, part)) matches.emplace_back(entry->d_name);
        }
        closedir(dir);
      }
      if (matches.empty()) {
        matching = false;
      } else {
        candidate = resolved + *std::min_element(matches.begin(), matches.end());
      }
    }
    resolved = candidate;
    if (slash < spelled.size()) resolved += '/';
    pos = slash + 1;
  }
  return resolved;
}

std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FolderExists(const std::string& path) {
  const std::string folder = FolderPart(path);
  struct stat st;
  return stat(folder.empty() ? "." : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Followed here rather than by the system, which would not say where a
// link that names no file yet leads.
std::string FollowLinks(std::string path, uint16_t operation, std::string_view file) {
  std::vector<char> target(PATH_MAX);
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) FailWithErrno(errno, operation, file);
    if (static_cast<size_t>(n) >= target.size()) FailWithErrno(ENAMETOOLONG, operation, file);
    std::string next(target.data(), static_cast<size_t>(n));
    // A relative target is relative to the folder that holds the link.
    path = next.starts_with('/') ? next : FolderPart(path).append(next);
  }
  FailWithErrno(ELOOP, operation, file);
}

}  // namespace quillo::posix
