#!/usr/bin/env python3
"""Real clients post forms; MbRequest must read every field they encoded.

    form_posts.py --client chromium|curl (--qvform PATH | --wine-reader CMD...)

A listener on 127.0.0.1 (Python's http.server) serves HTML forms and keeps
the raw body of every POST. With --client chromium, headless Chromium loads
a page framing one form in UTF-8 and one in windows-1252, each submitting
itself when loaded; with --client curl, curl posts the same fields with
--data-urlencode. Each body is then read by MbRequest: natively with qvform
(through the ASP host seam), or under Wine with form_read on the ASP page
double (--wine-reader: the command that runs form_read.exe DLL, to which the
body files are appended).

Every field must agree three ways: MbRequest's name and value bytes, an
independent decoding of the same body (urllib.parse.parse_qsl with latin-1,
so each byte stays one character), and what the page held, encoded as a
browser encodes it (textarea line ends as CR LF; characters the page's code
page lacks as decimal character references).

Exit status 0 when everything agrees, 1 on a mismatch, 77 (a skip for
ctest) when Chromium is not installed or cannot start.
"""

import argparse
import html
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import chromium  # noqa: E402  (tests/support)

SKIP = chromium.SKIP

# What the forms hold: (kind, name, value). Names avoid the five bytes that
# windows-1252 leaves undefined (81 8D 8F 90 9D), since names come back as
# text in the ANSI code page and those bytes cannot pass through it.
FIELDS = [
    ("input", "name", "Ann O'Neil"),
    ("input", "quote", 'He said "hi" & left = 5 + 3 % 2'),
    ("input", "a&b=c", "x=y&z"),
    ("input", "empty", ""),
    ("input", "rep", "one"),
    ("input", "rep", "two"),
    ("input", "plus", "1+1=2"),
    ("input", "percent", "100% %41 %zz %"),
    ("input", "pr\u00e9nom", "caf\u00e9 \u20ac5 \u65e5\u672c \U0001F600"),
    ("input", "gr\u00f6\u00dfe", "Z\u00fcrich \u00c1 \u00ff"),
    ("hidden", "hidden", "<tag> & ; #"),
    ("textarea", "notes", "line one\nline two\n\n  indented\ttab"),
    ("textarea", "blank", ""),
]

PAGES = {"utf8": "utf-8", "cp1252": "windows-1252"}
PYTHON_CODEC = {"utf-8": "utf-8", "windows-1252": "cp1252"}


def form_page(key):
    charset = PAGES[key]
    rows = []
    for kind, name, value in FIELDS:
        n, v = html.escape(name, quote=True), html.escape(value, quote=True)
        if kind == "textarea":
            # A newline right after <textarea> would be dropped by the parser.
            rows.append(f'<textarea name="{n}">{v.replace(chr(10), "&#10;")}</textarea>')
        else:
            rows.append(f'<input type="{"hidden" if kind == "hidden" else "text"}" name="{n}" value="{v}">')
    page = (f'<!DOCTYPE html><html><head><meta charset="{charset}"><title>{key}</title></head><body>'
            f'<form method="post" action="/submit/{key}">' + "".join(rows) + '</form>'
            '<script>document.forms[0].submit()</script></body></html>')
    return page.encode(PYTHON_CODEC[charset], errors="xmlcharrefreplace"), charset


def expected_fields(charset):
    """The fields as bytes, as a browser submits them from a page in `charset`."""
    codec = PYTHON_CODEC[charset]
    out = []
    for kind, name, value in FIELDS:
        if kind == "textarea":
            value = value.replace("\n", "\r\n")
        out.append((name.encode(codec, errors="xmlcharrefreplace"),
                    value.encode(codec, errors="xmlcharrefreplace")))
    return out


