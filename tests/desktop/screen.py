"""Screenshots as RGB arrays and the checks made on them: the colour at a
point, how many pixels are near a colour, and where blocks of a colour are.

Colours are (red, green, blue) tuples; a pixel is near a colour when no
channel differs by more than the tolerance. Pure Python on bytes: the work
per screenshot is done by bytes methods and integer operations, not by a
loop over pixels."""

import re

DEFAULT_TOLERANCE = 12


class Rect:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height

    @property
    def right(self):
        return self.x + self.width

    @property
    def bottom(self):
        return self.y + self.height

    @property
    def centre(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    def contains(self, point):
        return self.x <= point[0] < self.right and self.y <= point[1] < self.bottom

    def intersection(self, other):
        x, y = max(self.x, other.x), max(self.y, other.y)
        right, bottom = min(self.right, other.right), min(self.bottom, other.bottom)
        return Rect(x, y, max(0, right - x), max(0, bottom - y))

    def __eq__(self, other):
        return isinstance(other, Rect) and self._key() == other._key()

    def _key(self):
        return (self.x, self.y, self.width, self.height)

    def __repr__(self):
        return "Rect(%d, %d, %d, %d)" % self._key()


class Block:
    """Pixels of one colour that touch each other: their box and their count."""

    def __init__(self, box, pixels):
        self.box = box
        self.pixels = pixels

    def __repr__(self):
        return f"Block({self.box}, {self.pixels} px)"


def _channel_table(value, tolerance):
    return bytes(1 if abs(level - value) <= tolerance else 0 for level in range(256))


class Image:
    """A screenshot: `width` x `height` pixels, 3 bytes each, row by row."""

    def __init__(self, width, height, rgb):
        if len(rgb) != width * height * 3:
            raise ValueError(f"{len(rgb)} bytes are not a {width}x{height} RGB image")
        self.width, self.height, self.rgb = width, height, rgb

    @property
    def rect(self):
        return Rect(0, 0, self.width, self.height)

    def pixel(self, x, y):
        if not self.rect.contains((x, y)):
            raise IndexError(f"({x}, {y}) is outside the {self.width}x{self.height} image")
        offset = (y * self.width + x) * 3
        return tuple(self.rgb[offset:offset + 3])

    def is_near(self, point, colour, tolerance=DEFAULT_TOLERANCE):
        return all(abs(a - b) <= tolerance for a, b in zip(self.pixel(*point), colour))

    def crop(self, rect):
        """The bytes of the pixels of `rect`, row by row."""
        rect = rect.intersection(self.rect)
        return b"".join(self.rgb[(y * self.width + rect.x) * 3:(y * self.width + rect.right) * 3]
                        for y in range(rect.y, rect.bottom))

    def _mask(self, colour, rect, tolerance):
        """One byte per pixel of `rect`: 1 where the pixel is near `colour`."""
        pixels = self.crop(rect)
        count = len(pixels) // 3
        if count == 0:
            return b""
        near = None
        for channel, value in enumerate(colour):
            flags = pixels[channel::3].translate(_channel_table(value, tolerance))
            bits = int.from_bytes(flags, "big")
            near = bits if near is None else near & bits
        return near.to_bytes(count, "big")

    def count(self, colour, rect=None, tolerance=DEFAULT_TOLERANCE):
        """How many pixels of `rect` (the whole image by default) are near `colour`."""
        return self._mask(colour, rect or self.rect, tolerance).count(1)

    def bounding_box(self, colour, rect=None, tolerance=DEFAULT_TOLERANCE):
        """The smallest Rect holding every pixel of `rect` near `colour`, or None."""
        blocks = self.blocks(colour, rect, tolerance)
        if not blocks:
            return None
        x = min(block.box.x for block in blocks)
        y = min(block.box.y for block in blocks)
        right = max(block.box.right for block in blocks)
        bottom = max(block.box.bottom for block in blocks)
        return Rect(x, y, right - x, bottom - y)

    def blocks(self, colour, rect=None, tolerance=DEFAULT_TOLERANCE):
        """The blocks of pixels near `colour` within `rect`, largest first.
        Pixels belong to one block when they touch on a side."""
        rect = (rect or self.rect).intersection(self.rect)
        mask = self._mask(colour, rect, tolerance)
        # Runs of near pixels per row; runs of adjacent rows that overlap
        # join one block (union-find over the runs).
        runs, parent = [], []

        def root(index):
            while parent[index] != index:
                parent[index] = parent[parent[index]]
                index = parent[index]
            return index

        previous = []
        for row in range(rect.height):
            line = mask[row * rect.width:(row + 1) * rect.width]
            current = []
            above = 0
            for match in re.finditer(rb"\x01+", line):
                start, end = match.span()
                index = len(runs)
                runs.append((row, start, end))
                parent.append(index)
                current.append(index)
                # Both rows' runs are in order: step over those that end
                # before this one starts, join those that overlap it.
                while above < len(previous) and runs[previous[above]][2] <= start:
                    above += 1
                other = above
                while other < len(previous) and runs[previous[other]][1] < end:
                    parent[root(previous[other])] = root(index)
                    other += 1
                if other > above:
                    above = other - 1  # the last one may reach the next run too
            previous = current

        boxes = {}
        for index, (row, start, end) in enumerate(runs):
            left, top, right, bottom, pixels = boxes.get(root(index), (start, row, end, row, 0))
            boxes[root(index)] = (min(left, start), min(top, row), max(right, end),
                                  max(bottom, row), pixels + end - start)
        blocks = [Block(Rect(rect.x + left, rect.y + top, right - left, bottom - top + 1), pixels)
                  for left, top, right, bottom, pixels in boxes.values()]
        return sorted(blocks, key=lambda block: block.pixels, reverse=True)

    def largest_block(self, colour, rect=None, tolerance=DEFAULT_TOLERANCE):
        blocks = self.blocks(colour, rect, tolerance)
        return blocks[0] if blocks else None
