"""The icon files and the desktop entry against what the install rules claim.

Run by CTest (packaging/CMakeLists.txt), which passes in the environment
the same icon list its install rules use, so a file that is not what its
rule says fails here rather than on a user's desktop. The readers below
parse only the headers and directories of the formats, with no image
library, and reject any structure they cannot account for.
"""

import configparser
import os
import re
import struct
import subprocess
import tempfile
import unittest

ICONS_DIR = os.environ.get("VIDORA_ICONS_DIR", "")
# "file=edge,file=edge": each PNG and the edge it is installed at.
HICOLOR_ICONS = [
    (name, int(edge))
    for name, edge in (
        item.split("=") for item in os.environ.get("VIDORA_HICOLOR_ICONS", "").split(",") if item
    )
]
APP_ID = os.environ.get("VIDORA_APP_ID", "")
DESKTOP_ENTRY = os.environ.get("VIDORA_DESKTOP_ENTRY", "")

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# The sizes each platform asks an icon file for.
HICOLOR_REQUIRED = {32, 128, 256, 512}
ICO_REQUIRED = {16, 32, 48, 256}
# macOS element types that hold PNG data, and their edge in pixels.
ICNS_EDGES = {
    b"icp4": 16, b"icp5": 32, b"icp6": 64, b"ic07": 128, b"ic08": 256, b"ic09": 512,
    b"ic10": 1024, b"ic11": 32, b"ic12": 64, b"ic13": 256, b"ic14": 512,
}
# A 1x and a 2x element for each of the sizes Finder and the Dock show.
ICNS_REQUIRED = {b"icp4", b"ic11", b"icp5", b"ic12", b"ic07", b"ic13", b"ic08", b"ic14", b"ic09"}


def png_size(data):
    """(width, height) from the IHDR chunk, which must come first."""
    if data[:8] != PNG_SIGNATURE:
        raise ValueError("not a PNG: bad signature")
    if len(data) < 33:
        raise ValueError("PNG cut short before the end of IHDR")
    length, kind = struct.unpack(">I4s", data[8:16])
    if kind != b"IHDR" or length != 13:
        raise ValueError("PNG does not open with a 13-byte IHDR chunk")
    return struct.unpack(">II", data[16:24])


def ico_edges(data):
    """The edge of each image, in directory order, once each image's PNG
    data has been found to be the size its directory entry declares."""
    if len(data) < 6:
        raise ValueError("ICO cut short in its header")
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if reserved != 0 or kind != 1:
        raise ValueError(f"not an icon file: reserved {reserved}, type {kind}")
    if count == 0 or len(data) < 6 + 16 * count:
        raise ValueError(f"ICO directory of {count} entries does not fit the file")
    edges = []
    for index in range(count):
        width, height, _, _, _, bits, size, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * index : 22 + 16 * index])
        # A declared 0 stands for 256, the largest an entry can say.
        declared = (width or 256, height or 256)
        if offset + size > len(data):
            raise ValueError(f"ICO entry {index} runs past the end of the file")
        actual = png_size(data[offset : offset + size])
        if actual != declared:
            raise ValueError(f"ICO entry {index} declares {declared} but holds {actual}")
        if bits != 32:
            raise ValueError(f"ICO entry {index} declares {bits} bits per pixel")
        edges.append(declared[0])
    return edges


def icns_edges(data):
    """{element type: edge}, once every element has been found to hold a PNG
    of its type's size and the elements to tile the file exactly."""
    if data[:4] != b"icns":
        raise ValueError("not an icns file: bad magic")
    (total,) = struct.unpack(">I", data[4:8])
    if total != len(data):
        raise ValueError(f"icns header says {total} bytes, the file has {len(data)}")
    elements, position = {}, 8
    while position < total:
        if position + 8 > total:
            raise ValueError(f"icns element header cut short at byte {position}")
        kind, length = struct.unpack(">4sI", data[position : position + 8])
        if length < 8 or position + length > total:
            raise ValueError(f"icns element {kind!r} of {length} bytes does not fit")
        if kind not in ICNS_EDGES:
            raise ValueError(f"icns element {kind!r} is not a PNG type")
        if kind in elements:
            raise ValueError(f"icns element {kind!r} appears twice")
        edge = ICNS_EDGES[kind]
        actual = png_size(data[position + 8 : position + length])
        if actual != (edge, edge):
            raise ValueError(f"icns element {kind!r} should be {edge} px but holds {actual}")
        elements[kind] = edge
        position += length
    return elements


