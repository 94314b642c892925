# Designs the 32 by 32 background tile of the viewer and prints its GIF
# bytes as hexadecimal text (the asset that viewer/back_gif.cc holds).
# usage: python3 tools/make_back_gif.py > hex.txt
import sys
W = H = 32
pix = [[1]*W for _ in range(H)]
def streak(x, y, n, c=34):
    for i in range(n):
        pix[(y+i) % H][(x+i) % W] = c
# the long streak on the main diagonal; 9 of its pixels lighter
streak(0, 0, 32)
for i in (2, 5, 9, 12, 16, 19, 23, 26, 30):
    pix[i][i] = 13
# short streaks, 1..9 long, 100 pixels in all
short = [(16,0,9),(24,3,5),(8,5,7),(20,9,3),(28,11,8),(4,14,6),(12,17,9),(22,19,4),
         (30,21,2),(6,23,8),(14,26,5),(26,27,2),(2,28,9),(18,29,7),(10,2,4),(27,17,3),
         (1,8,3),(15,12,1),(5,19,2),(23,31,4)]
for x, y, n in short: streak(x, y, n)
pix[7][24] = 13
pix[25][9] = 13
flat = [c for row in pix for c in row]
cnt = {c: flat.count(c) for c in set(flat)}
print(cnt, file=sys.stderr)
assert cnt == {1: 890, 34: 123, 13: 11}, cnt

def lzw(data, min_size=8):
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    size = min_size + 1
    table = {bytes([i]): i for i in range(clear)}
    nxt = eoi + 1
    out, acc, nbits = bytearray(), 0, 0
    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits; nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF); acc >>= 8; nbits -= 8
    emit(clear)
    w = b''
    for b in data:
        wb = w + bytes([b])
        if wb in table:
            w = wb; continue
        emit(table[w])
        if nxt < 4096:
            table[wb] = nxt; nxt += 1
            if nxt - 1 == (1 << size) and size < 12:
                size += 1
        else:
            emit(clear); table = {bytes([i]): i for i in range(clear)}; nxt = eoi + 1; size = min_size + 1
        w = bytes([b])
    emit(table[w]); emit(eoi)
    if nbits: out.append(acc & 0xFF)
    return bytes(out)

g = bytearray(b'GIF89a')
g += bytes([32, 0, 32, 0, 0xF7, 0, 0])
pal = [(255,255,255), (0xCC,0xFF,0xCC)] + [(0xCB-i, 0xFF, 0xCB-i) for i in range(33)]
pal += [(0,0,0)] * (256 - len(pal))
assert pal[34] == (0xAB,0xFF,0xAB) and pal[13] == (0xC0,0xFF,0xC0)
for p in pal: g += bytes(p)
g += bytes([0x21, 0xF9, 4, 0, 0, 0, 0, 0])
g += bytes([0x2C, 0, 0, 0, 0, 32, 0, 32, 0, 0])
g += bytes([8])
d = lzw(bytes(flat))
for i in range(0, len(d), 255):
    blk = d[i:i+255]; g += bytes([len(blk)]) + blk
g += bytes([0, 0x3B])
if len(sys.argv) > 1: open(sys.argv[1], 'wb').write(g)
print(len(g), file=sys.stderr)
print(g.hex().upper())
