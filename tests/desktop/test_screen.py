"""The pixel checks of the window tests, on small images drawn here: a
check that finds what is not there would let those tests pass on a blank
screen."""

import unittest

from screen import Image, Rect

BLACK = (0, 0, 0)
ORANGE = (255, 122, 26)
WHITE = (255, 255, 255)


def draw(width, height, shapes):
    """An image of `width` x `height` black pixels with each (colour, rects) painted."""
    pixels = bytearray(bytes(BLACK) * (width * height))
    for colour, rects in shapes:
        for rect in rects:
            for y in range(rect.y, rect.bottom):
                for x in range(rect.x, rect.right):
                    offset = (y * width + x) * 3
                    pixels[offset:offset + 3] = bytes(colour)
    return Image(width, height, bytes(pixels))


class ScreenTest(unittest.TestCase):
    def test_pixel_and_nearness(self):
        image = draw(4, 3, [((250, 120, 30), [Rect(2, 1, 1, 1)])])
        self.assertEqual(image.pixel(2, 1), (250, 120, 30))
        self.assertEqual(image.pixel(1, 2), BLACK)
        self.assertTrue(image.is_near((2, 1), ORANGE, tolerance=5))
        self.assertFalse(image.is_near((2, 1), ORANGE, tolerance=4))
        for outside in [(4, 0), (0, 3), (-1, 0)]:
            with self.assertRaises(IndexError):
                image.pixel(*outside)

    def test_count_within_a_rect_and_tolerance(self):
        image = draw(10, 10, [(ORANGE, [Rect(1, 1, 4, 3)]), ((255, 140, 26), [Rect(6, 6, 2, 2)])])
        cases = [
            (None, 12, 12),              # the first block only: the second is 18 off in green
            (None, 18, 16),              # both
            (Rect(3, 0, 7, 10), 12, 6),  # the right half of the first
            (Rect(20, 20, 5, 5), 12, 0),  # outside the image
        ]
        for rect, tolerance, expected in cases:
            with self.subTest(rect=rect, tolerance=tolerance):
                self.assertEqual(image.count(ORANGE, rect, tolerance), expected)

    def test_blocks_join_pixels_that_touch_on_a_side(self):
        shapes = [
            # An L: two runs on different rows that overlap by one column.
            (ORANGE, [Rect(0, 0, 6, 1), Rect(5, 1, 1, 4)]),
            # Touches the L only at a corner: a block of its own.
            (ORANGE, [Rect(6, 5, 3, 3)]),
            # A U, whose arms join only through its base row.
            (ORANGE, [Rect(10, 0, 1, 4), Rect(14, 0, 1, 4), Rect(10, 4, 5, 1)]),
            (WHITE, [Rect(2, 2, 2, 2)]),
        ]
        image = draw(16, 9, shapes)
        blocks = image.blocks(ORANGE)
        self.assertEqual([(block.box, block.pixels) for block in blocks],
                         [(Rect(10, 0, 5, 5), 13), (Rect(0, 0, 6, 5), 10),
                          (Rect(6, 5, 3, 3), 9)])
        self.assertEqual(image.largest_block(ORANGE).box, Rect(10, 0, 5, 5))
        self.assertEqual(image.bounding_box(ORANGE), Rect(0, 0, 15, 8))
        self.assertEqual(image.bounding_box(WHITE), Rect(2, 2, 2, 2))
        self.assertIsNone(image.largest_block((0, 0, 255)))
        self.assertIsNone(image.bounding_box((0, 0, 255)))

    def test_blocks_in_a_rect_are_in_screen_coordinates(self):
        image = draw(20, 10, [(ORANGE, [Rect(2, 2, 3, 3), Rect(12, 4, 5, 2)])])
        block = image.largest_block(ORANGE, Rect(10, 0, 10, 10))
        self.assertEqual((block.box, block.pixels), (Rect(12, 4, 5, 2), 10))

    def test_crop_is_the_rows_of_the_rect(self):
        image = draw(3, 2, [(WHITE, [Rect(1, 0, 1, 1)]), (ORANGE, [Rect(2, 1, 1, 1)])])
        self.assertEqual(image.crop(Rect(1, 0, 2, 2)),
                         bytes(WHITE + BLACK + BLACK + ORANGE))

    def test_wrong_size_is_refused(self):
        with self.assertRaises(ValueError):
            Image(2, 2, bytes(11))


if __name__ == "__main__":
    unittest.main()
