// Archive paths: the registered roots, the check of every relative
// component and the conversion to native paths; and the fault hook every
// file operation consults.
#include "platform/fs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/codepage.h"
#include "platform/fs_internal.h"

namespace {

// A root and, while the roots are held, a descriptor of its folder (-1
// when not held or when it could not be opened).
struct Root {
  std::string path;
  int fd = -1;
};
std::vector<Root> g_roots;
int g_hold_depth = 0;
Fs_Fault_Hook g_fault = nullptr;


// Checks one relative component; trail bytes of double-byte characters may
// be a backslash or a bar, which are then part of the character.
bool Component_Ok(std::string_view c) {
  if (c.empty() || c == "." || c == "..") return false;
  for (size_t i = 0; i < c.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(c[i]);
    if (Is_Lead_Byte(b) && i + 1 < c.size()) {
      unsigned char t = static_cast<unsigned char>(c[i + 1]);
      if (t < 0x40) return false;  // not a trail byte: a '/' or ':' must not hide here
      ++i;
      continue;
    }
    if (b < 0x20) return false;
    switch (b) {
      case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|': case '\\':
        return false;
      default:
        break;
    }
  }
  return true;
}

// The longest registered root that path begins with, followed by a
// backslash or the end; null when none matches.
const Root* Root_Of(std::string_view path) {
  const Root* best = nullptr;
  for (const Root& r : g_roots) {
    if ((best && r.path.size() <= best->path.size()) || path.size() < r.path.size()) continue;
    if (path.compare(0, r.path.size(), r.path) != 0) continue;
    if (path.size() == r.path.size() || path[r.path.size()] == '\\') best = &r;
  }
  return best;
}

// Bytes that need a look in a component: a backslash, a lead byte, a
// control byte or one of the refused characters. Most bytes of a path are
// none of these.
struct Special_Bytes {
  bool of[256] = {};
  constexpr Special_Bytes() {
    for (int b = 0; b < 256; ++b)
      of[b] = b < 0x20 || Is_Lead_Byte(static_cast<unsigned char>(b)) || b == '\\' || b == '/' || b == ':' ||
              b == '*' || b == '?' || b == '"' || b == '<' || b == '>' || b == '|';
  }
};
constexpr Special_Bytes kSpecial;

// Appends the native form of relative part `rel` to `native`, each
// component checked as Component_Ok does. Every saved file's paths come
// through here several times, so it is one pass over the bytes: split
// where a backslash is no trail byte, check, and write with "/".
bool Append_Rel_Checked(std::string_view rel, std::string* native) {
  size_t at = native->size();
  if (at && (*native)[at - 1] != '/') {
    native->push_back('/');
    ++at;
  }
  native->append(rel);
  char* out = native->data() + at;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(rel.data());
  const size_t n = rel.size();
  size_t comp = 0;  // where the component under way began
  for (size_t i = 0;; ++i) {
    while (i < n && !kSpecial.of[p[i]]) ++i;
    if (i == n || p[i] == '\\') {
      size_t len = i - comp;
      if (len == 0 || (p[comp] == '.' && (len == 1 || (len == 2 && p[comp + 1] == '.')))) return false;
      if (i == n) return true;
      out[i] = '/';
      comp = i + 1;
      continue;
    }
    if (!Is_Lead_Byte(p[i])) return false;  // a control byte or a refused one
    // The byte after a lead byte belongs to its character and must be a
    // trail byte: a '/' or ':' must not hide there. A lead byte that ends
    // the path stands alone.
    if (i + 1 == n) continue;
    if (p[i + 1] < 0x40) return false;
    ++i;
  }
}

// The same with `allow_pattern`: the last component may hold the
// wildcards * and ? (directory searches).
bool Append_Rel(std::string_view rel, std::string* native, bool allow_pattern) {
  if (!allow_pattern) return Append_Rel_Checked(rel, native);
  auto parts = Fs_Split_Rel(rel);
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string_view c = parts[k];
    bool ok;
    if (k + 1 == parts.size()) {
      std::string tmp;
      for (char ch : c) tmp.push_back(ch == '*' || ch == '?' ? 'x' : ch);
      ok = Component_Ok(tmp);
    } else {
      ok = Component_Ok(c);
    }
    if (!ok) return false;
    if (!native->empty() && native->back() != '/') native->push_back('/');
    native->append(c);
  }
  return true;
}

