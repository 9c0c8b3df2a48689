#!/usr/bin/python3
"""Times tovrasend --ssl-reqd against curl --ssl-reqd -T uploading to the same
local vsftpd that requires FTP over TLS.

  ftps_bench.py --tovrasend PATH [--runs N] [--big-mb 200]

vsftpd (Debian's) runs on a free loopback port with a configuration and a
certificate made here: TLS required for the login and every data connection,
data connections must resume the control connection's session, ciphers HIGH.
Both clients verify the certificate against it and use passive mode.
(d) one shot: a 50 KB JPEG and a small point.txt in one run of each client,
paired runs; (e) one big file. Prints min and median and the ratio to curl.
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ftp_bench import clean, make_file, run  # noqa: E402

VSFTPD = "/usr/sbin/vsftpd"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def start_vsftpd(work, root):
    cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    empty = os.path.join(work, "empty")
    os.makedirs(empty)
    port = free_port()
    config = os.path.join(work, "vsftpd.conf")
    with open(config, "w") as out:
        out.write("\n".join([
            "listen=YES", "listen_address=127.0.0.1", "listen_port=%d" % port, "background=NO",
            "run_as_launching_user=YES", "anonymous_enable=YES", "no_anon_password=YES",
            "local_enable=NO", "write_enable=YES", "anon_upload_enable=YES",
            "anon_other_write_enable=YES", "anon_root=%s" % os.path.dirname(root),
            "anon_umask=022", "ssl_enable=YES", "allow_anon_ssl=YES", "force_anon_logins_ssl=YES",
            "force_anon_data_ssl=YES", "require_ssl_reuse=YES", "ssl_ciphers=HIGH",
            "rsa_cert_file=%s" % cert, "rsa_private_key_file=%s" % key,
            "secure_chroot_dir=%s" % empty, "seccomp_sandbox=NO", "xferlog_enable=NO", ""]))
    server = subprocess.Popen([VSFTPD, config], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as probe:
                if probe.recv(64).startswith(b"220"):
                    return server, port, cert
        except OSError:
            time.sleep(0.05)
    server.kill()
    raise SystemExit("vsftpd did not start")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tovrasend", required=True)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--big-mb", type=int, default=200)
    args = parser.parse_args()
    curl = shutil.which("curl")
    if not curl or not os.path.exists(VSFTPD):
        raise SystemExit("curl and vsftpd are needed (scripts/setup.sh)")

    work = tempfile.mkdtemp(prefix="ftpsbench-")
    root = os.path.join(work, "root", "up")
    local = os.path.join(work, "local")
    os.makedirs(root)
    os.makedirs(local)
    server, port, cert = start_vsftpd(work, root)
    url = "ftp://localhost:%d/up" % port
    try:
        def ours(*files):
            return [args.tovrasend, "--ssl-reqd", "--cacert", cert, "--passive", url] + list(files)

        def theirs(*files):
            return [curl, "-s", "--ssl-reqd", "--cacert", cert, "-T", "{%s}" % ",".join(files),
                    url + "/"]

        failures = [0]

        def paired(files, runs):
            ours_times, curl_times = [], []
            for _ in range(runs):
                ours_times.append(run(ours(*files))[0])
                clean(root)
                # curl 7.88 now and then fails to resume the session on a data
                # connection (vsftpd answers 522); such a run is repeated and counted.
                for attempt in range(5):
                    try:
                        curl_times.append(run(theirs(*files))[0])
                        break
                    except SystemExit:
                        failures[0] += 1
                        clean(root)
                clean(root)
            return ours_times, curl_times

        jpeg = os.path.join(local, "l1.jpg")
        point = os.path.join(local, "point.txt")
        make_file(jpeg, 50 * 1024)
        with open(point, "wb") as out:
            out.write(b"camera\r\n2026/12/12  08:05:00\r\n")
        o, c = paired([jpeg, point], args.runs)
        print("(d) TLS one shot 50 KB JPEG + point.txt: tovrasend min %.3f s median %.3f s; "
              "curl min %.3f s median %.3f s; ratio min %.2fx median %.2fx (goal <= 1.0x)"
              % (min(o), statistics.median(o), min(c), statistics.median(c),
                 min(o) / min(c), statistics.median(o) / statistics.median(c)))

        big = os.path.join(local, "big.bin")
        big_bytes = args.big_mb * 1024 * 1024
        make_file(big, big_bytes)
        o, c = paired([big], 3)
        mb = big_bytes / 1e6
        print("(e) TLS %d MB file: tovrasend best %.1f MB/s median %.1f MB/s; curl best %.1f "
              "MB/s median %.1f MB/s; throughput ratio best %.2fx median %.2fx (goal >= 0.9x)"
              % (args.big_mb, mb / min(o), mb / statistics.median(o), mb / min(c),
                 mb / statistics.median(c), min(c) / min(o),
                 statistics.median(c) / statistics.median(o)))
        print("curl runs repeated after a failed session reuse (522): %d" % failures[0])
    finally:
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