def read(path):
    with open(path, "rb") as file:
        return file.read()


def edge_from_name(name):
    """32 for "32x32.png", 256 for "128x128@2x.png", None for "icon.png"."""
    match = re.fullmatch(r"(\d+)x(\d+)(?:@(\d)x)?\.png", name)
    if match is None:
        return None
    width, height, scale = int(match[1]), int(match[2]), int(match[3] or 1)
    assert width == height, name
    return width * scale


class IconFilesTest(unittest.TestCase):
    def test_each_png_is_the_size_it_is_installed_at(self):
        self.assertTrue(HICOLOR_ICONS, "no icon list in VIDORA_HICOLOR_ICONS")
        edges = [edge for _, edge in HICOLOR_ICONS]
        self.assertEqual(len(edges), len(set(edges)), f"two files for one size: {edges}")
        self.assertEqual(set(edges), HICOLOR_REQUIRED)
        for name, edge in HICOLOR_ICONS:
            with self.subTest(name):
                named = edge_from_name(name)
                if named is not None:
                    self.assertEqual(named, edge, "install edge disagrees with the file name")
                self.assertEqual(png_size(read(os.path.join(ICONS_DIR, name))), (edge, edge))

    def test_ico_holds_the_sizes_windows_asks_for(self):
        edges = ico_edges(read(os.path.join(ICONS_DIR, "icon.ico")))
        self.assertEqual(len(edges), len(set(edges)), f"repeated sizes: {edges}")
        self.assertLessEqual(ICO_REQUIRED, set(edges))

    def test_icns_holds_every_size_at_single_and_double_density(self):
        elements = icns_edges(read(os.path.join(ICONS_DIR, "icon.icns")))
        self.assertLessEqual(ICNS_REQUIRED, set(elements))

    def test_folder_holds_the_drawing_and_its_renderings_only(self):
        expected = {name for name, _ in HICOLOR_ICONS} | {"icon.ico", "icon.icns", "icon.svg"}
        self.assertEqual(set(os.listdir(ICONS_DIR)), expected)

    def test_readers_reject_broken_files(self):
        png = read(os.path.join(ICONS_DIR, "32x32.png"))
        ico = read(os.path.join(ICONS_DIR, "icon.ico"))
        icns = read(os.path.join(ICONS_DIR, "icon.icns"))
        first_ico_entry = 6
        first_icns_element = 8

        def patched(data, offset, replacement):
            return data[:offset] + replacement + data[offset + len(replacement) :]

        # Each case breaks one thing a writer could get wrong.
        cases = [
            ("png signature", png_size, patched(png, 1, b"JPG"), "signature"),
            ("png cut short", png_size, png[:20], "cut short"),
            ("png chunk order", png_size, patched(png, 12, b"IDAT"), "IHDR"),
            ("ico as cursor", ico_edges, patched(ico, 2, struct.pack("<H", 2)), "type 2"),
            ("ico directory past end", ico_edges,
             patched(ico, 4, struct.pack("<H", len(ico) // 16 + 1)), "does not fit"),
            ("ico size byte", ico_edges,
             patched(ico, first_ico_entry, b"\x11\x11"), "declares (17, 17)"),
            ("ico data past end", ico_edges,
             patched(ico, first_ico_entry + 12, struct.pack("<I", len(ico))), "past the end"),
            ("ico palette depth", ico_edges,
             patched(ico, first_ico_entry + 6, struct.pack("<H", 8)), "8 bits"),
            ("icns magic", icns_edges, patched(icns, 0, b"icnz"), "magic"),
            ("icns total length", icns_edges, icns + b"\0", "the file has"),
            ("icns element type", icns_edges,
             patched(icns, first_icns_element, b"ic07"), "should be 128 px"),
            ("icns unknown type", icns_edges,
             patched(icns, first_icns_element, b"ABCD"), "not a PNG type"),
            ("icns element length", icns_edges,
             patched(icns, first_icns_element + 4, struct.pack(">I", len(icns))), "does not fit"),
        ]
        for label, reader, data, message in cases:
            with self.subTest(label):
                with self.assertRaises(ValueError) as caught:
                    reader(data)
                self.assertIn(message, str(caught.exception))


class DesktopEntryTest(unittest.TestCase):
    """What ties the entry to the window and to the installed icon; the
    format itself is desktop-file-validate's to check."""

    def entry(self):
        parser = configparser.ConfigParser(interpolation=None, strict=True)
        parser.optionxform = str  # keys are case-sensitive
        with open(DESKTOP_ENTRY, encoding="utf-8") as file:
            parser.read_file(file)
        return parser["Desktop Entry"]

    def test_entry_is_named_after_the_identifier(self):
        # Desktops look an entry up by its file name when matching windows.
        self.assertEqual(os.path.basename(DESKTOP_ENTRY), APP_ID + ".desktop")

    def test_entry_points_at_the_installed_icon_window_and_program(self):
        entry = self.entry()
        self.assertEqual(entry["Icon"], APP_ID)
        self.assertEqual(entry["StartupWMClass"], APP_ID)
        self.assertEqual(entry["Exec"], "vidora")
        self.assertEqual(entry["Name"], "Vidora")
        self.assertEqual(entry["Comment"], "Vidora — Edição e exportação de vídeos em lote")


class InstallLayoutTest(unittest.TestCase):
    """Installs the desktop component into a scratch prefix and looks at
    what lands, as a package build would."""

    def test_install_puts_entry_and_icons_where_desktops_look(self):
        datadir = os.environ["VIDORA_INSTALL_DATADIR"]
        with tempfile.TemporaryDirectory(prefix="vidora-install-") as prefix:
            result = subprocess.run(
                [os.environ["VIDORA_CMAKE"], "--install", os.environ["VIDORA_BUILD_DIR"],
                 "--prefix", prefix, "--component", os.environ["VIDORA_INSTALL_COMPONENT"]],
                capture_output=True, text=True, check=False)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

            icon_paths = {
                edge: os.path.join(
                    datadir, "icons", "hicolor", f"{edge}x{edge}", "apps", APP_ID + ".png")
                for _, edge in HICOLOR_ICONS
            }
            entry_path = os.path.join(datadir, "applications", APP_ID + ".desktop")
            landed = {
                os.path.relpath(os.path.join(folder, name), prefix)
                for folder, _, names in os.walk(prefix)
                for name in names
            }
            self.assertEqual(landed, set(icon_paths.values()) | {entry_path})

            for edge, path in icon_paths.items():
                with self.subTest(edge=edge):
                    self.assertEqual(png_size(read(os.path.join(prefix, path))), (edge, edge))
            self.assertEqual(read(os.path.join(prefix, entry_path)), read(DESKTOP_ENTRY))


class DebianPackageTest(unittest.TestCase):
    """Builds the Debian package of the desktop component with the build's
    own package rules and reads its control fields back, as dpkg will."""

    def test_package_depends_on_what_the_program_needs_beside_its_libraries(self):
        build_dir = os.environ["VIDORA_BUILD_DIR"]
        with tempfile.TemporaryDirectory(prefix="vidora-package-") as out:
            result = subprocess.run(
                [os.environ["VIDORA_CPACK"], "-G", "DEB",
                 "--config", os.path.join(build_dir, "CPackConfig.cmake"), "-B", out,
                 # The entry and icons alone: the package rules without
                 # having to build the program first.
                 "-D", "CPACK_INSTALL_CMAKE_PROJECTS="
                       f"{build_dir};vidora;{os.environ['VIDORA_INSTALL_COMPONENT']};/"],
                capture_output=True, text=True, check=False)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            packages = [name for name in os.listdir(out) if name.endswith(".deb")]
            self.assertEqual(len(packages), 1, os.listdir(out))
            package = os.path.join(out, packages[0])

            def field(name):
                return subprocess.run(["dpkg-deb", "-f", package, name], capture_output=True,
                                      text=True, check=True).stdout.strip()

            self.assertEqual(field("Package"), "vidora")
            self.assertEqual(field("Version"), os.environ["VIDORA_VERSION"])
            depends = [entry.strip() for entry in field("Depends").split(",")]
            # The media tools it starts, the plugins its web view plays H.264
            # with, and the fonts its page names but does not carry.
            for needed in ["ffmpeg", "gstreamer1.0-libav", "gstreamer1.0-plugins-good",
                           "xdg-utils", "fonts-inter", "fonts-noto-color-emoji"]:
                self.assertIn(needed, depends)
            # Every entry a package name: no comment or blank line of the list.
            for entry in depends:
                self.assertRegex(entry, r"^[a-z0-9][a-z0-9.+-]+$")

            listing = subprocess.run(["dpkg-deb", "-c", package], capture_output=True,
                                     text=True, check=True).stdout
            self.assertIn(f"./usr/share/applications/{APP_ID}.desktop", listing)


if __name__ == "__main__":
    unittest.main()
