#!/usr/bin/env python3
"""A form page on 127.0.0.1 whose posts are read by qvform.

    serve_form.py QVFORM [PORT]

Serves an HTML form (UTF-8) with Python's standard http.server, pipes the
raw body of each POST through `qvform --hex` (MbRequest's reader through the
ASP host seam) and answers with a page listing the fields it read: name and
value as text (UTF-8, as the page sent them) and as bytes. PORT 0, the
default, lets the system choose a free one. Stops on Ctrl-C.
"""

import html
import http.server
import subprocess
import sys

FORM = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>MbRequest form demo</title></head><body>
<h1>Post a form to MbRequest</h1>
<form method="post" action="/">
<p><label>Name <input name="name" value="Ann O'Neil"></label></p>
<p><label>Expression <input name="expr" value="1+1=2 &amp; 100% sure"></label></p>
<p><label>Caf&eacute; <input name="caf&eacute;" value="cr&egrave;me br&ucirc;l&eacute;e &euro;5"></label></p>
<p><label>Colour <select name="colour"><option>red</option><option>blue</option></select></label></p>
<p><label><input type="checkbox" name="extra" value="cream" checked> cream</label>
   <label><input type="checkbox" name="extra" value="sugar" checked> sugar</label></p>
<p><label>Notes<br><textarea name="notes" rows="3" cols="40">two
lines</textarea></label></p>
<p><input type="submit" value="Post"></p>
</form></body></html>
"""


def fields_page(body, lines):
    rows = []
    for index, line in enumerate(lines):
        name, value = (b"" if h == "-" else bytes.fromhex(h) for h in line.split(" "))
        rows.append("<tr><td>%d</td><td>%s</td><td>%s</td><td><code>%s</code></td></tr>" % (
            index, html.escape(name.decode("utf-8", "replace")),
            html.escape(value.decode("utf-8", "replace")).replace("\n", "<br>"),
            html.escape(value.hex(" ") or "(empty)")))
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Fields read</title></head><body>"
            "<h1>MbRequest read %d fields</h1><table border=1 cellpadding=4>"
            "<tr><th>#</th><th>name</th><th>value</th><th>value bytes</th></tr>%s</table>"
            "<p>Raw body (%d bytes): <code>%s</code></p><p><a href=\"/\">Back to the form</a></p>"
            "</body></html>" % (len(lines), "".join(rows), len(body), html.escape(body.decode("ascii", "replace"))))


def main():
    qvform = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 0

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.answer(FORM)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            read = subprocess.run([qvform, "--hex"], input=body, capture_output=True, check=True)
            self.answer(fields_page(body, read.stdout.decode().splitlines()))

        def answer(self, page):
            payload = page.encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print("Serving the form at http://127.0.0.1:%d/ (Ctrl-C stops)" % server.server_port, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
