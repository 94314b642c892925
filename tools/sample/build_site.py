#!/usr/bin/env python3
"""Lay out the sample site for one round in DEST.

usage: build_site.py ROUND DEST

Round 1 copies site/ into DEST; round 2 copies site-round2/ over it.  HTML
sources are kept in UTF-8 and written in the charset their <meta> tag names
(Shift_JIS, EUC-JP), so the Japanese pages reach the server in their real
encodings.  The images are drawn here (GIF, JPEG, PNG, pure Python) so that
nothing has to be downloaded.  Files that a round writes get a fresh mtime;
files a round leaves alone keep theirs, so Last-Modified tells them apart.
"""
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
META_CHARSET = re.compile(rb'charset=([A-Za-z0-9_-]+)', re.I)
CODECS = {"shift_jis": "shift_jis", "euc-jp": "euc_jp"}


# ---------------------------------------------------------------- PNG
def png(width, height, pixel):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))
                   for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------- GIF
def lzw(indices, min_size):
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    size, next_code = min_size + 1, eoi + 1
    table = {(i,): i for i in range(clear)}
    acc = nbits = 0
    out = bytearray()

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    emit(clear)
    word = ()
    for k in indices:
        if word + (k,) in table:
            word += (k,)
            continue
        emit(table[word])
        table[word + (k,)] = next_code
        next_code += 1
        if next_code > (1 << size) and size < 12:
            size += 1
        word = (k,)
    emit(table[word])
    if next_code + 1 > (1 << size) and size < 12:
        size += 1
    emit(eoi)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif(width, height, palette, index):
    """palette: 4 RGB triples; index(x, y) -> 0..3"""
    data = lzw([index(x, y) for y in range(height) for x in range(width)], 2)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                      for i in range(0, len(data), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0) +
            b"".join(bytes(c) for c in palette) +
            b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) +
            b"\x02" + blocks + b"\x00\x3b")


# ---------------------------------------------------------------- JPEG
# Baseline JPEG made of flat 8x8 blocks: every block carries only its DC
# coefficient, so one DC Huffman table (the usual luminance one) and an AC
# table holding nothing but end-of-block are enough.
DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]
DC_VALS = list(range(12))
AC_BITS = [1] + [0] * 15
AC_VALS = [0]
QUANT = 8


def huffman_codes(bits, vals):
    codes, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            codes[vals[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return codes


def jpeg(blocks_w, blocks_h, color):
    """color(bx, by) -> RGB of the 8x8 block at block column bx, row by"""
    dc, ac = huffman_codes(DC_BITS, DC_VALS), huffman_codes(AC_BITS, AC_VALS)
    bitbuf = []

    def put(value, length):
        for i in range(length - 1, -1, -1):
            bitbuf.append((value >> i) & 1)

    prev = [0, 0, 0]
    for by in range(blocks_h):
        for bx in range(blocks_w):
            r, g, b = color(bx, by)
            ycc = (0.299 * r + 0.587 * g + 0.114 * b,
                   -0.168736 * r - 0.331264 * g + 0.5 * b + 128,
                   0.5 * r - 0.418688 * g - 0.081312 * b + 128)
            for c in range(3):
                value = int(round(8 * (ycc[c] - 128) / QUANT))
                diff, prev[c] = value - prev[c], value
                cat = abs(diff).bit_length()
                put(*dc[cat])
                if cat:
                    put(diff if diff > 0 else diff + (1 << cat) - 1, cat)
                put(*ac[0])
    while len(bitbuf) % 8:
        bitbuf.append(1)
    scan = bytearray()
    for i in range(0, len(bitbuf), 8):
        byte = int("".join(map(str, bitbuf[i:i + 8])), 2)
        scan.append(byte)
        if byte == 0xFF:
            scan.append(0)

    def segment(marker, data):
        return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data

    w, h = blocks_w * 8, blocks_h * 8
    return (b"\xff\xd8" +
            segment(0xE0, b"JFIF\0\x01\x01\x00\x00\x01\x00\x01\x00\x00") +
            segment(0xDB, b"\x00" + bytes([QUANT] * 64)) +
            segment(0xC0, struct.pack(">BHHB", 8, h, w, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00") +
            segment(0xC4, b"\x00" + bytes(DC_BITS) + bytes(DC_VALS) +
                    b"\x10" + bytes(AC_BITS) + bytes(AC_VALS)) +
            segment(0xDA, b"\x03\x01\x00\x02\x00\x03\x00\x00\x3f\x00") +
            bytes(scan) + b"\xff\xd9")


# ---------------------------------------------------------------- the site
def images(round_no):
    if round_no == 1:
        yield "www.example.test/img/logo.gif", gif(
            16, 16, [(255, 255, 255), (0, 0, 160), (220, 0, 0), (0, 0, 0)],
            lambda x, y: 3 if x in (0, 15) or y in (0, 15) else (1 if (x // 4 + y // 4) % 2 else 2))
        yield "www.example.test/img/banner.png", png(
            32, 8, lambda x, y: (x * 8, 128, 255 - x * 8))
        yield "img.example.test/photos/cat.jpg", jpeg(
            2, 2, lambda bx, by: [(200, 120, 40), (90, 60, 30), (250, 230, 200), (20, 20, 20)][by * 2 + bx])
        yield "img.example.test/gallery/sky.png", png(
            16, 16, lambda x, y: (100 + y * 8, 160 + y * 5, 255))
        yield "shop.example.test_8080/img/cart.gif", gif(
            16, 16, [(255, 255, 255), (0, 128, 0), (255, 200, 0), (0, 0, 0)],
            lambda x, y: 1 if y < 10 and 2 < x < 13 else (3 if y in (12, 13) and x in (4, 5, 10, 11) else 0))
    else:
        # the logo changes between the rounds: new colours, new pattern
        yield "www.example.test/img/logo.gif", gif(
            16, 16, [(255, 255, 255), (0, 140, 0), (255, 160, 0), (0, 0, 0)],
            lambda x, y: 3 if x in (0, 15) or y in (0, 15) else (1 if x == y or x == 15 - y else 2))


def copy_tree(src, dest):
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            path = os.path.join(dirpath, name)
            out = os.path.join(dest, os.path.relpath(path, src))
            with open(path, "rb") as f:
                data = f.read()
            if name.endswith(".html"):
                m = META_CHARSET.search(data)
                codec = CODECS.get(m.group(1).decode().lower()) if m else None
                if codec:
                    data = data.decode("utf-8").encode(codec)
            write(out, data)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("1", "2"):
        sys.exit("usage: build_site.py 1|2 DEST")
    round_no, dest = int(sys.argv[1]), sys.argv[2]
    copy_tree(os.path.join(HERE, "site" if round_no == 1 else "site-round2"), dest)
    for rel, data in images(round_no):
        write(os.path.join(dest, rel), data)


if __name__ == "__main__":
    main()
