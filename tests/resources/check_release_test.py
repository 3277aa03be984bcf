#!/usr/bin/env python3
"""tools/check-release on small packages made here: one that agrees with its
texts, and each way one can disagree, such as the zip that shipped
x64\\lorvex-convert-x64.exe while the readme said x64\\lorvex-convert.exe.

Usage: check_release_test.py SOURCE_DIR (the repository, for the script and LICENSE)
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

REPOSITORY = None
TOP = "lorvex-9.9.9-windows"
DEP5 = "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"


def program(machine):
    """The least of a Windows program that tells its kind: MZ, the offset, PE, machine."""
    return b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40) + b"PE\0\0" + struct.pack("<H", machine)


I386, AMD64 = program(0x014C), program(0x8664)

README_MD = """# Lorvex

**Windows.** Unpack `lorvex-9.9.9-windows.zip` anywhere. It holds
`lorvex.exe`, `lorvex-convert.exe`, `x64\\lorvex-convert.exe`,
`readme.txt` and `LICENSE.txt`.

Another paragraph that names `lorvex-convert.exe` again.
"""

README_TXT = """Lorvex 9.9.9

  lorvex.exe             \u30a6\u30a3\u30f3\u30c9\u30a6
                         \u306e\u30d7\u30ed\u30b0\u30e9\u30e0
  lorvex-convert.exe     32 \u30d3\u30c3\u30c8\u7248
  x64\\lorvex-convert.exe 64 \u30d3\u30c3\u30c8\u7248
  readme.txt             \u3053\u306e\u8aac\u660e\u66f8
  LICENSE.txt            MIT

  lorvex-convert a.txt b.txt      an example, not a file of the zip

Files

  lorvex.exe             The window program.
  lorvex-convert.exe     The command line (32-bit).
  x64\\lorvex-convert.exe The same program, 64-bit.
  readme.txt             This file.
  LICENSE.txt            The licence.
