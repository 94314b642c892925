// Archive paths: the registered roots, the check of every relative
// component and the conversion to native paths; and the fault hook every
// file operation consults.
#include "platform/fs.h"

#include <cerrno>

#include "platform/codepage.h"
#include "platform/fs_internal.h"

namespace {

std::vector<std::string> g_roots;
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

// Native form of an archive path. `allow_pattern` lets the last component
// hold the wildcards * and ? (directory searches).
bool To_Native(std::string_view path, std::string* native, bool allow_pattern) {
  size_t rl = Fs_Root_Length(path);
  if (rl == 0) {
    if (path.empty() || path.find('\0') != std::string_view::npos) return false;
    native->assign(path);
    return true;
  }
  native->assign(path.substr(0, rl));
  if (rl == path.size()) return true;
  std::string_view rel = path.substr(rl + 1);
  auto parts = Fs_Split_Rel(rel);
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string_view c = parts[k];
    bool ok;
    if (allow_pattern && k + 1 == parts.size()) {
      std::string tmp;
      for (char ch : c) tmp.push_back(ch == '*' || ch == '?' ? 'x' : ch);
      ok = Component_Ok(tmp);
    } else {
      ok = Component_Ok(c);
    }
    if (!ok) return false;
    if (native->empty() || native->back() != '/') native->push_back('/');
    native->append(c);
  }
  return true;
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
  g_roots.clear();
  for (const auto& r : roots)
    if (!r.empty()) g_roots.push_back(r);
}

size_t Fs_Root_Length(std::string_view path) {
  size_t best = 0;
  for (const auto& r : g_roots) {
    if (r.size() <= best || path.size() < r.size()) continue;
    if (path.compare(0, r.size(), r) != 0) continue;
    if (path.size() == r.size() || path[r.size()] == '\\') best = r.size();
  }
  return best;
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
