"""A stand-in for the media review program in its thumbnail mode.

Arguments: the review list (JSON), then the further texts of the request, each one
argument ("--fport <port>" among them). It writes "seen-<pid>.json" beside the review list
(its arguments, its process group and its scheduling policy), waits "sleep" seconds when
the list asks it to, and for each file of the list writes two thumbnails and a document
preview into the list's folder and a thumbnail list "thumbs.json" naming them. When the
list named files it reports the thumbnail list as packet 3 on the single-instance channel
at the port; nobody listening there is no error.
"""
import json
import os
import socket
import struct
import sys
import time

SIGNATURE = 0xEEEEFF01


def report_on_channel(port, path):
    data = path.encode("utf-8")
    payload = struct.pack("<ii", 3, 3) + bytes(128) + struct.pack("<i", len(data) + 1) + data + b"\0"
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
            s.sendall(struct.pack("<II", SIGNATURE, len(payload)) + payload)
            time.sleep(0.2)
    except OSError:
        pass

args = sys.argv[1:]
review = args[0]
folder = os.path.dirname(os.path.abspath(review))
with open(os.path.join(folder, "seen-%d.json" % os.getpid()), "w") as out:
    json.dump({"argv": args, "pid": os.getpid(), "pgid": os.getpgid(0),
               "policy": os.sched_getscheduler(0)}, out)

try:
    with open(review) as src:
        doc = json.load(src)
except (OSError, ValueError):
    doc = {}
time.sleep(float(doc.get("sleep", 0)))

rows = []
for i, entry in enumerate(doc.get("files", [])):
    thumbs = []
    for k in range(2):
        name = os.path.join(folder, "thumb-%d-%d.png" % (i, k))
        with open(name, "wb") as pic:
            pic.write(b"\x89PNG thumbnail %d of %s" % (k, entry["file"].encode()))
        thumbs.append(name)
    pdf = os.path.join(folder, "preview-%d.pdf" % i)
    with open(pdf, "wb") as doc_out:
        doc_out.write(b"%PDF-1.4 preview of " + entry["file"].encode())
    rows.append({"message": entry["message"], "group": entry["group"], "tag": entry["tag"],
                 "project": entry["project"], "folder": entry["folder"], "thumbs": thumbs, "pdf": pdf,
                 "fps": 25, "frames": 250, "description": ""})
    # A path outside the run's folder is never taken.
    if doc.get("stray"):
        rows[-1]["thumbs"].append(doc["stray"])
report = os.path.join(folder, "thumbs.json")
with open(report + ".part", "w") as out:
    json.dump({"rows": rows}, out)
os.rename(report + ".part", report)

port = None
for arg in args[1:]:
    if arg.startswith("--fport "):
        port = int(arg.split()[1])
if rows and port:
    report_on_channel(port, report)
