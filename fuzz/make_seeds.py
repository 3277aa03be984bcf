#!/usr/bin/env python3
"""Writes the seed corpus in corpus/: real text in the encodings people have,
each behind the few bytes that choose the buffer size and the lead bytes (see
fuzz_case.h). Run it again after changing the samples; the files are kept in
the repository."""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"

JAPANESE = "日本語のテキスト。\n表示する能力、ソフト。\r\n申し込み\n終わり。\n"


def header(buffer_size, code_page, flag=False, ranges=b""):
    """buffer_size 1..300 or 65536; code_page 'none', '932' or 'ranges'."""
    value = 0 if buffer_size == 65536 else buffer_size
    choice = {"none": 0, "932": 1, "ranges": 2}[code_page]
    head = bytes([value >> 8, value & 0xFF, 1 if flag else 0, choice])
    if code_page == "ranges":
        head += ranges.ljust(12, b"\0")
    return head


def samples():
    sjis = JAPANESE.encode("shift_jis")
    long_line = ("x" * 126 + "\x82\n" + "y" * 127 + "表" * 40).encode("cp932", "replace")
    yield "sjis-lf", sjis
    yield "sjis-crlf", sjis.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    yield "sjis-invalid", b"\x82\n\x82\r\n\x95\x5c\n\x81\x81\x5c\nx\r\x82\xff\xa0\n\x82"
    yield "utf8", JAPANESE.encode("utf-8") + "絵文字 😀\nno break".encode("utf-8")
    yield "utf8-bom", b"\xef\xbb\xbf" + JAPANESE.encode("utf-8")
    yield "utf16le", b"\xff\xfe" + "一行目\r\n二行目\n三\r\u0a0a\u0d0a\n".encode("utf-16-le")
    yield "utf16be", b"\xfe\xff" + "一行目\r\n二行目\n三\r\u0a0a\u0d0a\n".encode("utf-16-be")
    yield "utf16le-sub", b"\xff\xfe" + "a\nb\u001a".encode("utf-16-le") + b"\x1a\x00"
    yield "sub-at-end", b"a\nb\r\n\x1a\x1a\x1a"
    yield "sub-then-data", b"a\nb\x1a\r\nmore text\n"
    yield "lone-cr", b"old\rmac\rtext\r\rend"
    yield "mixed", b"a\r\nb\nc\rd\n\re\r\r\nf"
    yield "long-lines", (b"a" * 255 + b"\r" + b"b" * 256 + b"\n" + b"c" * 300 + b"\r\n"
                         + b"d" * 510 + b"\r" + long_line + b"\n")
    yield "nul", b"a\0b\nc\0\r\n\x1f\x8b\x08\x00\n\0"
    yield "empty", b""


CONFIGS = [
    ("932-128", dict(buffer_size=128, code_page="932")),
    ("none-1", dict(buffer_size=1, code_page="none")),
    ("932-64k-newfile", dict(buffer_size=65536, code_page="932", flag=True)),
    ("ranges-7", dict(buffer_size=7, code_page="ranges", ranges=b"\x0a\x0d\x81\x9f\xe0\xfc")),
    ("ranges-255", dict(buffer_size=255, code_page="ranges", ranges=b"\x00\x05\xc2\xf4")),
]


def main():
    CORPUS.mkdir(exist_ok=True)
    for old in CORPUS.iterdir():
        old.unlink()
    for name, data in samples():
        for config, args in CONFIGS:
            (CORPUS / f"{name}.{config}").write_bytes(header(**args) + data)


if __name__ == "__main__":
    main()
