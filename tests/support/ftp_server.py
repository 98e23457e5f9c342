#!/usr/bin/python3
"""A small FTP server on 127.0.0.1 for the tests and the demo.

Serves one folder to one user with full rights. Data connections are passive
on ports the operating system picks (EPSV and PASV both work, and the server
lists EPSV in its FEAT answer).

    ftp_server.py --root DIR --port N --user U --password P [--port-file F]
                  [--log FILE] [--throttle BYTES_PER_SECOND] [--parent-pid PID]
                  [--login-fail-delay SECONDS] [--disable CMD,CMD...]
                  [--rename over|no-overwrite|refuse]
                  [--size-delta N] [--fail "CMD=CODE TEXT"] [--endless NAME]
                  [--second-writer PREFIX FILE LINE TIMES]

--port 0 lets the system choose a free port. Once the server listens it writes
the bound port (decimal, newline) to the port file; the file appears complete
or not at all, so a reader may poll for it. Without --log the server logs only
errors (to stderr); with --log every command and reply goes to FILE.
--throttle limits each data connection to about that many bytes per second.
--login-fail-delay is the pause before the answer to a wrong password
(pyftpdlib's default, 3 s, unless given).
--disable removes commands from the server (they are answered as unknown
and left out of FEAT), e.g. --disable EPSV,SIZE for an older server.
--rename says how RNTO treats its target: "over" replaces an existing file
(the default, as most servers on Linux do), "no-overwrite" refuses to rename
over an existing file (as servers on Windows do), "refuse" refuses every
rename.
Faults a broken or hostile server shows:
--size-delta N adds N (negative: takes -N away) to every SIZE answer, so the
announced size and the bytes sent differ.
--fail "CMD=CODE TEXT" answers every CMD with that reply instead of carrying
it out; a 421 reply also closes the control connection, as a server going
down does. Repeat the option for several commands.
--endless NAME makes the download of the file NAME (in any folder) endless:
RETR sends mod list lines without end and SIZE is refused, so a client
learns no size. Repeat the option for several files.
--throttle 1 trickles about a byte per second.
--second-writer PREFIX FILE LINE TIMES plays another client writing FILE:
after each of the first TIMES completed uploads whose name starts with PREFIX
(TIMES below 0: after every one), LINE with "{n}" replaced by the count from 1
is appended with CR LF to FILE in the uploaded file's folder, before the
client's next command is read.
--parent-pid makes the server exit when that process is no longer its parent,
so a test program that dies does not leave servers behind.

Run it with /usr/bin/python3: it needs Debian's python3-pyftpdlib.
SIGTERM stops the server cleanly.
"""

import argparse
import logging
import os
import signal
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FileProducer, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

FULL_RIGHTS = "elradfmwMT"


def parse_args(argv):
    p = argparse.ArgumentParser(description="FTP server on 127.0.0.1")
    p.add_argument("--root", required=True, help="folder served as /")
    p.add_argument("--port", type=int, default=0, help="port to listen on, 0 = any free port")
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--port-file", help="written with the bound port once listening")
    p.add_argument("--log", help="log every command and reply to this file")
    p.add_argument("--throttle", type=int, default=0, help="bytes per second per data connection (0 = unlimited)")
    p.add_argument("--login-fail-delay", type=float, default=None,
                   help="seconds before refusing a wrong password (default: pyftpdlib's)")
    p.add_argument("--disable", default="",
                   help="comma-separated commands the server does not offer, e.g. EPSV,SIZE")
    p.add_argument("--rename", choices=["over", "no-overwrite", "refuse"], default="over",
                   help="how RNTO treats an existing target")
    p.add_argument("--size-delta", type=int, default=0, help="added to every SIZE answer")
    p.add_argument("--fail", action="append", default=[],
                   help='"CMD=CODE TEXT": answer CMD with this reply instead of carrying it out')
    p.add_argument("--second-writer", nargs=4, metavar=("PREFIX", "FILE", "LINE", "TIMES"),
                   help="append LINE to FILE after an upload whose name starts with PREFIX")
    p.add_argument("--endless", action="append", default=[],
                   help="a file name whose download never ends (SIZE refused)")
    p.add_argument("--parent-pid", type=int, default=0, help="exit when this process is no longer the parent")
    return p.parse_args(argv)


def configure_logging(log_file):
    logger = logging.getLogger("pyftpdlib")
    logger.propagate = False
    for h in list(logger.handlers):
        logger.removeHandler(h)
    if log_file:
        handler = logging.FileHandler(log_file, encoding="utf-8")
        handler.setFormatter(logging.Formatter("%(asctime)s %(message)s"))
        logger.addHandler(handler)
        logger.setLevel(logging.DEBUG)
    else:
        handler = logging.StreamHandler(sys.stderr)
        handler.setFormatter(logging.Formatter("ftp_server: %(message)s"))
        logger.addHandler(handler)
        logger.setLevel(logging.ERROR)


