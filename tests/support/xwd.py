"""Reading the screenshots that xwd writes: X Window Dumps in ZPixmap format
of a TrueColor visual, 24 or 32 bits a pixel, 8 bits a colour."""
import struct
from typing import Callable, NamedTuple


class Screenshot(NamedTuple):
    width: int
    height: int
    rgb: Callable  # (x, y) -> (r, g, b), each 0..255


def read(data):
    """The Screenshot that an xwd dump holds."""
    fields = struct.unpack(">25I", data[:100])
    header_size, pixmap_format, width, height = fields[0], fields[2], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError("expected a 24- or 32-bit ZPixmap dump")
    if any(m >> s != 0xFF for m, s in zip(masks, shifts)):
        raise ValueError("expected 8 bits a colour, not the masks %s" % [hex(m) for m in masks])
    pixels = memoryview(data)[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    if len(pixels) < height * bytes_per_line:
        raise ValueError("the dump ends before its last line")

    def rgb(x, y):
        if not (0 <= x < width and 0 <= y < height):
            raise IndexError("(%d, %d) is outside the %d x %d screenshot" % (x, y, width, height))
        at = y * bytes_per_line + step * x
        p = int.from_bytes(pixels[at:at + step], order)
        return tuple((p & m) >> s for m, s in zip(masks, shifts))
    return Screenshot(width, height, rgb)
