// gen_cache: writes a large synthetic browser cache for the harvest
// benchmark: a Content.IE5 folder holding 8-character cache folders full of
// cached pages and pictures, and an index.dat laid out like the one the
// browser writes ("Client UrlCache MMF Ver 5.2": header with the folder
// table, allocation bitmap, chained HASH tables, URL and REDR records in
// 128-byte blocks, 0xDEADBEEF fill). msiecfexport reads it.
//
// Everything but the file times comes from the seed; with --now fixed the
// output is the same byte for byte.
//
// usage: gen_cache --out DIR [--files N] [--folders N] [--hosts N]
//                  [--redirects N] [--seed N] [--now EPOCH]
//                  [--stale-share P]
//   DIR must not exist yet (its parent must); it becomes the Content.IE5
//   folder: DIR/index.dat and DIR/XXXXXXXX/name[1].ext.
//
// The index is as large as its allocation bitmap allows (126336 blocks,
// 16,187,392 bytes), like one that has grown over a long use. The blocks
// the live records leave free are shared out: the share P (default 0.5)
// holds evicted records, freed but never wiped, scattered between the live
// ones (their cache files are gone); the rest is the never-used zero tail.
//
// More files than that fit (some 37,000) make a wide index: it grows past
// the bitmap's reach by half again the blocks its records need, and blocks
// beyond the bitmap are not marked in it. The harvest's byte-wise reader
// lists them all the same (and logs its size-limit lines for an index
// above 16 MiB); the header's block count stays the bitmap's.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/codepage.h"
#include "platform/fs.h"
#include "tests/support/index_image.h"

namespace {

// ---- random numbers ---------------------------------------------------------
// Own generator and ranges: the standard distributions differ between
// library versions, and the cache must not.

struct Rng {
  uint64_t s[4];
  explicit Rng(uint64_t seed) {
    for (auto& v : s) {  // splitmix64
      seed += 0x9E3779B97F4A7C15ull;
      uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      v = z ^ (z >> 31);
    }
  }
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t Next() {  // xoshiro256**
    uint64_t r = Rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = Rotl(s[3], 45);
    return r;
  }
  uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>((Next() >> 32) * n >> 32); }
  int Range(int lo, int hi) { return lo + static_cast<int>(Below(static_cast<uint32_t>(hi - lo + 1))); }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  bool Chance(double p) { return Unit() < p; }
  template <class T>
  const T& Pick(const std::vector<T>& v) { return v[Below(static_cast<uint32_t>(v.size()))]; }
};

// lo * (hi/lo)^(u^skew): log-uniform when skew is 1, more small values above.
uint32_t Skewed_Size(Rng& rng, double lo, double hi, double skew) {
  double u = std::pow(rng.Unit(), skew);
  return static_cast<uint32_t>(lo * std::pow(hi / lo, u));
}

// ---- index.dat layout ---------------------------------------------------------

constexpr uint32_t kBlock = kImgBlock;
constexpr uint32_t kDataStart = kImgDataStart;
constexpr uint32_t kBitmapStart = 0x250;
// The bitmap fills the header up to the first block: 15792 bytes, one bit
// per block, so the index holds at most 126336 blocks (16,187,392 bytes).
constexpr uint32_t kMaxBlocks = (kDataStart - kBitmapStart) * 8;
constexpr uint32_t kHashBlocks = 32;
constexpr uint32_t kHashSlots = 448;      // the rest of a HASH record stays 0xDEADBEEF
constexpr uint32_t kHashFill = 336;       // a new table is chained at 75 %
constexpr uint32_t kTailBlocks = 512;     // free room at the end, as the browser leaves it

const unsigned char kBeef[4] = {0xEF, 0xBE, 0xAD, 0xDE};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { Img_Put_U32(b, at, v); }
void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint64_t File_Time(int64_t epoch, uint32_t extra_100ns) {
  return static_cast<uint64_t>(epoch + 11644473600LL) * 10000000ull + extra_100ns;
}
// FAT date (low half) and time (high half), in UTC so the output does not
// depend on TZ.
uint32_t Fat_Time(int64_t epoch) {
  time_t t = static_cast<time_t>(epoch);
  struct tm tm;
  gmtime_r(&t, &tm);
  uint32_t date = static_cast<uint32_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  uint32_t tod = static_cast<uint32_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return date | tod << 16;
}
std::string Http_Date(int64_t epoch) {
  time_t t = static_cast<time_t>(epoch);
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[64];
  strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

uint32_t Fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (unsigned char c : s) h = (h ^ c) * 16777619u;
  return h;
}

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  static uint32_t table[256];
  if (table[1] == 0) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  }
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// ---- the synthetic web ----------------------------------------------------------

enum Kind { kHtml, kGif, kJpeg, kPng };
const char* const kMime[] = {"text/html", "image/gif", "image/jpeg", "image/png"};

const std::vector<std::string> kWords = {
    "news", "about", "top", "diary", "photo", "gallery", "travel", "sports", "column", "topics",
    "item", "shop", "product", "event", "member", "profile", "link", "menu", "info", "archive",
    "data", "report", "review", "music", "movie", "game", "book", "recipe", "garden", "car",
    "train", "camera", "blog", "entry", "comment", "board", "faq", "help", "contact", "map",
    "access", "schedule", "weather", "tech", "soft", "download", "release", "library", "history",
    "story", "novel", "anime", "comic", "art", "design", "works", "staff", "company", "recruit",
    "press", "support", "service", "special", "feature", "campaign", "present", "ranking", "list",
    "detail", "view", "page", "main", "home", "welcome", "best", "week", "month", "today",
    "spring", "summer", "autumn", "winter"};
const std::vector<std::string> kDirWords = {
    "img", "images", "pic", "pics", "thumb", "icons", "banner", "cgi-bin", "2002", "2003",
    "2004", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "jp", "en",
    "v2", "pub", "old", "new", "~taro", "~hana", "~k-sato", "users", "contents", "html", "bbs"};
