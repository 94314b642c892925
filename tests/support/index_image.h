// index.dat images in the browser's layout, as far as the tests and the
// benchmark's cache generator make them: the header with the folder table,
// and URL records. Header-only, so that the benchmark build (without the
// tests) uses the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::string_view kImgSignature{"Client UrlCache MMF Ver 5.2\0", 28};
constexpr size_t kImgBlock = 128;             // records take whole blocks
constexpr size_t kImgDataStart = 0x4000;      // the first block
constexpr size_t kImgFolderCountAt = 0x48;
constexpr size_t kImgFolderTableAt = 0x4C;    // 12 bytes per folder: file count, 8-character name
constexpr size_t kImgUrlFolderAt = 0x38;      // in a URL record: the folder number
constexpr size_t kImgUrlTextsAt = 0x68;       // in a URL record: where the address begins

// Little-endian numbers and texts at a place; the image grows when needed.
template <class Bytes>
void Img_Put_U32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4, 0);
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<typename Bytes::value_type>((v >> (8 * k)) & 0xFF);
}
template <class Bytes>
void Img_Put(Bytes& b, size_t at, std::string_view text) {
  if (b.size() < at + text.size()) b.resize(at + text.size(), 0);
  for (size_t k = 0; k < text.size(); ++k) b[at + k] = static_cast<typename Bytes::value_type>(text[k]);
}

// The signature and the folder table: the count, then per folder its file
// count (0 unless given) and its name, cut or filled with NULs to 8 bytes.
template <class Bytes>
void Img_Header(Bytes& b, const std::vector<std::string>& folders, const std::vector<uint32_t>& counts = {}) {
  Img_Put(b, 0, kImgSignature);
  Img_Put_U32(b, kImgFolderCountAt, static_cast<uint32_t>(folders.size()));
  for (size_t i = 0; i < folders.size(); ++i) {
    std::string name = folders[i];
    name.resize(8, '\0');
    Img_Put_U32(b, kImgFolderTableAt + 12 * i, i < counts.size() ? counts[i] : 0);
    Img_Put(b, kImgFolderTableAt + 12 * i + 4, name);
  }
}

// A URL record: "URL " and its block count, the fixed fields up to 0x68
// zero but for the folder number at 0x38 and the offsets of the texts;
// from 0x68 on the address, the cache file name and the response header,
// each NUL-terminated and 4-byte aligned (offsets at 0x3C and 0x44, the
// header's length with its NUL at 0x48), the gaps and the rest of the last
// block in the 0xDEADBEEF fill.
template <class Bytes>
void Img_Url_Record(Bytes* r, int folder, std::string_view url, std::string_view file, std::string_view header) {
  auto align4 = [](size_t n) { return (n + 3) & ~size_t{3}; };
  size_t fn = align4(kImgUrlTextsAt + url.size() + 1);
  size_t data = align4(fn + file.size() + 1);
  size_t end = data + header.size() + 1;
  size_t size = (end + kImgBlock - 1) / kImgBlock * kImgBlock;
  static const unsigned char kBeef[4] = {0xEF, 0xBE, 0xAD, 0xDE};
  r->assign(size, 0);
  for (size_t i = kImgUrlTextsAt; i < size; ++i) (*r)[i] = static_cast<typename Bytes::value_type>(kBeef[i % 4]);
  Img_Put(*r, 0, "URL ");
  Img_Put_U32(*r, 4, static_cast<uint32_t>(size / kImgBlock));
  Img_Put_U32(*r, 48, 0x60);
  Img_Put_U32(*r, 52, kImgUrlTextsAt);
  (*r)[kImgUrlFolderAt] = static_cast<typename Bytes::value_type>(folder);
  Img_Put_U32(*r, 60, static_cast<uint32_t>(fn));
  Img_Put_U32(*r, 68, static_cast<uint32_t>(data));
  Img_Put_U32(*r, 72, static_cast<uint32_t>(header.size() + 1));
  Img_Put(*r, kImgUrlTextsAt, std::string(url) + '\0');
  Img_Put(*r, fn, std::string(file) + '\0');
  Img_Put(*r, data, std::string(header) + '\0');
}
