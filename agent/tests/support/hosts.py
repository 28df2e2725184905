"""Storage agents as processes for Python tests: durnavel-host with a folder of its own.

    from hosts import AgentHost, loopback_address
    a = AgentHost(bin_dir, '/tmp/t/a', loopback_address(0))
    a.start()
    assert a.wait_ready(10)
    ...
    assert a.stop() == 0            # SIGTERM; killed when it does not end in time

Each test process takes its own triple of loopback addresses 127.a.b.2 to 127.a.b.4, made
from its process id, so that tests running side by side never share one. The default
configuration files shorten the agent's timers; pass texts of your own to change them.
"""

import os
import signal
import subprocess
import time

READY = 'DURNAVEL-HOST READY'


def loopback_address(index, pid=None):
    pid = os.getpid() if pid is None else pid
    return '127.%d.%d.%d' % (1 + (pid // 254) % 254, 1 + pid % 254, 2 + index)


def default_main_conf(folder):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<config>\n'
            '<log><debugLevel>3</debugLevel></log>\n'
            '<default><durnavel><root>%s/root</root></durnavel></default>\n</config>\n' % folder)


def default_agent_conf(address):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<config>\n'
            '<catalog><wait_catalog>1</wait_catalog><defragment_time>5</defragment_time></catalog>\n'
            '<tcpServer><bindAddress>%s</bindAddress></tcpServer>\n</config>\n' % address)


class AgentHost:
    def __init__(self, bin_dir, folder, address, main_conf=None, agent_conf=None):
        self.bin_dir = bin_dir
        self.folder = folder
        self.address = address
        self.root = os.path.join(folder, 'root')
        self.process = None
        os.makedirs(os.path.join(folder, 'xdg'), exist_ok=True)
        if main_conf is not False:
            with open(os.path.join(folder, 'main.conf'), 'w') as f:
                f.write(main_conf or default_main_conf(folder))
        if agent_conf is not False:
            with open(os.path.join(folder, 'agent.win.conf'), 'w') as f:
                f.write(agent_conf or default_agent_conf(address))

    def start(self, in_process=False, extra_args=()):
        args = [os.path.join(self.bin_dir, 'durnavel-host')]
        args += ['--in-process'] if in_process else ['--config', os.path.join(self.folder, 'agent')]
        args += list(extra_args)
        env = dict(os.environ)
        env.update(HOME=self.folder, XDG_CONFIG_HOME=os.path.join(self.folder, 'xdg'),
                   PELLORA_MAIN_CONF=os.path.join(self.folder, 'main.conf'), DURNAVEL_CFG=self.folder)
        self.log_file = open(os.path.join(self.folder, 'host.log'), 'wb')
        self.process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.log_file, stderr=subprocess.STDOUT)

    def log(self):
        with open(os.path.join(self.folder, 'host.log'), 'rb') as f:
            return f.read().decode('utf-8', 'replace')

    def wait_ready(self, seconds=20.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if READY in self.log():
                return True
            if self.process.poll() is not None:
                return READY in self.log()
            time.sleep(0.02)
        return False

    def stop(self, kill_after=10.0):
        """SIGTERM, then SIGKILL after kill_after seconds; the exit code (negative: a signal)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(kill_after)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        self.log_file.close()
        return self.process.returncode