const std::vector<std::string> kSubs = {
    "www", "www", "www", "www2", "img", "images", "static", "news", "blog", "members", "home",
    "pics", "bbs", "photo", "shop", "homepage2", "homepage3", "park", "hp", "cgi"};
const std::vector<std::string> kTlds = {"com", "co.jp", "co.jp", "jp", "ne.jp", "or.jp",
                                        "net", "org", "ac.jp", "com"};
const char* const kJapaneseUtf8[] = {
    "日記", "写真", "旅行", "ニュース", "掲示板", "料理", "音楽", "映画", "鉄道", "天気",
    "今日", "明日", "東京", "大阪", "京都", "北海道", "沖縄", "新着", "更新", "情報",
    "案内", "紹介", "一覧", "特集", "ランキング", "ゲーム", "アニメ", "漫画", "小説", "本",
    "カメラ", "パソコン", "ソフト", "ダウンロード", "お知らせ", "会社", "季節", "春", "夏",
    "秋", "冬", "趣味", "自己紹介", "リンク", "感想", "レビュー", "です。", "ます。",
    "ました。", "について", "の", "と", "は", "を", "に", "が", "で", "。", "、", "表示"};

struct Host {
  std::string name;               // with ":port" for a few
  std::vector<std::string> dirs;  // "" is the root; "a/b" below it
  bool japanese = false;
  bool crlf = true;
  std::string server;
};

struct Entry {
  int host = 0;
  std::string dir;   // "a/b" or ""
  std::string name;  // last segment with its query; "" for a folder address
  std::string scheme = "http://";
  Kind kind = kHtml;
  uint32_t size = 0;
  uint32_t width = 0, height = 0;
  int folder = 0;
  std::string cache_name;
  int64_t mtime = 0;
  int redirect = -1;       // index of the REDR record that leads here
  std::string header;      // response header text
};

struct Redirect {
  std::string source;  // the redirecting address
  int target = 0;      // entry index
};

struct World {
  std::vector<Host> hosts;
  std::vector<double> host_cum;
  std::vector<Entry> entries;
  std::vector<std::vector<int>> host_pages, host_pictures;
  std::vector<int> pictures;
  std::vector<Redirect> redirects;
  std::vector<std::string> folders;
  std::vector<std::string> japanese;
  std::string user = "taro";
};

std::string Url_Path(const Entry& e) {  // "/a/b/name"
  std::string p = "/";
  if (!e.dir.empty()) p += e.dir + "/";
  return p + e.name;
}
std::string Url(const World& w, const Entry& e) { return e.scheme + w.hosts[e.host].name + Url_Path(e); }

// The name the copy loop will give the saved file, folded to lower case: two
// addresses that meet here would overwrite each other in the log.
std::string Local_Key(const World& w, const Entry& e) {
  std::string t = w.hosts[e.host].name + Url_Path(e);
  bool doubled = false;
  for (size_t i = 0; i < t.size(); ++i) {
    char& c = t[i];
    if (std::strchr("?:;|&=%,", c)) c = '-';
    else if (c == '/') {
      if (!doubled && i + 1 < t.size() && t[i + 1] == '/') doubled = true;
      if (doubled) c = '-';
    }
  }
  size_t cut = t.rfind('/');
  std::string dir = t.substr(0, cut), name = t.substr(cut + 1);
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.empty() || lower == "index.htm") lower = "index.html";
  for (char& c : dir) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return dir + "\\" + lower;
}

std::string Word_Name(Rng& rng) {
  std::string n = rng.Pick(kWords);
  switch (rng.Below(5)) {
    case 0: break;
    case 1: n += std::to_string(rng.Below(100)); break;
    case 2: { char b[16]; snprintf(b, sizeof b, "%04u", rng.Below(10000)); n += b; break; }
    case 3: n += "_" + rng.Pick(kWords); break;
    default: { char b[24]; snprintf(b, sizeof b, "_2003%02u%02u", 1 + rng.Below(12), 1 + rng.Below(28)); n += b; break; }
  }
  return n;
}

void Make_Hosts(World& w, Rng& rng, int count) {
  std::unordered_set<std::string> seen;
  double cum = 0;
  while (static_cast<int>(w.hosts.size()) < count) {
    Host h;
    std::string mid = rng.Pick(kWords);
    if (rng.Chance(0.5)) mid += std::to_string(rng.Below(1000));
    if (rng.Chance(0.3)) mid += "-" + rng.Pick(kWords);
    h.name = rng.Pick(kSubs) + "." + mid + "." + rng.Pick(kTlds);
    if (rng.Chance(0.02)) h.name += ":8080";
    if (!seen.insert(h.name).second) continue;
    h.japanese = rng.Chance(0.6);
    h.crlf = rng.Chance(0.7);
    static const char* const servers[] = {"Apache/1.3.27 (Unix)", "Apache/2.0.47 (Unix)",
                                          "Microsoft-IIS/5.0", "Apache/1.3.29 (Unix) PHP/4.3.4",
                                          "Netscape-Enterprise/4.1", "thttpd/2.23beta1"};
    h.server = servers[rng.Below(6)];
    // Folder tree: popular hosts get more folders, up to five levels deep.
    size_t rank = w.hosts.size();
    int ndirs = 2 + static_cast<int>(rng.Below(6)) + static_cast<int>(60.0 / (1.0 + rank * 0.15));
    h.dirs.push_back("");
    while (static_cast<int>(h.dirs.size()) < ndirs) {
      const std::string& parent = rng.Pick(h.dirs);
      if (std::count(parent.begin(), parent.end(), '/') >= 4) continue;
      std::string comp = rng.Chance(0.5) ? rng.Pick(kDirWords) : rng.Pick(kWords);
      std::string d = parent.empty() ? comp : parent + "/" + comp;
      if (std::find(h.dirs.begin(), h.dirs.end(), d) == h.dirs.end()) h.dirs.push_back(d);
    }
    w.hosts.push_back(std::move(h));
    cum += 1.0 / std::pow(static_cast<double>(rank + 1), 0.9);  // Zipf-like popularity
    w.host_cum.push_back(cum);
  }
}

