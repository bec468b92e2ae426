#!/usr/bin/env python3
"""HTTP servers that answer a SOAP call the way careless or hostile peers do.

    hostile_server.py MODE [ARG]

Listens on two free ports of 127.0.0.1 (the second stands for another
server), prints "port MAIN OTHER" and then one line "hit PORT METHOD PATH
LENGTH" for every request it reads. Every answer is ICargas.AgruparCargas's
WCF-style response; MODE decides how it travels:

  good                the answer, whole
  gzip                the answer, gzip-compressed with its compressed length
  endless             200, chunked, chunks without end
  short               Content-Length larger than what is sent, then close
  nolastchunk         chunked, cut 40 bytes before the end of the document and
                      without the last (empty) chunk, then close
  redirect-S-WHERE    status S to /moved on this server (WHERE=same) or on the
                      other port (WHERE=other); /moved answers a POST with
                      "posted" and a GET with "fetched by GET"
  latin1              ISO-8859-1 text, the charset named in the header only
  attributes          the result element carries ARG attributes
  drip                Content-Length, one byte every 50 ms
  control             a text with C1 controls, DEL and bidi controls
"""

import gzip
import socket
import socketserver
import sys
import threading
import time

MODE = sys.argv[1]
ARG = sys.argv[2] if len(sys.argv) > 2 else ""

PREFIX = (
    '<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>'
    '<AgruparCargasResponse xmlns="http://tempuri.org/"><AgruparCargasResult{attrs} '
    'xmlns:a="http://schemas.datacontract.org/2004/07/RUV.WebService" '
    'xmlns:i="http://www.w3.org/2001/XMLSchema-instance">'
    "<a:CodigoMensagem>3</a:CodigoMensagem><a:DataRetorno>15/12/2026</a:DataRetorno>"
)
SUFFIX = (
    "<a:Objeto>7</a:Objeto><a:Status>true</a:Status></AgruparCargasResult>"
    "</AgruparCargasResponse></s:Body></s:Envelope>"
)


def answer(message, attrs=""):
    return PREFIX.format(attrs=attrs) + "<a:Mensagem>" + message + "</a:Mensagem>" + SUFFIX


def head(status, headers):
    lines = ["HTTP/1.1 " + status] + headers + ["Connection: close", "", ""]
    return "\r\n".join(lines).encode("ascii")


def whole(body, content_type="text/xml; charset=utf-8", status="200 OK"):
    return head(status, ["Content-Type: " + content_type,
                         "Content-Length: %d" % len(body)]) + body


def chunk(data):
    return b"%x\r\n" % len(data) + data + b"\r\n"


ports = []
log_lock = threading.Lock()


def log(line):
    with log_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


class Handler(socketserver.BaseRequestHandler):
    def read_request(self):
        data = b""
        while b"\r\n\r\n" not in data:
            more = self.request.recv(65536)
            if not more:
                return None, None, b""
            data += more
        header, _, body = data.partition(b"\r\n\r\n")
        lines = header.decode("latin-1").split("\r\n")
        method, path = lines[0].split(" ")[:2]
        length = 0
        for line in lines[1:]:
            name, _, value = line.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value.strip())
        while len(body) < length:
            more = self.request.recv(65536)
            if not more:
                break
            body += more
        return method, path, body

    def handle(self):
        method, path, body = self.read_request()
        if method is None:
            return
        port = self.server.server_address[1]
        log("hit %d %s %s %d" % (port, method, path, len(body)))
        sock = self.request
        try:
            self.serve(sock, method, path, port)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def serve(self, sock, method, path, port):
        if path == "/moved":
            text = "posted" if method == "POST" else "fetched by GET"
            sock.sendall(whole(answer(text).encode()))
        elif MODE == "good":
            sock.sendall(whole(answer("ok").encode()))
        elif MODE == "gzip":
            body = gzip.compress(answer("ok").encode())
            sock.sendall(head("200 OK", ["Content-Type: text/xml; charset=utf-8",
                                         "Content-Encoding: gzip",
                                         "Content-Length: %d" % len(body)]) + body)
        elif MODE == "endless":
            sock.sendall(head("200 OK", ["Content-Type: text/xml; charset=utf-8",
                                         "Transfer-Encoding: chunked"]))
            sock.sendall(chunk(PREFIX.format(attrs="").encode() + b"<a:Mensagem>"))
            piece = chunk(b"x" * 65536)
            while True:
                sock.sendall(piece)
        elif MODE == "short":
            body = answer("ok").encode()
            sock.sendall(head("200 OK", ["Content-Type: text/xml; charset=utf-8",
                                         "Content-Length: %d" % (len(body) + 1000)]) + body)
        elif MODE == "nolastchunk":
            body = answer("ok").encode()
            sock.sendall(head("200 OK", ["Content-Type: text/xml; charset=utf-8",
                                         "Transfer-Encoding: chunked"])
                         + chunk(body[:100]) + chunk(body[100:-40]))
        elif MODE.startswith("redirect-"):
            _, status, where = MODE.split("-")
            target = "/moved" if where == "same" else "http://127.0.0.1:%d/moved" % ports[1]
            sock.sendall(head(status + " Moved", ["Location: " + target,
                                                  "Content-Length: 0"]))
        elif MODE == "latin1":
            sock.sendall(whole(answer("Ação nº 5 & <ok>".replace("&", "&amp;")
                                      .replace("<ok>", "&lt;ok&gt;")).encode("latin-1"),
                               "text/xml; charset=ISO-8859-1"))
        elif MODE == "attributes":
            attrs = "".join(' x%d="1"' % i for i in range(int(ARG)))
            sock.sendall(whole(answer("ok", attrs).encode()))
        elif MODE == "drip":
            body = answer("ok").encode()
            sock.sendall(head("200 OK", ["Content-Type: text/xml; charset=utf-8",
                                         "Content-Length: %d" % len(body)]))
            for i in range(len(body)):
                sock.sendall(body[i:i + 1])
                time.sleep(0.05)
        elif MODE == "control":
            text = "a\u0085b\u009b31mc\u007fd\u202ee\u2066f\u2069g\u200bh"
            sock.sendall(whole(answer(text).encode()))
        else:
            sock.sendall(whole(b"unknown mode", "text/plain", "500 Internal Server Error"))
        sock.shutdown(socket.SHUT_WR)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


servers = [Server(("127.0.0.1", 0), Handler) for _ in range(2)]
ports.extend(s.server_address[1] for s in servers)
for s in servers:
    threading.Thread(target=s.serve_forever, daemon=True).start()
log("port %d %d" % tuple(ports))
try:
    while True:
        time.sleep(3600)
except KeyboardInterrupt:
    pass
