#!/usr/bin/python3
"""Whole-process timings of the program on a large catalogue, beside curl.

    bench/catalogue_bench.py [--build DIR] [--mods N] [--changed N] [--kb N]
                             [--rounds N] [--installed-every N] [--no-windows]
                             [--keep DIR]

Generates a repository of N mods (default 2000: every tenth optional, up to
three preview pictures each, a description record each), serves it with the
test FTP server on 127.0.0.1, lets `pallax-cli sync` build the mirror (every
normal mod with its pictures and records) and `pallax-cli install` install
some mods (normal and optional ones, among them half of the mods that change
later). Then it times, as whole processes and in pairs (the program, then the
baseline, ratio taken pair by pair):

  (a) `pallax-cli sync` with nothing changed beside one curl process fetching
      Modlist_Server.txt;
  (b) `pallax-cli sync` after the server published new versions of --changed
      normal mods of --kb KB each beside one process fetching what that
      update transfers (the mod list, the archives and their pictures) over
      one connection with Python's ftplib; with the processor time of each
      and of the server while it ran (on two processors they share them);
  (c) the windows' start-up to "Database is up to date" (bench_window_sync,
      offscreen) beside the console sync on the same catalogue, with peak
      memory from /usr/bin/time -v.

Needs the build's pallax-cli (and bench_window_sync for (c)), curl,
/usr/bin/time and Debian's python3-pyftpdlib. The machine's load (uptime) is
printed first: on a busy machine the pairwise ratios are steadier than the
absolute times.
"""

import argparse
import io
import os
import random
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER_DIR = "Pallax4/ModularServer"
GAME_VERSION = "1.23.0.0"
PROGRAM_VERSION = "Pallax - 2.1.7 b"
DATA_FOLDER = "pallax bench"
UP_TO_DATE = "Database is up to date ! (Click here for changes)"
CATEGORIES = ["Category %02d" % i for i in range(20)]
SINGLE_CHOICE = 19  # at most one mod of this category is installed, so none is


def write_lines(path, lines):
    with open(path, "w", encoding="cp1252", newline="") as f:
        for line in lines:
            f.write(line + "\r\n")


