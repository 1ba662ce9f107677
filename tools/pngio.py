"""Small PNG reader and writer on the standard library alone.

Reads the non-interlaced PNGs that ImageMagick, the artwork tools and this
module write (grey, grey with alpha, RGB, RGBA and palette images, 8-bit
samples; 16-bit samples are cut to their high byte), and writes 8-bit RGB
images. Pixels travel as a flat list of (r, g, b) tuples, row after row.
"""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


class Image:
    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels

    def at(self, x, y):
        return self.pixels[y * self.width + x]

    def rgb565(self, x, y):
        r, g, b = self.at(x, y)
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)

    def crop(self, x, y, w, h):
        rows = []
        for row in range(y, y + h):
            start = row * self.width + x
            rows.extend(self.pixels[start:start + w])
        return Image(w, h, rows)


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode(width, height, pixels):
    """The bytes of an 8-bit RGB PNG of the pixels."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for r, g, b in pixels[y * width:(y + 1) * width]:
            raw += bytes((r, g, b))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + _chunk(b"IEND", b""))


def write(path, image):
    with open(path, "wb") as out:
        out.write(encode(image.width, image.height, image.pixels))


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _unfilter(data, stride, height, bpp):
    rows = []
    previous = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = data[pos]
        row = bytearray(data[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = row[i - bpp] if i >= bpp else 0
            up = previous[i]
            corner = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                row[i] = (row[i] + _paeth(left, up, corner)) & 0xFF
        rows.append(row)
        previous = row
    return rows


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != SIGNATURE:
        raise ValueError(path + ": not a PNG file")
    pos = 8
    idat = bytearray()
    palette = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if interlace != 0 or colour not in CHANNELS or (depth < 8 and colour not in (0, 3)):
        raise ValueError(f"{path}: unsupported PNG (depth {depth}, colour {colour}, interlace {interlace})")
    raw = zlib.decompress(bytes(idat))
    if depth < 8:
        return _read_packed(raw, width, height, depth, colour, palette)
    samples = depth // 8
    bpp = CHANNELS[colour] * samples
    rows = _unfilter(raw, width * bpp, height, bpp)
    pixels = []
    for row in rows:
        for x in range(width):
            px = row[x * bpp:(x + 1) * bpp:samples]
            if colour == 3:
                pixels.append(tuple(palette[px[0] * 3:px[0] * 3 + 3]))
            elif colour in (0, 4):
                pixels.append((px[0], px[0], px[0]))
            else:
                pixels.append((px[0], px[1], px[2]))
    return Image(width, height, pixels)


def _read_packed(raw, width, height, depth, colour, palette):
    """Grey and palette images with 1, 2 or 4 bits per pixel."""
    rows = _unfilter(raw, (width * depth + 7) // 8, height, 1)
    top = (1 << depth) - 1
    pixels = []
    for row in rows:
        for x in range(width):
            bit = x * depth
            value = (row[bit // 8] >> (8 - depth - bit % 8)) & top
            if colour == 3:
                pixels.append(tuple(palette[value * 3:value * 3 + 3]))
            else:
                grey = value * 255 // top
                pixels.append((grey, grey, grey))
    return Image(width, height, pixels)