class Listener:
    def __init__(self):
        self.bodies = {}
        self.lock = threading.Lock()
        listener = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                path = self.path.strip("/")
                if path == "":
                    frames = "".join(f'<iframe src="/form/{k}"></iframe>' for k in PAGES)
                    self.answer(f"<!DOCTYPE html><html><body>{frames}</body></html>".encode(), "utf-8")
                elif path.startswith("form/") and path[5:] in PAGES:
                    self.answer(*form_page(path[5:]))
                else:
                    self.send_error(404)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                with listener.lock:
                    listener.bodies[self.path.rsplit("/", 1)[-1]] = (self.headers.get("Content-Type"), body)
                self.answer(b"<!DOCTYPE html><p>received</p>", "utf-8")

            def answer(self, payload, charset):
                self.send_response(200)
                self.send_header("Content-Type", f"text/html; charset={charset}")
                self.send_header("Content-Length", str(len(payload)))
                self.end_headers()
                self.wfile.write(payload)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_port}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def wait_for(self, keys, seconds, alive=lambda: True):
        """True once every key was posted; False after `seconds` or once
        the client is no longer `alive`."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            with self.lock:
                if all(k in self.bodies for k in keys):
                    return True
            if not alive():
                return False
            time.sleep(0.05)
        return False


def chromium_posts(listener):
    browser = chromium.find_or_skip()
    profile = tempfile.mkdtemp(prefix="qv-chromium-")
    args = chromium.headless_args(browser, profile, listener.url + "/")
    try:
        process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   start_new_session=True)
    except OSError as error:
        print(f"SKIP: chromium could not start: {error}")
        sys.exit(SKIP)
    try:
        arrived = listener.wait_for(PAGES.keys(), 60, lambda: process.poll() is None)
        if not arrived and process.poll() is not None:
            print("SKIP: chromium could not start:", process.stderr.read().decode(errors="replace")[-2000:])
            sys.exit(SKIP)
        if not arrived:
            print("FAIL: chromium started but did not post both forms within 60 s")
            sys.exit(1)
    finally:
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)  # the session we started, by its id
        process.wait(30)
        shutil.rmtree(profile, ignore_errors=True)
    return {k: (listener.bodies[k], PAGES[k]) for k in PAGES}


def curl_posts(listener):
    curl = shutil.which("curl")
    if not curl:
        print("FAIL: curl is not installed")
        sys.exit(1)
    # --noproxy: a proxy from the environment must not carry a loopback post.
    args = [curl, "-sS", "--noproxy", "*", "-o", "/dev/null", listener.url + "/submit/curl"]
    for kind, name, value in FIELDS:
        if kind == "textarea":
            value = value.replace("\n", "\r\n")
        # NAME=CONTENT: curl encodes CONTENT only, so the name goes in encoded.
        args += ["--data-urlencode", urllib.parse.quote_plus(name, safe="") + "=" + value]
    subprocess.run(args, check=True)
    return {"curl": (listener.bodies["curl"], "utf-8")}


def parse_hex_lines(lines):
    fields = []
    for line in lines:
        name, value = line.split(" ")
        fields.append(tuple(b"" if h == "-" else bytes.fromhex(h) for h in (name, value)))
    return fields


def read_with_mbrequest(bodies, qvform, wine_reader):
    """MbRequest's fields for every body, by key."""
    if qvform:
        return {k: parse_hex_lines(subprocess.run([qvform, "--hex"], input=body, capture_output=True,
                                                  check=True).stdout.decode().splitlines())
                for k, body in bodies.items()}
    folder = tempfile.mkdtemp(prefix="qv-bodies-")
    keys = list(bodies)
    paths = []
    for k in keys:
        path = os.path.join(folder, k + ".body")
        with open(path, "wb") as f:
            f.write(bodies[k])
        paths.append(path)
    run = subprocess.run(wine_reader + paths, capture_output=True)
    shutil.rmtree(folder, ignore_errors=True)
    if run.returncode != 0:
        print("FAIL: the Wine reader failed:", run.stderr.decode(errors="replace"))
        sys.exit(1)
    lines = run.stdout.decode().replace("\r", "").splitlines()
    results, current = {}, []
    for line in lines:
        if line == "end":
            results[keys[len(results)]] = parse_hex_lines(current)
            current = []
        else:
            current.append(line)
    return results


def check(key, content_type, body, charset, read):
    problems = []
    if content_type != "application/x-www-form-urlencoded":
        problems.append(f"content type {content_type!r}")
    independent = [(n.encode("latin-1"), v.encode("latin-1"))
                   for n, v in urllib.parse.parse_qsl(body.decode("ascii"), keep_blank_values=True,
                                                      encoding="latin-1", errors="strict")]
    page = expected_fields(charset)
    if independent != page:
        problems.append(f"the body does not hold what the page held:\n  body {independent}\n  page {page}")
    if len(read) != len(independent):
        problems.append(f"MbRequest found {len(read)} fields, the body has {len(independent)}")
    for i, (mine, theirs) in enumerate(zip(read, independent)):
        if mine != theirs:
            problems.append(f"field {i}: MbRequest read {mine!r}, the body holds {theirs!r}")
    status = "ok  " if not problems else "FAIL"
    print(f"{status} {key} ({charset}, {len(body)} bytes, {len(read)} fields)")
    for p in problems:
        print("     " + p)
    return not problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", choices=["chromium", "curl"], required=True)
    parser.add_argument("--qvform")
    parser.add_argument("--wine-reader", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    if bool(options.qvform) == bool(options.wine_reader):
        parser.error("give either --qvform or --wine-reader")

    listener = Listener()
    try:
        posts = chromium_posts(listener) if options.client == "chromium" else curl_posts(listener)
    finally:
        listener.server.shutdown()
    bodies = {k: body for k, ((_, body), _) in posts.items()}
    read = read_with_mbrequest(bodies, options.qvform, options.wine_reader)
    good = all([check(k, ctype, body, charset, read[k]) for k, ((ctype, body), charset) in posts.items()])
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
