"""A TCP relay for the storage client's tests: listens on one address and passes every
connection on to another, both ways. It can cut connections once they have carried a
number of bytes towards the agent, and hold that direction to a rate.

    relay.py <listen host> <port> <target host> <target port> <cut after> <cuts> <bytes a second>

It prints "READY", then "CUT <n>" for each connection it cuts and "PASSED <bytes>" each
time another megabyte went towards the agent.
"""

import socket
import sys
import threading
import time

listen_host, port, target_host, target_port = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
cut_after, cuts, rate = int(sys.argv[5]), int(sys.argv[6]), float(sys.argv[7])
lock = threading.Lock()
state = {'cuts': cuts, 'passed': 0, 'reported': 0}


def pump(src, dst, upstream, pair):
    carried = 0
    started = time.monotonic()
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            dst.sendall(data)
            if not upstream:
                continue
            carried += len(data)
            with lock:
                state['passed'] += len(data)
                if state['passed'] - state['reported'] >= 1 << 20:
                    state['reported'] = state['passed']
                    print('PASSED', state['passed'], flush=True)
                cut = state['cuts'] > 0 and carried >= cut_after
                if cut:
                    state['cuts'] -= 1
                    print('CUT', cuts - state['cuts'], flush=True)
            if cut:
                break
            if rate > 0:
                ahead = carried / rate - (time.monotonic() - started)
                if ahead > 0:
                    time.sleep(ahead)
    except OSError:
        pass
    for s in pair:
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind((listen_host, port))
listener.listen(16)
print('READY', flush=True)
while True:
    client, _ = listener.accept()
    try:
        agent = socket.create_connection((target_host, target_port), timeout=10)
    except OSError:
        client.close()
        continue
    agent.settimeout(None)
    pair = (client, agent)
    threading.Thread(target=pump, args=(client, agent, True, pair), daemon=True).start()
    threading.Thread(target=pump, args=(agent, client, False, pair), daemon=True).start()
