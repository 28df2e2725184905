"""Starts three hosts with the Python test library, waits for them and stops them.

usage: hosts_selftest.py <bin dir> <work folder>
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hosts import AgentHost, loopback_address  # noqa: E402

bin_dir, work = sys.argv[1], sys.argv[2]
hosts = [AgentHost(bin_dir, os.path.join(work, name), loopback_address(i)) for i, name in enumerate('abc')]
try:
    for h in hosts:
        h.start()
    for h in hosts:
        if not h.wait_ready(20):
            sys.exit('not ready: %s\n%s' % (h.folder, h.log()))
        if ('Running at %s, net map' % h.root) not in h.log():
            sys.exit('wrong root: %s' % h.log())
finally:
    codes = [h.stop() for h in hosts if h.process]
if codes != [0, 0, 0]:
    sys.exit('exit codes %r' % codes)
if len({h.address for h in hosts}) != 3:
    sys.exit('addresses shared')
print('three hosts ready and stopped')