def lines_bytes(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp1252")


def preview_jpeg():
    """A small real JPEG (the windows decode the pictures they show)."""
    try:
        from PIL import Image
    except ImportError:
        return b"\xff\xd8\xff\xe0" + bytes(8 * 1024) + b"\xff\xd9"
    buf = io.BytesIO()
    Image.new("RGB", (320, 180), (70, 110, 150)).save(buf, "JPEG", quality=80)
    return buf.getvalue()


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    raise SystemExit("%s not in %s/CMakeCache.txt" % (name, build))


class Repository:
    """The generated server directory and the stamps of its mod list."""

    def __init__(self, server, mods, changed, kb):
        self.server = server
        self.mods = mods
        self.kb = kb
        self.optional = {i for i in range(1, mods + 1) if i % 10 == 0}
        normal = [i for i in range(1, mods + 1) if i not in self.optional]
        # The mods that change spread over the catalogue.
        step = max(1, len(normal) // max(1, changed))
        self.changed = normal[::step][:changed]
        self.pictures = {i: 1 + i % 3 for i in range(1, mods + 1)}  # 1, 2 or 3 pictures
        self.round = 0

    def stamp(self, mod):
        if mod in self.changed and self.round > 0:
            return "%02d.02.2026 10:00:00" % self.round
        return "01.01.2026 10:%02d:00" % (mod % 60)

    def mod_line(self, mod):
        return "Bench mod %d,%d,%s,%s,Optional=%s" % (mod, mod, CATEGORIES[mod % len(CATEGORIES)], self.stamp(mod),
                                                     "JA" if mod in self.optional else "NEIN")

    def write_mod_list(self):
        write_lines(os.path.join(self.server, "Modlist_Server.txt"), [self.mod_line(m) for m in range(1, self.mods + 1)])

    def archive(self, mod):
        game_rel = ["res_mods\\%s\\bench\\%d\\a.txt" % (GAME_VERSION, mod),
                    "res_mods\\%s\\bench\\%d\\b.xml" % (GAME_VERSION, mod),
                    "mods\\%s\\bench\\%d.wotmod" % (GAME_VERSION, mod)]
        entries = {}
        for n, rel in enumerate(game_rel):
            entries["Files\\%d\\%s" % (mod, rel)] = ("mod %d file %d\n" % (mod, n)).encode()
        if mod in self.changed:
            # The payload of a changed mod: incompressible, so the archive is --kb KB.
            payload_rel = "res_mods\\%s\\bench\\%d\\payload.bin" % (GAME_VERSION, mod)
            entries["Files\\%d\\%s" % (mod, payload_rel)] = random.Random(mod).randbytes(self.kb * 1024)
            game_rel.append(payload_rel)
        record = ["Bench admin", "Bench developer %d" % mod, "https://example.org/%d" % mod, "", self.stamp(mod)]
        entries["INF_INFO\\%d.inf" % mod] = lines_bytes(record)
        entries["INF_FILES\\%d.inf" % mod] = lines_bytes(game_rel)
        path = os.path.join(self.server, "%d.zip" % mod)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in entries.items():
                z.writestr(name, data, compress_type=zipfile.ZIP_STORED if len(data) > 4096 else zipfile.ZIP_DEFLATED)
        with open(os.path.join(self.server, "%d.inf" % mod), "wb") as f:
            f.write(lines_bytes(record))

    def generate(self):
        os.makedirs(self.server, exist_ok=True)
        write_lines(os.path.join(self.server, "Setting_Server.txt"), [
            "Program version", PROGRAM_VERSION, "Game version", GAME_VERSION, "Id count", str(self.mods),
            "Category columns", "4", "Donation link", "https://example.org/donate", "Status bar text", "",
            "Status bar link", "", "Chat menu caption", "", "Chat page", ""])
        write_lines(os.path.join(self.server, "Categorys_Server.txt"), CATEGORIES)
        write_lines(os.path.join(self.server, "SC.txt"), [CATEGORIES[SINGLE_CHOICE]])
        write_lines(os.path.join(self.server, "ServerLog.log"), ["01.01.2026  Bench catalogue"])
        jpeg = preview_jpeg()
        for mod in range(1, self.mods + 1):
            self.archive(mod)
            for i in range(self.pictures[mod]):
                with open(os.path.join(self.server, "%d-%d.jpg" % (mod, i)), "wb") as f:
                    f.write(jpeg)
        self.write_mod_list()

    def changed_files(self):
        """What the update of the changed mods transfers, in its order."""
        files = ["Modlist_Server.txt"]
        for mod in self.changed:
            files.append("%d.zip" % mod)
            files += ["%d-%d.jpg" % (mod, i) for i in range(self.pictures[mod])]
        return files


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.cli = args.cli or os.path.join(self.build, "src", "pallax-cli")
        self.window = os.path.join(self.build, "bench", "bench_window_sync")
        self.work = args.keep or tempfile.mkdtemp(prefix="pallax-catalogue-bench-")
        os.makedirs(self.work, exist_ok=True)
        self.server_root = os.path.join(self.work, "server")
        self.repo = Repository(os.path.join(self.server_root, SERVER_DIR), args.mods, args.changed, args.kb)
        self.game = os.path.join(self.work, "game", "World_of_Tanks")
        self.xdg = os.path.join(self.work, "xdg")
        self.data = os.path.join(self.xdg, DATA_FOLDER)
        self.profile = os.path.join(self.work, "bench.zcf")
        self.user = cache_value(self.build, "PALLAX_SERVER_USER")
        self.password = cache_value(self.build, "PALLAX_SERVER_PASSWORD")
        self.env = dict(os.environ, XDG_DATA_HOME=self.xdg, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8")
        self.server = None
        self.port = None

    # --- set-up -------------------------------------------------------------

    def start_server(self):
        port_file = os.path.join(self.work, "port")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(ROOT, "tests", "support", "ftp_server.py"), "--root", self.server_root,
             "--port", "0", "--user", self.user, "--password", self.password, "--port-file", port_file,
             "--parent-pid", str(os.getpid())])
        for _ in range(100):
            if os.path.exists(port_file):
                with open(port_file, encoding="ascii") as f:
                    self.port = int(f.read())
                return
            time.sleep(0.05)
        raise SystemExit("the FTP server did not start")

    def stop_server(self):
        if self.server:
            self.server.send_signal(signal.SIGTERM)
            self.server.wait()

    def make_profile(self):
        maker = os.path.join(self.work, "profile-maker")
        os.makedirs(maker, exist_ok=True)
        admin_password = cache_value(self.build, "PALLAX_ADMIN_PASSWORD")
        write_lines(os.path.join(maker, "admin_PX2.txt"), [cache_value(self.build, "PALLAX_ADMIN_MARKER_WORD")])
        if os.path.exists(self.profile):
            os.remove(self.profile)
        stdin = "%s\n%s\n%s\n" % (admin_password, self.password, admin_password)
        subprocess.run([self.cli, "--data-dir", maker, "admin", "profile", self.profile, "--password-stdin",
                        "--host", "127.0.0.1", "--port", str(self.port), "--user", self.user, "--dir", SERVER_DIR,
                        "--data-folder", DATA_FOLDER, "--nickname", "Pallax bench server"],
                       input=stdin.encode(), check=True, stdout=subprocess.DEVNULL, env=self.env)

    def write_settings(self):
        os.makedirs(self.data, exist_ok=True)
        for d in ("mods", "res_mods"):
            os.makedirs(os.path.join(self.game, d), exist_ok=True)
        write_lines(os.path.join(self.data, "Settings.txt"), [
            "Game PATH", self.game, "", "Log by Startup?", "no", "", "PreLoad Mods?", "yes", "",
            "ProLog?", "no", "", "PreLoad Pictures?", "no",
            "CleanMODS", "yes", "CleanRES_MODS", "yes", "CleanXVMLog", "yes", "CleanPythonLog", "yes",
            "CleanPallaxDLContent", "no", "CleanWOTCache", "yes", "CleanScreenshots", "no", "CleanReplays", "no",
            "CleanPictures", "no", "CleanPallaxConfigs", "no", "Language", "English"])

    def installed_ids(self):
        every = self.args.installed_every
        ids = [m for m in range(1, self.repo.mods + 1) if m % every == 3 % every]  # normal and optional ones
        ids += [m for m in range(1, self.repo.mods + 1) if m in self.repo.optional and m % (5 * every) == 0]
        ids += self.repo.changed[::2]
        return sorted({m for m in ids if m % len(CATEGORIES) != SINGLE_CHOICE})

    def cli_run(self, *args, check=True):
        r = subprocess.run([self.cli, "--profile", self.profile, *args], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
        if check and r.returncode != 0:
            sys.stderr.write(r.stdout.decode(errors="replace")[-3000:])
            raise SystemExit("pallax-cli %s failed (exit %d)" % (" ".join(args[:3]), r.returncode))
        return r

    def set_up(self):
        # With --keep, a folder whose set-up finished is used again as it is.
        done = os.path.join(self.work, "set-up-done")
        reuse = os.path.exists(done)
        self.installed = self.installed_ids()
        if reuse:
            # The changed mods carry the stamp of the last round; the next rounds count on.
            with open(done, encoding="ascii") as f:
                self.repo.round = int(f.read() or 0)
            print("repository and mirror of the last run in %s" % self.work)
        else:
            t = time.perf_counter()
            self.repo.generate()
            print("repository: %d mods (%d optional), %d changing by %d KB, generated in %.1f s" %
                  (self.repo.mods, len(self.repo.optional), len(self.repo.changed), self.repo.kb,
                   time.perf_counter() - t))
        self.start_server()
        self.make_profile()
        if reuse:
            return
        self.write_settings()
        t = time.perf_counter()
        self.cli_run("sync")
        print("first sync (mirror of every normal mod with pictures): %.1f s" % (time.perf_counter() - t))
        t = time.perf_counter()
        self.cli_run("--yes", "install", *[str(i) for i in self.installed])
        print("installed %d mods (%d optional) in %.1f s" % (
            len(self.installed), len([i for i in self.installed if i in self.repo.optional]),
            time.perf_counter() - t))
        active = len(os.listdir(os.path.join(self.data, "INF_ACTIVE")))
        if active != len(self.installed):
            raise SystemExit("%d installed markers for %d installed mods" % (active, len(self.installed)))
        self.cli_run("sync")  # settles anything the installs left for the next update
        self.save_round()

    def save_round(self):
        with open(os.path.join(self.work, "set-up-done"), "w", encoding="ascii") as f:
            f.write(str(self.repo.round))

    # --- timing -------------------------------------------------------------

    def curl_args(self, names, out):
        base = "ftp://127.0.0.1:%d/%%2F%s/" % (self.port, SERVER_DIR)
        args = ["curl", "-sS", "-4", "--noproxy", "*", "-u", "%s:%s" % (self.user, self.password)]
        for name in names:
            args += [base + name, "-o", os.path.join(out, name)]
        return args

    def ftplib_args(self, names, out):
        """One process fetching the files over one connection with Python's
        ftplib: a plain client (curl 7.88 stalls for a second on many of its
        data connections to this server, so it is no fair baseline for many
        files)."""
        return ["/usr/bin/python3", "-c", FTPLIB_FETCH, str(self.port), self.user, self.password, "/" + SERVER_DIR,
                out, *names]

    @staticmethod
    def timed(args, env=None):
        t = time.perf_counter()
        r = subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        s = time.perf_counter() - t
        if r.returncode != 0:
            sys.stderr.write(r.stderr.decode(errors="replace")[-2000:])
            raise SystemExit("%s failed (exit %d)" % (os.path.basename(args[0]), r.returncode))
        return s

    def server_cpu(self):
        """Processor seconds the FTP server has used so far."""
        with open("/proc/%d/stat" % self.server.pid, encoding="ascii") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def timed_cpu(self, args, env=None):
        """As timed, with the processor seconds of the process and of the server
        while it ran: on two processors the two share the machine."""
        own = resource.getrusage(resource.RUSAGE_CHILDREN)
        server = self.server_cpu()
        s = self.timed(args, env)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        return s, after.ru_utime + after.ru_stime - own.ru_utime - own.ru_stime, self.server_cpu() - server

    def sync_args(self):
        return [self.cli, "--profile", self.profile, "sync"]

    def check_up_to_date(self):
        with open(os.path.join(self.data, "Modlist_Local.txt"), "rb") as f:
            local = f.read()
        with open(os.path.join(self.repo.server, "Modlist_Server.txt"), "rb") as f:
            server = f.read()
        if local != server:
            raise SystemExit("the local mod list is not the server's after the sync")

    def no_change(self):
        out = os.path.join(self.work, "curl-out")
        os.makedirs(out, exist_ok=True)
        prog, base = [], []
        for _ in range(self.args.rounds):
            prog.append(self.timed(self.sync_args(), self.env))
            base.append(self.timed(self.curl_args(["Modlist_Server.txt"], out)))
        self.check_up_to_date()
        report("(a) sync, nothing changed", prog, "curl Modlist_Server.txt", base)

    def changed(self):
        out = os.path.join(self.work, "curl-out")
        os.makedirs(out, exist_ok=True)
        names = self.repo.changed_files()
        prog, base = [], []
        prog_cpu, base_cpu = [], []
        for _ in range(self.args.rounds):
            self.repo.round += 1
            self.repo.write_mod_list()
            s, own, server = self.timed_cpu(self.sync_args(), self.env)
            prog.append(s)
            prog_cpu.append((own, server))
            self.check_up_to_date()
            for mod in self.repo.changed:
                size = os.path.getsize(os.path.join(self.repo.server, "%d.zip" % mod))
                if os.path.getsize(os.path.join(self.data, "ZIP", "%d.zip" % mod)) != size:
                    raise SystemExit("mod %d was not fetched again" % mod)
            self.save_round()
            s, own, server = self.timed_cpu(self.ftplib_args(names, out))
            base.append(s)
            base_cpu.append((own, server))
            for name in names:
                if os.path.getsize(os.path.join(out, name)) != os.path.getsize(os.path.join(self.repo.server, name)):
                    raise SystemExit("the baseline did not fetch %s whole" % name)
        active = len(os.listdir(os.path.join(self.data, "INF_ACTIVE")))
        if active != len(self.installed):
            raise SystemExit("%d installed markers after the update, %d expected" % (active, len(self.installed)))
        report("(b) sync, %d mods changed (%d KB)" % (len(self.repo.changed), self.repo.kb), prog,
               "ftplib, the same %d files" % len(names), base)
        print("    processor time (medians): sync %.3f s + server %.3f s; ftplib %.3f s + server %.3f s" %
              (statistics.median(c[0] for c in prog_cpu), statistics.median(c[1] for c in prog_cpu),
               statistics.median(c[0] for c in base_cpu), statistics.median(c[1] for c in base_cpu)))

    def time_v(self, args):
        """Wall seconds and peak resident kilobytes of one run under /usr/bin/time -v."""
        t = time.perf_counter()
        r = subprocess.run(["/usr/bin/time", "-v", *args], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        s = time.perf_counter() - t
        if r.returncode != 0:
            sys.stderr.write(r.stdout.decode(errors="replace")[-2000:] + r.stderr.decode(errors="replace")[-2000:])
            raise SystemExit("%s failed (exit %d)" % (os.path.basename(args[0]), r.returncode))
        peak = 0
        for line in r.stderr.decode(errors="replace").splitlines():
            if "Maximum resident set size" in line:
                peak = int(line.split(":")[1])
        return s, peak, r.stdout.decode(errors="replace")

    def windows(self):
        if not os.path.exists(self.window):
            print("(c) skipped: %s is not built" % self.window)
            return
        win, win_mem, cli, cli_mem, inner = [], [], [], [], []
        for _ in range(self.args.rounds):
            s, peak, out = self.time_v([self.window, "--profile", self.profile])
            win.append(s)
            win_mem.append(peak)
            for line in out.splitlines():
                if line.startswith("up to date after "):
                    inner.append(float(line.split()[4]))
            s, peak, _ = self.time_v(self.sync_args())
            cli.append(s)
            cli_mem.append(peak)
        print("(c) windows to \"%s\": %.3f s whole process (median of %d; in-process %.3f s), peak %.1f MB" %
              (UP_TO_DATE, statistics.median(win), len(win), statistics.median(inner) if inner else -1,
               statistics.median(win_mem) / 1024))
        print("    console sync, same catalogue:            %.3f s, peak %.1f MB" %
              (statistics.median(cli), statistics.median(cli_mem) / 1024))


FTPLIB_FETCH = """
import ftplib, os, sys
port, user, password, folder, out = sys.argv[1:6]
ftp = ftplib.FTP()
ftp.connect("127.0.0.1", int(port))
ftp.login(user, password)
ftp.cwd(folder)
for name in sys.argv[6:]:
    with open(os.path.join(out, name), "wb") as f:
        ftp.retrbinary("RETR " + name, f.write, 65536)
ftp.quit()
"""


def report(what, prog, base_what, base):
    ratios = [p / b for p, b in zip(prog, base)]
    print("%s: median %.3f s   %s: median %.3f s   ratio pair by pair: median %.2f (min %.2f, max %.2f, %d pairs)" %
          (what, statistics.median(prog), base_what, statistics.median(base), statistics.median(ratios), min(ratios),
           max(ratios), len(ratios)))
    sys.stdout.flush()


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=os.path.join(ROOT, "build"), help="the build folder (default: build)")
    p.add_argument("--cli", help="the pallax-cli to time (default: the build's)")
    p.add_argument("--mods", type=int, default=2000)
    p.add_argument("--changed", type=int, default=100)
    p.add_argument("--kb", type=int, default=1024, help="size of a changed mod's archive in KB")
    p.add_argument("--rounds", type=int, default=7)
    p.add_argument("--installed-every", type=int, default=10, help="install every Nth mod (default 10)")
    p.add_argument("--no-windows", action="store_true", help="leave out (c)")
    p.add_argument("--keep", help="work in this folder and leave it behind (default: a temporary folder, removed)")
    p.add_argument("--only-setup", action="store_true", help="build the mirror, print the server port and wait")
    args = p.parse_args(argv)

    print("load: %s" % subprocess.run(["uptime"], stdout=subprocess.PIPE).stdout.decode().strip())
    bench = Bench(args)
    try:
        bench.set_up()
        if args.only_setup:
            print("serving on port %d, profile %s, XDG_DATA_HOME=%s; Ctrl+C ends" % (bench.port, bench.profile, bench.xdg))
            sys.stdout.flush()
            bench.server.wait()
            return 0
        bench.no_change()
        bench.changed()
        if not args.no_windows:
            bench.windows()
        print("load: %s" % subprocess.run(["uptime"], stdout=subprocess.PIPE).stdout.decode().strip())
    finally:
        bench.stop_server()
        if not args.keep:
            shutil.rmtree(bench.work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