"""


def license_text():
    with open(os.path.join(REPOSITORY, "LICENSE"), encoding="utf-8") as f:
        return f.read()


def windows(text):
    return text.replace("\n", "\r\n").encode("cp932")


def good_zip_files():
    return {
        "lorvex.exe": I386,
        "lorvex-convert.exe": I386,
        "x64/lorvex-convert.exe": AMD64,
        "readme.txt": windows(README_TXT),
        "LICENSE.txt": windows(license_text()),
    }


def good_copyright():
    license = license_text()
    holders = license.split("Copyright (c) ", 1)[1].split("\n", 1)[0]
    terms = license.split("\n\n", 2)[2].strip()
    body = "\n".join(" " + (line or ".") for line in terms.split("\n"))
    return (f"Format: {DEP5}\nUpstream-Name: Lorvex\n\n"
            f"Files: *\nCopyright: {holders}\nLicense: Expat\n{body}\n")


class CheckRelease(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.source = os.path.join(self.folder, "source")
        os.mkdir(self.source)
        shutil.copy(os.path.join(REPOSITORY, "LICENSE"), self.source)
        self.write_readme_md(README_MD)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write_readme_md(self, text):
        with open(os.path.join(self.source, "README.md"), "w", encoding="utf-8") as f:
            f.write(text)

    def make_zip(self, files, top=TOP):
        path = os.path.join(self.folder, f"{TOP}.zip")
        with zipfile.ZipFile(path, "w") as archive:
            for name, data in files.items():
                archive.writestr(f"{top}/{name}" if top else name, data)
        return path

    def make_deb(self, copyright_text, files=("bin", "man")):
        root = os.path.join(self.folder, "deb")
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(os.path.join(root, "DEBIAN"))
        with open(os.path.join(root, "DEBIAN", "control"), "w") as f:
            f.write("Package: lorvex-convert\nVersion: 9.9.9\nArchitecture: all\n"
                    "Maintainer: nobody <nobody@example.invalid>\nDescription: test\n")
        contents = {"bin": "usr/bin/lorvex-convert", "man": "usr/share/man/man1/lorvex-convert.1.gz"}
        for key in files:
            os.makedirs(os.path.join(root, os.path.dirname(contents[key])), exist_ok=True)
            open(os.path.join(root, contents[key]), "wb").close()
        if copyright_text is not None:
            doc = os.path.join(root, "usr/share/doc/lorvex-convert")
            os.makedirs(doc)
            with open(os.path.join(doc, "copyright"), "w", encoding="utf-8") as f:
                f.write(copyright_text)
        path = os.path.join(self.folder, "lorvex-convert_9.9.9_all.deb")
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "--build", root, path],
                       check=True, stdout=subprocess.DEVNULL)
        return path

    def check(self, *packages):
        run = subprocess.run([sys.executable, os.path.join(REPOSITORY, "tools", "check-release"),
                              self.source, *packages], stderr=subprocess.PIPE, text=True)
        return run.returncode, run.stderr

    def test_zip_that_agrees_with_its_texts(self):
        self.assertEqual(self.check(self.make_zip(good_zip_files())), (0, ""))

    def test_zip_disagreements(self):
        def renamed(files):
            files["x64/lorvex-convert-x64.exe"] = files.pop("x64/lorvex-convert.exe")

        def english_list_without_readme(files):
            text = README_TXT.replace("  readme.txt             This file.\n", "")
            files["readme.txt"] = windows(text)

        cases = [
            ("the 64-bit program under another name", renamed,
             ["file list 1: does not name x64/lorvex-convert-x64.exe, which the zip holds",
              "file list 2: names x64/lorvex-convert.exe, which the zip does not hold",
              "**Windows.**: names x64/lorvex-convert.exe, which the zip does not hold"]),
            ("no licence", lambda f: f.pop("LICENSE.txt"),
             ["file list 1: names LICENSE.txt, which the zip does not hold"]),
            ("a file no text names", lambda f: f.update({"lorvex.pdb": b""}),
             ["file list 2: does not name lorvex.pdb",
              "**Windows.**: does not name lorvex.pdb"]),
            ("one list of two misses a file", english_list_without_readme,
             ["file list 2: does not name readme.txt, which the zip holds"]),
            ("no readme", lambda f: f.pop("readme.txt"), ["holds no readme.txt"]),
            ("readme with LF", lambda f: f.update({"readme.txt": README_TXT.encode("cp932")}),
             ["readme.txt: a line break that is not CR LF"]),
            ("readme in UTF-8",
             lambda f: f.update({"readme.txt": README_TXT.replace("\n", "\r\n").encode("utf-8")}),
             ["readme.txt: not Shift-JIS"]),
            ("licence with LF", lambda f: f.update({"LICENSE.txt": license_text().encode()}),
             ["LICENSE.txt: a line break that is not CR LF"]),
            ("another licence",
             lambda f: f.update({"LICENSE.txt": windows(license_text().replace("2026", "2025"))}),
             ["LICENSE.txt: is not the source's LICENSE"]),
            ("32-bit program in x64", lambda f: f.update({"x64/lorvex-convert.exe": I386}),
             ["x64/lorvex-convert.exe: is 32-bit"]),
            ("64-bit window program", lambda f: f.update({"lorvex.exe": AMD64}),
             ["lorvex.exe: is 64-bit"]),
            ("no program at all", lambda f: f.update({"lorvex.exe": b"text"}),
             ["lorvex.exe: is no Windows program"]),
        ]
        for name, change, messages in cases:
            with self.subTest(name):
                files = good_zip_files()
                change(files)
                status, errors = self.check(self.make_zip(files))
                self.assertEqual(status, 1, errors)
                for message in messages:
                    self.assertIn(message, errors)

    def test_files_outside_the_top_folder(self):
        status, errors = self.check(self.make_zip(good_zip_files(), top=""))
        self.assertEqual(status, 1)
        self.assertIn(f"lorvex.exe is not inside the folder {TOP}/", errors)

    def test_readme_md_must_name_the_zips_files(self):
        self.write_readme_md(README_MD.replace(" and `LICENSE.txt`", ""))
        status, errors = self.check(self.make_zip(good_zip_files()))
        self.assertEqual(status, 1)
        self.assertIn("README.md, **Windows.**: does not name LICENSE.txt", errors)

    def test_deb_that_agrees_with_the_licence(self):
        deb = self.make_deb(good_copyright())
        self.assertEqual(self.check(self.make_zip(good_zip_files()), deb), (0, ""))

    def test_deb_disagreements(self):
        good = good_copyright()
        cases = [
            ("no copyright file", None, ("bin", "man"), ["holds no /usr/share/doc/lorvex-convert/copyright"]),
            ("no man page", good, ("bin",), ["holds no /usr/share/man/man1/lorvex-convert.1.gz"]),
            ("not machine-readable", good.replace(f"Format: {DEP5}\n", ""), ("bin", "man"),
             ["does not begin with Format:"]),
            ("an empty line inside the licence", good.replace("\n .\n", "\n \n", 1), ("bin", "man"),
             ["an empty continuation line"]),
            ("another holder", good.replace("the Lorvex authors", "someone"), ("bin", "man"),
             ["Copyright: 2026 someone, but LICENSE says 2026 the Lorvex authors"]),
            ("another licence name", good.replace("License: Expat", "License: GPL-3+"), ("bin", "man"),
             ["License: GPL-3+"]),
            ("other terms", good.replace("free of charge", "for a fee"), ("bin", "man"),
             ["the licence text is not LICENSE's"]),
        ]
        archive = self.make_zip(good_zip_files())
        for name, text, files, messages in cases:
            with self.subTest(name):
                status, errors = self.check(archive, self.make_deb(text, files))
                self.assertEqual(status, 1, errors)
                for message in messages:
                    self.assertIn(message, errors)


if __name__ == "__main__":
    REPOSITORY = sys.argv.pop(1)
    unittest.main()
