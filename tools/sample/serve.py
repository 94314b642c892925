#!/usr/bin/env python3
"""Tiny HTTP proxy-style server for the sample site.

It answers requests as a proxy sees them ("GET http://www.example.test/a.html
HTTP/1.1") and also plain ones with a Host header, so made-up host names work
without DNS.  The request's host picks a folder under ROOT: "www.example.test"
-> ROOT/www.example.test, "shop.example.test:8080" -> ROOT/shop.example.test_8080.

  - a path ending in "/" serves index.html of that folder;
  - a folder asked for without the trailing "/" gets a 301 to the "/" form;
  - ROOT/_redirects lists extra redirects, one per line: HOST PATH STATUS LOCATION;
  - GET /cgi/find?... on any host answers a small page made from the query;
  - anything else that is missing is a 404 with a small HTML body;
  - files carry Last-Modified (their mtime) and If-Modified-Since gets a 304.

Only 127.0.0.1 is listened on; --port 0 takes any free port and --port-file
tells which.  Every request is logged to --log (or stderr).
"""
import argparse
import email.utils
import html
import os
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TYPES = {
    ".html": "text/html",
    ".htm": "text/html",
    ".txt": "text/plain",
    ".gif": "image/gif",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".png": "image/png",
    ".css": "text/css",
}
# Pages whose Content-Type header names the charset; every other page only
# says it in a <meta> tag (or not at all).
HEADER_CHARSET = {
    "euc.html": "EUC-JP",
}

ROOT = "."
LOG = sys.stderr
LOG_LOCK = threading.Lock()


def host_dir(host):
    host = host.lower()
    if host.endswith(":80"):
        host = host[:-3]
    return host.replace(":", "_")


def load_redirects():
    table = {}
    path = os.path.join(ROOT, "_redirects")
    if os.path.exists(path):
        with open(path, encoding="ascii") as f:
            for line in f:
                line = line.strip()
                if not line or line.startswith("#"):
                    continue
                host, rpath, status, location = line.split()
                table[(host_dir(host), rpath)] = (int(status), location)
    return table


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "SampleHTTP/1.0"
    sys_version = ""

    def log_message(self, fmt, *args):
        with LOG_LOCK:
            LOG.write("%s %s\n" % (self.log_date_time_string(), fmt % args))
            LOG.flush()

    def split_target(self):
        target = self.path
        if target.startswith("http://"):
            parts = urllib.parse.urlsplit(target)
            host = parts.netloc
        else:
            parts = urllib.parse.urlsplit("http://x" + target)
            host = self.headers.get("Host", "")
        return host, parts.path or "/", parts.query

    def reply(self, status, body=b"", ctype=None, extra=(), head=False):
        self.send_response(status)
        if ctype:
            self.send_header("Content-Type", ctype)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head and body:
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET(head=True)

    def do_GET(self, head=False):
        host, path, query = self.split_target()
        if host.lower().endswith(":80"):
            host = host[:-3]
        hdir = host_dir(host)
        base = os.path.join(ROOT, hdir)
        if not host or not os.path.isdir(base):
            self.reply(502, b"unknown host\n", "text/plain", head=head)
            return

        redirect = load_redirects().get((hdir, path))
        if redirect:
            status, location = redirect
            body = ('<HTML><HEAD><TITLE>Moved</TITLE></HEAD><BODY>'
                    '<A HREF="%s">here</A></BODY></HTML>\n' % html.escape(location)).encode()
            self.reply(status, body, "text/html", [("Location", location)], head)
            return

        if path == "/cgi/find":
            self.find_page(host, query, head)
            return

        rel = urllib.parse.unquote(path).lstrip("/")
        fs = os.path.normpath(os.path.join(base, rel))
        if not (fs == base or fs.startswith(base + os.sep)):
            self.not_found(head)
            return
        if os.path.isdir(fs):
            if not path.endswith("/"):
                location = "http://%s%s/" % (host, path)
                self.reply(301, b"", "text/html", [("Location", location)], head)
                return
            fs = os.path.join(fs, "index.html")
        if not os.path.isfile(fs):
            self.not_found(head)
            return

        mtime = int(os.stat(fs).st_mtime)
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                if mtime <= email.utils.parsedate_to_datetime(since).timestamp():
                    self.reply(304, head=True)
                    return
            except (TypeError, ValueError):
                pass
        name = os.path.basename(fs)
        ctype = TYPES.get(os.path.splitext(name)[1].lower(), "application/octet-stream")
        if name in HEADER_CHARSET:
            ctype += "; charset=" + HEADER_CHARSET[name]
        with open(fs, "rb") as f:
            body = f.read()
        self.reply(200, body, ctype,
                   [("Last-Modified", email.utils.formatdate(mtime, usegmt=True))], head)

    def find_page(self, host, query, head):
        pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
        items = "".join("<LI>%s = %s</LI>\n" % (html.escape(k), html.escape(v)) for k, v in pairs)
        body = ('<HTML><HEAD><TITLE>Search results</TITLE></HEAD>\n<BODY>\n'
                '<H1>Results on %s</H1>\n<UL>\n%s</UL>\n'
                '<P><A HREF="../index.html">Back home</A> '
                '<IMG SRC="/img/logo.gif" WIDTH=16 HEIGHT=16></P>\n'
                '</BODY></HTML>\n' % (html.escape(host), items)).encode()
        self.reply(200, body, "text/html", head=head)

    def not_found(self, head):
        body = (b"<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD>\n"
                b"<BODY><H1>Not Found</H1></BODY></HTML>\n")
        self.reply(404, body, "text/html", head=head)


def main():
    global ROOT, LOG
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--port", type=int, default=8431)
    ap.add_argument("--log")
    ap.add_argument("--port-file", help="write the port listened on here (useful with --port 0)")
    args = ap.parse_args()
    ROOT = os.path.abspath(args.root)
    if args.log:
        LOG = open(args.log, "a", encoding="utf-8")
    httpd = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    httpd.daemon_threads = True
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write("%d\n" % httpd.server_address[1])
        os.replace(args.port_file + ".tmp", args.port_file)
    try:
        httpd.serve_forever()
    finally:
        httpd.server_close()


if __name__ == "__main__":
    main()
