"""A TCP listener on 127.0.0.1 that counts the connections it gets and closes each at once,
as a server that is there but never answers would.

    count_listener.py      prints "PORT <n>"; then each line "count" on standard input is
                           answered with "COUNT <n>"; it ends when standard input closes.
"""
import socket
import sys
import threading

listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0))
listener.listen(64)
count = 0
lock = threading.Lock()


def serve():
    global count
    while True:
        connection, _ = listener.accept()
        with lock:
            count += 1
        connection.close()


threading.Thread(target=serve, daemon=True).start()
print("PORT %d" % listener.getsockname()[1], flush=True)
for line in sys.stdin:
    if line.strip() == "count":
        with lock:
            print("COUNT %d" % count, flush=True)