// Native form of an archive path below `root` (the root it begins with,
// or null for a path under none).
bool To_Native(const Root* root, std::string_view path, std::string* native, bool allow_pattern) {
  if (!root) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    native->assign(path);
    return true;
  }
  size_t rl = root->path.size();
  native->assign(path.substr(0, rl));
  if (rl == path.size()) return true;
  return Append_Rel(path.substr(rl + 1), native, allow_pattern);
}

bool To_Native(std::string_view path, std::string* native, bool allow_pattern) {
  return To_Native(Root_Of(path), path, native, allow_pattern);
}

// Lets go of the roots' descriptors.
void Close_Roots() {
  for (Root& r : g_roots) {
    if (r.fd >= 0) close(r.fd);
    r.fd = -1;
  }
}

}  // namespace

std::vector<std::string_view> Fs_Split_Rel(std::string_view rel) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < rel.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(rel[i]);
    if (Is_Lead_Byte(b) && i + 1 < rel.size()) {
      ++i;
      continue;
    }
    if (b == '\\') {
      parts.push_back(rel.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(rel.substr(start));
  return parts;
}

bool Fs_Component_Ok(std::string_view name) { return Component_Ok(name); }

void Fs_Set_Roots(const std::vector<std::string>& roots) {
  Close_Roots();
  g_roots.clear();
  g_hold_depth = 0;
  for (const auto& r : roots)
    if (!r.empty()) g_roots.push_back({r, -1});
}

void Fs_Hold_Roots() {
  if (g_hold_depth++ > 0) return;
  for (Root& r : g_roots) r.fd = open(r.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

void Fs_Release_Roots() {
  if (g_hold_depth == 0 || --g_hold_depth > 0) return;
  Close_Roots();
}

size_t Fs_Root_Length(std::string_view path) {
  const Root* root = Root_Of(path);
  return root ? root->path.size() : 0;
}

bool Fs_Native_At(std::string_view path, Fs_At* at) {
  const Root* root = Root_Of(path);
  if (!root || root->fd < 0 || root->path.size() == path.size()) {
    at->dir = AT_FDCWD;
    return To_Native(root, path, &at->path, false);
  }
  at->dir = root->fd;
  at->path.clear();
  return Append_Rel_Checked(path.substr(root->path.size() + 1), &at->path);
}

bool Fs_Native(std::string_view path, std::string* native) { return To_Native(path, native, false); }

std::string Fs_Display(std::string_view path) {
  size_t rl = Fs_Root_Length(path);
  if (rl == 0) return Utf8_To_Cp932(path);
  return Utf8_To_Cp932(path.substr(0, rl)) + std::string(path.substr(rl));
}

bool Fs_Faulted(const char* op, std::string_view path) {
  if (!g_fault || g_fault(op, path) == 0) return false;
  if (std::string_view(op) != "open") Fs_Note_Error(ENOSPC);
  return true;
}

namespace {
thread_local int g_device_error = 0;  // per thread: copy workers save files at once
}  // namespace

void Fs_Note_Error(int err) {
  switch (err) {
    case ENOSPC: case EDQUOT: case EIO: case EROFS: case EFBIG: case EACCES: case EPERM:
    case EMFILE: case ENFILE: case ENOMEM:
      g_device_error = err;
      break;
    default:
      break;
  }
}

int Fs_Take_Device_Error() {
  int e = g_device_error;
  g_device_error = 0;
  return e;
}

void Fs_Set_Fault_Hook(Fs_Fault_Hook hook) { g_fault = hook; }
