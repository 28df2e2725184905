"""Writes a zip archive for the plug-in installation tests.

    makezip.py <archive> '<json list of entries>'

Each entry is {"name": ..., "data": ...} for a file, with "link": true for a symbolic link
whose target is the data, or {"name": ..., "raw": "broken"} for a file of garbage instead of
an archive (the whole file, then no other entry).
"""
import json
import sys
import zipfile

path, entries = sys.argv[1], json.loads(sys.argv[2])
if entries and entries[0].get("raw"):
    with open(path, "wb") as out:
        out.write(b"PK\x03\x04 this is no archive " + entries[0]["raw"].encode())
    sys.exit(0)
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
    for entry in entries:
        info = zipfile.ZipInfo(entry["name"])
        info.compress_type = zipfile.ZIP_DEFLATED
        if entry.get("link"):
            info.create_system = 3
            info.external_attr = (0o120777 << 16)
        else:
            info.create_system = 3
            info.external_attr = (0o100644 << 16)
        archive.writestr(info, entry.get("data", ""))