int Pick_Host(World& w, Rng& rng) {
  double u = rng.Unit() * w.host_cum.back();
  return static_cast<int>(std::upper_bound(w.host_cum.begin(), w.host_cum.end(), u) - w.host_cum.begin());
}

// One address of the given kind on host h, not yet known under its local
// name.
void Make_Address(World& w, Rng& rng, Entry& e) {
  const Host& h = w.hosts[e.host];
  e.dir = rng.Pick(h.dirs);
  e.scheme = rng.Chance(0.02) ? "https://" : "http://";
  std::string base = Word_Name(rng);
  if (rng.Chance(0.01)) base += "%E3%81%82%E3%81%84";  // an escaped Japanese name
  switch (e.kind) {
    case kHtml: {
      double u = rng.Unit();
      if (u < 0.06) e.name = "";                                   // a folder address
      else if (u < 0.10) e.name = "index.html";
      else if (u < 0.14) e.name = rng.Chance(0.7) ? "index.htm" : "default.htm";
      else if (u < 0.20) e.name = base + ".cgi?id=" + std::to_string(rng.Below(100000)) +
                                  (rng.Chance(0.5) ? "&page=" + std::to_string(rng.Below(20)) : "");
      else if (u < 0.24) e.name = base + ".php?" + rng.Pick(kWords) + "=" + std::to_string(rng.Below(5000));
      else if (u < 0.245) e.name = "jump.cgi?url=http://" + w.hosts[Pick_Host(w, rng)].name + "/" + base + ".html";
      else if (u < 0.55) e.name = base + ".htm";
      else e.name = base + ".html";
      break;
    }
    case kGif: e.name = base + (rng.Chance(0.1) ? ".GIF" : ".gif"); break;
    case kJpeg:
      if (rng.Chance(0.04)) e.name = "img.php?id=" + std::to_string(rng.Below(1000000));
      else e.name = base + (rng.Chance(0.1) ? ".jpeg" : rng.Chance(0.1) ? ".JPG" : ".jpg");
      break;
    case kPng: e.name = base + ".png"; break;
  }
}

// Name inside the cache folder: the address's last segment without its
// query, "[n]" and the extension, as the browser makes them.
std::string Cache_Base(const Entry& e, std::string* ext) {
  std::string seg = e.name.substr(0, e.name.find('?'));
  if (seg.empty()) seg = "index.htm";
  size_t dot = seg.rfind('.');
  std::string stem = dot == std::string::npos ? seg : seg.substr(0, dot);
  *ext = dot == std::string::npos ? "" : seg.substr(dot);
  if (e.kind == kHtml && (*ext == ".cgi" || *ext == ".php" || ext->empty())) *ext = ".htm";
  if (e.kind == kJpeg && *ext == ".php") *ext = ".jpg";
  if (stem.size() > 24) stem.resize(24);
  return stem;
}

std::string Response_Header(World& w, Rng& rng, const Entry& e) {
  const Host& h = w.hosts[e.host];
  std::vector<std::string> fields;
  std::string type = std::string("Content-Type: ") + kMime[e.kind];
  if (e.kind == kHtml && rng.Chance(0.6))
    type += h.japanese ? (rng.Chance(0.85) ? "; charset=Shift_JIS" : "; charset=x-sjis") : "; charset=iso-8859-1";
  char etag[64];
  snprintf(etag, sizeof etag, "ETag: \"%x-%x-%08x\"", rng.Below(0xFFFFF), e.size, static_cast<uint32_t>(rng.Next()));
  if (rng.Chance(0.3)) fields.push_back("Date: " + Http_Date(e.mtime));
  if (rng.Chance(0.3)) fields.push_back("Server: " + h.server);
  if (e.kind != kHtml || rng.Chance(0.4)) fields.push_back("Last-Modified: " + Http_Date(e.mtime - rng.Range(3600, 400 * 86400)));
  if (rng.Chance(0.7)) fields.push_back(etag);
  if (rng.Chance(0.4)) fields.push_back("Accept-Ranges: bytes");
  if (e.name.find(".php") != std::string::npos) fields.push_back("X-Powered-By: PHP/4.3.4");
  if (rng.Chance(0.9)) fields.push_back("Content-Length: " + std::to_string(e.size));
  if (rng.Chance(0.1))
    fields.push_back("P3P: CP=\"NOI DSP COR NID CUR ADM DEV OUR BUS\", policyref=\"/w3c/p3p.xml\"");
  if (rng.Chance(0.15)) fields.push_back(rng.Chance(0.5) ? "Cache-Control: private" : "Cache-Control: max-age=86400");
  if (rng.Chance(0.05)) fields.push_back("Pragma: no-cache");
  // The type line sits first or somewhere after the status line.
  size_t at = rng.Chance(0.6) ? 0 : rng.Below(static_cast<uint32_t>(fields.size() + 1));
  fields.insert(fields.begin() + static_cast<long>(at), type);
  std::string text = rng.Chance(0.1) ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.1 200 OK\r\n";
  for (const auto& f : fields) text += f + "\r\n";
  text += "\r\n~U:" + w.user + "\r\n";
  return text;
}

// ---- file contents --------------------------------------------------------------

void Random_Fill(Rng& rng, std::string& out, size_t n, bool no_ff) {
  size_t start = out.size();
  out.resize(start + n);
  for (size_t i = 0; i < n; i += 8) {
    uint64_t r = rng.Next();
    for (size_t k = 0; k < 8 && i + k < n; ++k) {
      unsigned char c = static_cast<unsigned char>(r >> (8 * k));
      if (no_ff && c == 0xFF) c = 0xFE;  // keeps stray markers out of a JPEG body
      out[start + i + k] = static_cast<char>(c);
    }
  }
}