def write_port_file(path, port):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write("%d\n" % port)
    os.replace(tmp, path)


class EndlessFile(object):
    """A file-like object whose content never ends: mod list lines."""

    LINE = b"Endless Mod,999,Tools,01.01.2026 10:00:00,Optional=NEIN\r\n"

    def __init__(self, name):
        self.name = name
        self.closed = False
        self._block = self.LINE * (65536 // len(self.LINE) + 1)

    def read(self, size=-1):
        if size is None or size < 0:
            size = len(self._block)
        return self._block[:size]

    def close(self):
        self.closed = True


def main(argv):
    args = parse_args(argv)
    configure_logging(args.log)

    root = os.path.realpath(args.root)
    if not os.path.isdir(root):
        sys.stderr.write("ftp_server: root folder missing: %s\n" % root)
        return 2

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, root, perm=FULL_RIGHTS)

    if args.throttle > 0:
        dtp = type("Throttled", (ThrottledDTPHandler,), {})
        dtp.read_limit = args.throttle
        dtp.write_limit = args.throttle
    else:
        dtp = type("Plain", (DTPHandler,), {})

    handler = type("Handler", (FTPHandler,), {})
    handler.authorizer = authorizer
    handler.dtp_handler = dtp
    handler.passive_ports = None  # the system picks each data port
    handler.banner = "Pallax test server ready."
    disabled = {c.strip().upper() for c in args.disable.split(",") if c.strip()}
    if disabled:
        handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in disabled}
    if args.rename != "over":
        rule = args.rename

        def ftp_RNTO(self, path):
            if rule == "refuse" or (self._rnfr and self.fs.lexists(path)):
                self._rnfr = None
                self.respond("550 Cannot rename to an existing file.")
                return None
            return FTPHandler.ftp_RNTO(self, path)

        handler.ftp_RNTO = ftp_RNTO
    if args.size_delta:
        delta = args.size_delta

        def ftp_SIZE(self, path):
            if self._current_type == 'a' or not self.fs.isfile(self.fs.realpath(path)):
                return FTPHandler.ftp_SIZE(self, path)
            size = self.run_as_current_user(self.fs.getsize, path)
            self.respond("213 %d" % max(0, size + delta))

        handler.ftp_SIZE = ftp_SIZE
    for failure in args.fail:
        command, _, reply = failure.partition("=")
        command = command.strip().upper()

        def refuse(self, *_args, _reply=reply):
            self.respond(_reply)
            if _reply.startswith("421"):
                self.close_when_done()

        setattr(handler, "ftp_" + command, refuse)
    if args.second_writer:
        prefix, target, line, times = args.second_writer
        times = int(times)
        written = [0]

        def on_file_received(self, file):
            if not os.path.basename(file).startswith(prefix) or (0 <= times <= written[0]):
                return
            written[0] += 1
            with open(os.path.join(os.path.dirname(file), target), "ab") as f:
                f.write((line.replace("{n}", str(written[0])) + "\r\n").encode("utf-8"))

        handler.on_file_received = on_file_received
    if args.endless:
        endless = set(args.endless)

        def ftp_RETR(self, file):
            if os.path.basename(file) not in endless:
                return FTPHandler.ftp_RETR(self, file)
            self._restart_position = 0
            fd = EndlessFile(file)
            producer = FileProducer(fd, self._current_type)
            self.push_dtp_data(producer, isproducer=True, file=fd, cmd="RETR")
            return file

        def ftp_SIZE(self, path, _size=handler.ftp_SIZE):
            if os.path.basename(path) in endless:
                self.respond("550 %s is not retrievable by size." % os.path.basename(path))
                return None
            return _size(self, path)

        handler.ftp_RETR = ftp_RETR
        handler.ftp_SIZE = ftp_SIZE
    if args.login_fail_delay is not None:
        handler.auth_failed_timeout = args.login_fail_delay

    server = FTPServer(("127.0.0.1", args.port), handler)
    server.max_cons = 256
    server.max_cons_per_ip = 0

    def stop(_signum, _frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    if args.parent_pid:
        def watch_parent():
            while os.getppid() == args.parent_pid:
                time.sleep(1.0)
            signal.pthread_kill(threading.main_thread().ident, signal.SIGTERM)
        threading.Thread(target=watch_parent, daemon=True).start()

    if args.port_file:
        write_port_file(args.port_file, server.address[1])
    server.serve_forever(handle_exit=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
