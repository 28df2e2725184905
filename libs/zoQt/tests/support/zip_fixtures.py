"""Zip archives for the extraction tests, made with the standard library's zipfile.

    zip_fixtures.py <folder>     writes every fixture into the folder
"""
import os
import sys
import zipfile


def write(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            if isinstance(name, zipfile.ZipInfo):
                z.writestr(name, data)
            elif name.endswith("/"):
                z.writestr(zipfile.ZipInfo(name), b"")
            else:
                z.writestr(name, data)


def main(folder):
    j = lambda name: os.path.join(folder, name)
    write(j("folders.zip"), [("a/", b""), ("a/b.txt", b"bee")])
    write(j("nofolder.zip"), [("c/d.txt", b"dee")])
    write(j("empty.zip"), [])
    with open(j("notzip.zip"), "wb") as f:
        f.write(b"this is not an archive\n" * 40)
    write(j("escape.zip"), [("../x", b"out"), ("/abs.txt", b"abs"), ("C:/drive.txt", b"drive"),
                            ("s/../../y", b"out"), ("ok.txt", b"ok")])
    link = zipfile.ZipInfo("lnk")
    link.create_system = 3
    link.external_attr = (0o120777 << 16)
    write(j("link.zip"), [(link, b"/etc/passwd"), ("ok.txt", b"ok")])
    long_name = "d" * 150 + "/" + "f" * 145 + ".txt"
    assert len(long_name.encode()) == 300
    write(j("longname.zip"), [(long_name, b"long")])
    write(j("names.zip"), [("привет.txt", b"utf8"), ("caf?.txt", b"dos")])
    # The second name without the UTF-8 flag, in the DOS code page: 0x82 is "é".
    data = open(j("names.zip"), "rb").read().replace(b"caf?.txt", b"caf\x82.txt")
    open(j("names.zip"), "wb").write(data)
    big = bytes(range(256)) * 400
    with zipfile.ZipFile(j("full.zip"), "w", zipfile.ZIP_STORED) as z:
        z.writestr("first.bin", big)
        z.writestr("second.bin", big)
    data = open(j("full.zip"), "rb").read()
    open(j("truncated.zip"), "wb").write(data[: len(data) // 2])
    # Damaged data in the first entry behind intact headers: its check sum fails.
    at = data.index(big)
    damaged = data[:at + 1000] + bytes([data[at + 1000] ^ 0xFF]) + data[at + 1001:]
    open(j("damaged.zip"), "wb").write(damaged)


if __name__ == "__main__":
    main(sys.argv[1])