void Be16(std::string& o, uint32_t v) { o += static_cast<char>(v >> 8); o += static_cast<char>(v); }
void Le16(std::string& o, uint32_t v) { o += static_cast<char>(v); o += static_cast<char>(v >> 8); }
void Be32(std::string& o, uint32_t v) { Be16(o, v >> 16); Be16(o, v & 0xFFFF); }

void Jpeg_Frame(std::string& o, uint32_t w, uint32_t h) {
  o += "\xFF\xC0";
  Be16(o, 17);
  o += '\x08';
  Be16(o, h);
  Be16(o, w);
  o += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
}

void Make_Jpeg(Rng& rng, const Entry& e, std::string& o) {
  o.assign("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x48\x00\x48\x00\x00", 20);
  if (rng.Chance(0.15) && e.size > 12000) {  // a camera picture with its preview
    std::string thumb("\xFF\xD8", 2);
    Jpeg_Frame(thumb, 160, 120);
    Random_Fill(rng, thumb, 2000, true);
    thumb += "\xFF\xD9";
    o += "\xFF\xE1";
    Be16(o, static_cast<uint32_t>(thumb.size() + 8));
    o += std::string("Exif\0\0", 6);
    o += thumb;
  }
  o += "\xFF\xDB";
  Be16(o, 67);
  o += '\0';
  Random_Fill(rng, o, 64, true);
  Jpeg_Frame(o, e.width, e.height);
  o += "\xFF\xC4";
  Be16(o, 31);
  o += '\0';
  Random_Fill(rng, o, 28, true);
  o += std::string("\xFF\xDA\x00\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 14);
  if (o.size() + 2 < e.size) Random_Fill(rng, o, e.size - o.size() - 2, true);
  o += "\xFF\xD9";
}

void Make_Gif(Rng& rng, const Entry& e, std::string& o) {
  o.assign("GIF89a");
  Le16(o, e.width);
  Le16(o, e.height);
  o += std::string("\xF7\x00\x00", 3);
  Random_Fill(rng, o, 768, false);  // colour table
  o += '\x2C';
  Le16(o, 0);
  Le16(o, 0);
  Le16(o, e.width);
  Le16(o, e.height);
  o += std::string("\x00\x08", 2);
  while (o.size() + 3 < e.size) {
    size_t n = std::min<size_t>(255, e.size - o.size() - 3);
    o += static_cast<char>(n);
    Random_Fill(rng, o, n, false);
  }
  o += std::string("\x00\x3B", 2);
}

void Png_Chunk(std::string& o, const char* type, const std::string& data) {
  Be32(o, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  o += body;
  Be32(o, Crc32(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}

void Make_Png(Rng& rng, const Entry& e, std::string& o) {
  o.assign("\x89PNG\r\n\x1A\n", 8);
  std::string ihdr;
  Be32(ihdr, e.width);
  Be32(ihdr, e.height);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  Png_Chunk(o, "IHDR", ihdr);
  size_t room = e.size > o.size() + 24 ? e.size - o.size() - 24 : 16;
  std::string idat;
  Random_Fill(rng, idat, room, false);
  Png_Chunk(o, "IDAT", idat);
  Png_Chunk(o, "IEND", "");
}

// A reference from page p to entry t as a page author would write it:
// absolute, from the host root, or relative to the page's folder.
std::string Reference(World& w, Rng& rng, const Entry& p, const Entry& t) {
  if (t.host != p.host || rng.Chance(0.25)) return Url(w, t);
  std::string amp = t.name;
  if (rng.Chance(0.5)) {  // &amp; as careful authors write it
    for (size_t i = amp.find('&'); i != std::string::npos; i = amp.find('&', i + 5)) amp.replace(i, 1, "&amp;");
  }
  if (rng.Chance(0.4)) return "/" + (t.dir.empty() ? "" : t.dir + "/") + amp;
  std::vector<std::string> a, b;
  auto split = [](const std::string& d, std::vector<std::string>& v) {
    size_t s = 0;
    while (!d.empty()) {
      size_t k = d.find('/', s);
      v.push_back(d.substr(s, k == std::string::npos ? std::string::npos : k - s));
      if (k == std::string::npos) break;
      s = k + 1;
    }
  };
  split(p.dir, a);
  split(t.dir, b);
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string r;
  for (size_t i = common; i < a.size(); ++i) r += "../";
  for (size_t i = common; i < b.size(); ++i) r += b[i] + "/";
  return r + amp;
}

std::string Words(World& w, Rng& rng, bool japanese, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (japanese) s += rng.Pick(w.japanese);
    else {
      if (i) s += ' ';
      s += rng.Pick(kWords);
    }
  }
  return s;
}

void Make_Html(World& w, Rng& rng, const Entry& e, std::string& o) {
  const Host& h = w.hosts[e.host];
  const char* nl = h.crlf ? "\r\n" : "\n";
  bool jp = h.japanese;
  auto line = [&](const std::string& s) { o += s; o += nl; };
  o.clear();
  line("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
  line(jp ? "<HTML lang=\"ja\">" : "<HTML>");
  line("<HEAD>");
  if (jp) line("<META http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">");
  if (!rng.Chance(0.04)) line("<TITLE>" + Words(w, rng, jp, 2 + rng.Range(0, 5)) + "</TITLE>");
  if (rng.Chance(0.01)) line("<BASE HREF=\"" + e.scheme + h.name + "/" + (e.dir.empty() ? "" : e.dir + "/") + "\">");
  if (rng.Chance(0.5)) line("<LINK rel=\"stylesheet\" href=\"/css/style.css\" type=\"text/css\">");
  if (rng.Chance(0.25)) {
    line("<SCRIPT type=\"text/javascript\">");
    line("<!--");
    line("function openWin(u) { var w = window.open(u, 'sub', 'width=480,height=360'); w.focus(); }");
    line("function swap(n, s) { if (document.images) { document.images[n].src = s; } }");
    line("// -->");
    line("</SCRIPT>");
  }
  line("</HEAD>");
  line(rng.Chance(0.2) ? "<BODY bgcolor=\"#FFFFFF\" background=\"/img/bg.gif\">" : "<BODY bgcolor=\"#FFFFFF\" text=\"#333333\">");
  const auto& pages = w.host_pages[e.host];
  const auto& pics = w.host_pictures[e.host];
  const std::string tail = std::string("</BODY>") + nl + "</HTML>" + nl;
  while (o.size() + tail.size() < e.size) {
    switch (rng.Below(8)) {
      case 0:
      case 1: {
        const Entry& t = w.entries[pages.empty() || rng.Chance(0.2) ? rng.Below(static_cast<uint32_t>(w.entries.size()))
                                                                     : rng.Pick(pages)];
        line("<A HREF=\"" + Reference(w, rng, e, t) + "\">" + Words(w, rng, jp, 1 + rng.Range(0, 3)) + "</A><BR>");
        break;
      }
      case 2: {
        if (w.pictures.empty()) break;
        const Entry& t = w.entries[pics.empty() || rng.Chance(0.3) ? rng.Pick(w.pictures) : rng.Pick(pics)];
        char attrs[96];
        snprintf(attrs, sizeof attrs, " WIDTH=%u HEIGHT=%u BORDER=0", t.width, t.height);
        line("<IMG SRC=\"" + Reference(w, rng, e, t) + "\"" + attrs + " ALT=\"" + Words(w, rng, jp, 1) + "\">");
        break;
      }
      case 3:
        if (!w.redirects.empty() && rng.Chance(0.3)) {
          line("<A HREF=\"" + rng.Pick(w.redirects).source + "\" target=\"_blank\">" + Words(w, rng, jp, 2) + "</A>");
        } else if (rng.Chance(0.3)) {
          line("<A href=\"mailto:webmaster@" + h.name.substr(0, h.name.find(':')) + "\">mail</A> | <A href=\"#top\">top</A>");
        } else if (!pages.empty()) {
          line("<A href=\"javascript:openWin('" + Url(w, w.entries[rng.Pick(pages)]) + "')\">" +
               Words(w, rng, jp, 1) + "</A>");
        }
        break;
      case 4:
        line("<TABLE border=0 cellpadding=2><TR><TD class=\"n\">" + Words(w, rng, jp, 3) + "</TD><TD>" +
             Words(w, rng, jp, 6) + "</TD></TR></TABLE>");
        break;
      case 5:
        if (rng.Chance(0.2)) line("<!-- " + Words(w, rng, false, 4) + " -->");
        else line("<H3>" + Words(w, rng, jp, 2) + "</H3>");
        break;
      default:
        line("<P>" + Words(w, rng, jp, jp ? 20 + rng.Range(0, 40) : 12 + rng.Range(0, 30)) + "</P>");
        break;
    }
  }
  o += tail;
}

// ---- building the world -----------------------------------------------------------

struct Options {
  std::string out;
  int files = 20000;
  int folders = 16;
  int hosts = 300;
  int redirects = 200;
  uint64_t seed = 1;
  int64_t now = 0;
  double stale_share = 0.5;
};

void Pick_Kind_And_Size(Rng& rng, Entry& e) {
  double u = rng.Unit();
  e.kind = u < 0.35 ? kHtml : u < 0.65 ? kGif : u < 0.90 ? kJpeg : kPng;
  switch (e.kind) {
    case kHtml: e.size = Skewed_Size(rng, 1024, 100 * 1024, 1.7); break;
    case kGif:
      e.size = Skewed_Size(rng, 1024, 50 * 1024, 2.0);
      if (rng.Chance(0.1)) { e.width = 468; e.height = 60; }  // a banner
      else { e.width = 8 + rng.Below(300); e.height = 8 + rng.Below(200); }
      break;
    case kJpeg:
      e.size = Skewed_Size(rng, 3 * 1024, 200 * 1024, 1.5);
      e.width = 120 + rng.Below(1480);
      e.height = 90 + rng.Below(1110);
      break;
    case kPng:
      e.size = Skewed_Size(rng, 1024, 150 * 1024, 1.8);
      e.width = 16 + rng.Below(784);
      e.height = 16 + rng.Below(584);
      break;
  }
}

void Build_World(World& w, Rng& rng, const Options& opt) {
  std::unordered_set<std::string> names;
  while (static_cast<int>(w.folders.size()) < opt.folders) {
    static const char kAlnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string n;
    for (int i = 0; i < 8; ++i) n += kAlnum[rng.Below(36)];
    if (names.insert(n).second) w.folders.push_back(n);
  }
  for (const char* j : kJapaneseUtf8) w.japanese.push_back(Utf8_To_Cp932(j));
  Make_Hosts(w, rng, opt.hosts);
  w.host_pages.resize(w.hosts.size());
  w.host_pictures.resize(w.hosts.size());

  std::unordered_set<std::string> local_keys;
  std::vector<std::unordered_set<std::string>> cache_names(w.folders.size());
  auto add = [&] {
    for (;;) {
      Entry e;
      e.host = Pick_Host(w, rng);
      Pick_Kind_And_Size(rng, e);
      Make_Address(w, rng, e);
      std::string url = Url(w, e);
      if (url.size() > 150) continue;  // keeps every saved path below the 200-character limit
      if (!local_keys.insert(Local_Key(w, e)).second) continue;
      e.folder = static_cast<int>(rng.Below(static_cast<uint32_t>(w.folders.size())));
      std::string ext, stem = Cache_Base(e, &ext);
      for (int k = 1;; ++k) {
        e.cache_name = stem + "[" + std::to_string(k) + "]" + ext;
        if (cache_names[e.folder].insert(e.cache_name).second) break;
      }
      // Visits over the last 30 days, more of them recent.
      e.mtime = opt.now - 60 - static_cast<int64_t>(std::pow(rng.Unit(), 1.5) * 30 * 86400);
      w.entries.push_back(std::move(e));
      return;
    }
  };
  for (int i = 0; i < opt.files; ++i) add();
  // Visit order: the browser appends records as pages come in.
  std::stable_sort(w.entries.begin(), w.entries.end(), [](const Entry& a, const Entry& b) { return a.mtime < b.mtime; });
  for (int i = 0; i < static_cast<int>(w.entries.size()); ++i) {
    const Entry& e = w.entries[i];
    (e.kind == kHtml ? w.host_pages : w.host_pictures)[e.host].push_back(i);
    if (e.kind != kHtml) w.pictures.push_back(i);
  }
  for (int tries = 0; static_cast<int>(w.redirects.size()) < opt.redirects && tries < 100 * opt.redirects; ++tries) {
    int r = static_cast<int>(w.redirects.size());
    int t = static_cast<int>(rng.Below(static_cast<uint32_t>(w.entries.size())));
    if (w.entries[t].redirect >= 0 || w.entries[t].kind != kHtml || w.entries[t].scheme != "http://") continue;
    const Host& src = w.hosts[Pick_Host(w, rng)];
    Redirect rd;
    rd.source = "http://" + src.name + (rng.Chance(0.5) ? "/r.cgi?" : "/go/") + std::to_string(100000 + r);
    rd.target = t;
    w.entries[t].redirect = static_cast<int>(w.redirects.size());
    w.redirects.push_back(rd);
  }
}

// ---- the index file -----------------------------------------------------------------

struct Index_Writer {
  std::vector<uint8_t> buf;
  uint32_t cursor = 0;  // next free block
  uint32_t allocated = 0;
  uint32_t table = 0;   // file offset of the current HASH record
  uint32_t table_count = 0, tables = 0;
  uint32_t first_table = 0;

  uint32_t capacity;  // blocks in the file

  explicit Index_Writer(uint32_t blocks) : buf(kDataStart + size_t{blocks} * kBlock, 0), capacity(blocks) {}

  uint32_t Offset(uint32_t block) const { return kDataStart + block * kBlock; }
  void Mark(uint32_t block, uint32_t n) {
    for (uint32_t b = block; b < block + n && b < kMaxBlocks; ++b)
      buf[kBitmapStart + b / 8] |= static_cast<uint8_t>(1u << (b % 8));
    allocated += n;
  }
  void Beef(uint32_t off, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) buf[off + i] = kBeef[(off + i) % 4];
  }
  void New_Table() {
    uint32_t off = Offset(cursor);
    Beef(off, kHashBlocks * kBlock);
    std::memcpy(&buf[off], "HASH", 4);
    Put32(buf, off + 4, kHashBlocks);
    Put32(buf, off + 8, 0);
    Put32(buf, off + 12, tables);
    for (uint32_t s = 0; s < kHashSlots; ++s) {
      Put32(buf, off + 16 + 8 * s, 3);  // key equal to offset: an empty slot
      Put32(buf, off + 20 + 8 * s, 3);
    }
    Mark(cursor, kHashBlocks);
    cursor += kHashBlocks;
    if (tables == 0) first_table = off;
    else Put32(buf, table + 8, off);
    table = off;
    table_count = 0;
    ++tables;
  }
  // Enters a record; returns the file offset of its slot.
  uint32_t Hash(uint32_t key, uint32_t record) {
    uint32_t slot = (key >> 6) % kHashSlots;
    for (;; slot = (slot + 1) % kHashSlots) {
      uint32_t at = table + 16 + 8 * slot;
      if (Get32(buf, at) == 3 && Get32(buf, at + 4) == 3) {
        Put32(buf, at, key);
        Put32(buf, at + 4, record);
        ++table_count;
        return at;
      }
    }
  }
  bool Room(uint32_t blocks) const { return cursor + blocks <= capacity; }
};

// Record bytes of one URL entry, laid out as the browser does (see
// tests/support/index_image.h), with the times, sizes and flags a real one
// carries in its fixed fields.
std::vector<uint8_t> Url_Record(const World& w, Rng& rng, const Entry& e) {
  std::vector<uint8_t> r;
  Img_Url_Record(&r, e.folder, Url(w, e), e.cache_name, e.header);
  Put64(r, 8, rng.Chance(0.85) ? File_Time(e.mtime - rng.Range(3600, 400 * 86400), 0) : 0);
  Put64(r, 16, File_Time(e.mtime, rng.Below(10000000)));
  Put32(r, 24, rng.Chance(0.7) ? Fat_Time(e.mtime + rng.Range(3600, 60 * 86400)) : 0);
  Put32(r, 32, e.size);
  Put32(r, 40, rng.Chance(0.3) ? 0x4008 : 0);
  r[57] = 0x00;
  r[58] = 0x10;
  r[59] = 0x10;
  Put32(r, 64, rng.Chance(0.5) ? 0x41 : 0x45);
  Put32(r, 80, Fat_Time(e.mtime));
  Put32(r, 84, 1 + rng.Below(20));
  Put32(r, 92, Fat_Time(e.mtime));
  for (size_t i = 100; i < 104; ++i) r[i] = kBeef[i % 4];
  return r;
}

uint32_t Hash_Key(const std::string& url, uint32_t kind_bits) { return (Fnv1a(url) & ~0x3Fu) | kind_bits; }

struct Layout_Stats {
  uint32_t live = 0, stale = 0, redirects = 0, stale_blocks = 0, allocated = 0, tail_offset = 0;
};

// Evicted entries whose blocks the browser freed but never wiped. They are
// not marked in the bitmap and have no hash slot; their files are gone.
std::vector<std::vector<uint8_t>> Stale_Records(World& w, Rng& rng, uint32_t budget_blocks) {
  std::vector<std::vector<uint8_t>> out;
  uint32_t used = 0;
  int serial = 0;
  while (used < budget_blocks) {
    Entry e;
    e.host = Pick_Host(w, rng);
    Pick_Kind_And_Size(rng, e);
    Make_Address(w, rng, e);
    if (Url(w, e).size() > 150) continue;
    e.folder = static_cast<int>(rng.Below(static_cast<uint32_t>(w.folders.size())));
    std::string ext, stem = Cache_Base(e, &ext);
    // "[0]" is never a name the browser gives, so the file surely is gone.
    e.cache_name = stem + "-old" + std::to_string(serial++) + "[0]" + ext;
    e.mtime = w.entries.empty() ? 0 : w.entries.front().mtime - rng.Range(86400, 90 * 86400);
    e.header = Response_Header(w, rng, e);
    auto r = Url_Record(w, rng, e);
    uint32_t blocks = static_cast<uint32_t>(r.size() / kBlock);
    if (used + blocks > budget_blocks) break;
    used += blocks;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<uint8_t> Build_Index(World& w, Rng& rng, const Options& opt, Layout_Stats* st) {
  std::vector<std::vector<uint8_t>> live;
  uint64_t live_blocks = 0;
  for (const auto& e : w.entries) {
    live.push_back(Url_Record(w, rng, e));
    live_blocks += live.back().size() / kBlock;
  }
  uint64_t entries = w.entries.size() + w.redirects.size();
  uint64_t table_blocks = (entries / (kHashFill - 2) + 2) * kHashBlocks;
  uint64_t need = live_blocks + w.redirects.size() + table_blocks + kTailBlocks;
  // A wide index grows in steps of 256 blocks (32 KB).
  uint64_t blocks = need <= kMaxBlocks ? kMaxBlocks : (need + need / 2 + 255) / 256 * 256;
  if (blocks > (uint64_t{1} << 31) / kBlock) {
    fprintf(stderr, "gen_cache: %" PRIu64 " blocks are more than an index can address; use fewer --files\n", need);
    exit(1);
  }
  Index_Writer ix(static_cast<uint32_t>(blocks));
  auto stale = Stale_Records(w, rng, static_cast<uint32_t>((blocks - need) * opt.stale_share));
  size_t gaps = stale.size();
  std::vector<uint32_t> gap_at(gaps);  // the live record each free run follows
  for (auto& g : gap_at) g = rng.Below(static_cast<uint32_t>(std::max<size_t>(1, w.entries.size())));
  std::sort(gap_at.begin(), gap_at.end());

  ix.New_Table();
  size_t g = 0;
  for (size_t i = 0; i < w.entries.size(); ++i) {
    const Entry& e = w.entries[i];
    std::string url = Url(w, e);
    uint32_t key = Hash_Key(url, 0);
    if (ix.table_count + 2 > kHashFill) ix.New_Table();
    uint32_t redr_block = 0;
    if (e.redirect >= 0) {  // the redirect record comes right before its target
      redr_block = ix.cursor;
      ix.Mark(ix.cursor, 1);
      ix.cursor += 1;
    }
    uint32_t blocks = static_cast<uint32_t>(live[i].size() / kBlock);
    if (!ix.Room(blocks + 1)) {
      fprintf(stderr, "gen_cache: the index is full\n");
      exit(1);
    }
    uint32_t off = ix.Offset(ix.cursor);
    std::memcpy(&ix.buf[off], live[i].data(), live[i].size());
    ix.Mark(ix.cursor, blocks);
    ix.cursor += blocks;
    uint32_t slot = ix.Hash(key, off);
    ++st->live;
    if (e.redirect >= 0) {
      const std::string& src = w.redirects[e.redirect].source;
      uint32_t roff = ix.Offset(redr_block);
      ix.Beef(roff, kBlock);
      std::memcpy(&ix.buf[roff], "REDR", 4);
      Put32(ix.buf, roff + 4, 1);
      Put32(ix.buf, roff + 8, slot);  // the target's hash slot, and its key
      Put32(ix.buf, roff + 12, key);
      std::memcpy(&ix.buf[roff + 16], src.c_str(), std::min<size_t>(src.size() + 1, kBlock - 16));
      ix.buf[roff + kBlock - 1] = 0;
      ix.Hash(Hash_Key(src, 0x05), roff);
      ++st->redirects;
    }
    for (; g < gaps && gap_at[g] == i; ++g) {
      uint32_t n = static_cast<uint32_t>(stale[g].size() / kBlock);
      std::memcpy(&ix.buf[ix.Offset(ix.cursor)], stale[g].data(), stale[g].size());
      ix.cursor += n;
      st->stale_blocks += n;
      ++st->stale;
    }
  }

  st->allocated = ix.allocated;
  st->tail_offset = ix.Offset(ix.cursor);

  // Header.
  auto& b = ix.buf;
  Put32(b, 0x1C, static_cast<uint32_t>(b.size()));
  Put32(b, 0x20, ix.first_table);
  Put32(b, 0x24, kMaxBlocks);  // the blocks the bitmap covers, also in a wide index
  Put32(b, 0x28, ix.allocated);
  uint64_t total = 0;
  std::vector<uint32_t> per_folder(w.folders.size());
  for (const auto& e : w.entries) {
    total += e.size;
    ++per_folder[e.folder];
  }
  Put32(b, 0x30, static_cast<uint32_t>(std::min<uint64_t>(0xFFF00000u, (total * 5 / 4 + 0xFFFFF) & ~uint64_t{0xFFFFF})));
  Put32(b, 0x38, static_cast<uint32_t>(std::min<uint64_t>(total, 0xFFFFFFFFu)));
  Img_Header(b, w.folders, per_folder);
  return std::move(ix.buf);
}

// The records the harvest's byte-wise reader finds ("URL ", a block count
// below 256, the folder byte at record offset 56), with its own matcher.
// Confirms that no field or text fakes a record start.
uint32_t Count_Record_Starts(const std::vector<uint8_t>& b, uint32_t folders, uint32_t* out_of_range) {
  uint32_t n = 0;
  *out_of_range = 0;
  int state = 0;
  for (uint8_t c : b) {
    switch (state) {
      case 0: state = c == 'U'; break;
      case 1: state = c == 'R' ? 2 : 0; break;
      case 2: state = c == 'L' ? 3 : 0; break;
      case 3: state = c == ' ' ? 4 : 0; break;
      case 4: state = 5; break;
      case 5:
      case 6:
      case 7: state = c == 0 ? state + 1 : 0; break;
      default: ++state; break;
    }
    if (state == 57) {
      ++n;
      if (c >= folders) ++*out_of_range;
      state = 0;
    }
  }
  return n;
}

// ---- output -------------------------------------------------------------------------

bool Write_Whole(const std::string& path, const void* data, size_t n, int64_t mtime) {
  Fs_File* f = Fs_Open(path, "wb");
  if (!f) return false;
  bool ok = Fs_Write(f, data, n) == n;
  ok = Fs_Close(f) == 1 && ok;
  Fs_Times t;
  t.atime_sec = t.mtime_sec = mtime;
  return ok && Fs_Set_Times(path, t) == 1;
}

int Usage() {
  fprintf(stderr,
          "usage: gen_cache --out DIR [--files N] [--folders N] [--hosts N] [--redirects N]\n"
          "                 [--seed N] [--now EPOCH] [--stale-share 0..1]\n"
          "DIR must not exist; it becomes the Content.IE5 folder.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  opt.now = static_cast<int64_t>(time(nullptr));
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    std::string v = argv[++i];
    if (a == "--out") opt.out = v;
    else if (a == "--files") opt.files = atoi(v.c_str());
    else if (a == "--folders") opt.folders = atoi(v.c_str());
    else if (a == "--hosts") opt.hosts = atoi(v.c_str());
    else if (a == "--redirects") opt.redirects = atoi(v.c_str());
    else if (a == "--seed") opt.seed = strtoull(v.c_str(), nullptr, 10);
    else if (a == "--now") opt.now = strtoll(v.c_str(), nullptr, 10);
    else if (a == "--stale-share") opt.stale_share = atof(v.c_str());
    else return Usage();
  }
  if (opt.out.empty() || opt.files < 1 || opt.folders < 1 || opt.folders > 32 || opt.hosts < 1 || opt.redirects < 0 ||
      !(opt.stale_share >= 0 && opt.stale_share <= 1))
    return Usage();
  while (opt.out.size() > 1 && opt.out.back() == '/') opt.out.pop_back();

  Fs_Set_Roots({opt.out});
  if (Fs_Mkdir(opt.out) != 0) {
    fprintf(stderr, "gen_cache: cannot create %s (it must not exist; its parent must)\n", opt.out.c_str());
    return 1;
  }
  Rng rng(opt.seed);
  World w;
  Build_World(w, rng, opt);

  for (const auto& f : w.folders) {
    if (Fs_Mkdir(opt.out + "\\" + f) != 0) {
      fprintf(stderr, "gen_cache: cannot create folder %s\n", f.c_str());
      return 1;
    }
  }
  uint64_t total = 0, per_kind_bytes[4] = {};
  uint32_t per_kind[4] = {}, largest = 0;
  std::string content;
  for (auto& e : w.entries) {
    switch (e.kind) {
      case kHtml: Make_Html(w, rng, e, content); break;
      case kGif: Make_Gif(rng, e, content); break;
      case kJpeg: Make_Jpeg(rng, e, content); break;
      case kPng: Make_Png(rng, e, content); break;
    }
    std::string path = opt.out + "\\" + w.folders[e.folder] + "\\" + e.cache_name;
    if (!Write_Whole(path, content.data(), content.size(), e.mtime)) {
      fprintf(stderr, "gen_cache: cannot write %s\n", path.c_str());
      return 1;
    }
    e.size = static_cast<uint32_t>(content.size());  // a page ends a line past its planned size
    total += content.size();
    per_kind_bytes[e.kind] += content.size();
    ++per_kind[e.kind];
    largest = std::max<uint32_t>(largest, static_cast<uint32_t>(content.size()));
  }
  // The response headers carry the final sizes.
  for (auto& e : w.entries) e.header = Response_Header(w, rng, e);

  Layout_Stats st;
  std::vector<uint8_t> index = Build_Index(w, rng, opt, &st);
  if (!Write_Whole(opt.out + "\\index.dat", index.data(), index.size(), opt.now)) {
    fprintf(stderr, "gen_cache: cannot write index.dat\n");
    return 1;
  }
  uint32_t bad_folder = 0;
  uint32_t starts = Count_Record_Starts(index, static_cast<uint32_t>(w.folders.size()), &bad_folder);

  const char* kind_name[] = {"html", "gif", "jpeg", "png"};
  printf("gen_cache: seed %" PRIu64 ", %zu hosts, %zu cache folders\n", opt.seed, w.hosts.size(), w.folders.size());
  printf("  files      %zu, %.1f MB in all, largest %u bytes\n", w.entries.size(), total / 1e6, largest);
  for (int k = 0; k < 4; ++k)
    printf("  %-10s %6u files %8.1f MB\n", kind_name[k], per_kind[k], per_kind_bytes[k] / 1e6);
  printf("  index.dat  %zu bytes: %u URL records, %u REDR records, %u evicted records (%u blocks),\n"
         "             %u blocks in use, zero tail from offset %u\n",
         index.size(), st.live, st.redirects, st.stale, st.stale_blocks, st.allocated, st.tail_offset);
  printf("  record starts seen by a byte-wise reader: %u (expected %u)%s\n", starts, st.live + st.stale,
         starts == st.live + st.stale && bad_folder == 0 ? "" : "  MISMATCH");
  return starts == st.live + st.stale && bad_folder == 0 ? 0 : 1;
}
