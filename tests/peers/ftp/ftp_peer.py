#!/usr/bin/python3
"""Loopback FTP peer for the FTP upload tests (pyftpdlib, run by the system python3).

Arguments: port-file root cert key mode lifetime-seconds log-file
The user name and password come from FTP_PEER_USER and FTP_PEER_PASSWORD.
Modes: tls (explicit TLS required before login, protected data), plain (no
TLS at all), cut (closes the session after 64 KiB of an upload), stall (never
answers NLST or STOR), garbage (greets with bytes that are no FTP reply),
many (NLST answers 100000 names). A listing of a folder named "blank"
holds an empty line. The folder "ro" of the root is read-only.
The chosen port is written to port-file; the peer stops by itself after the
lifetime or when its parent goes away.
"""
import logging
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer

port_file, root, cert, key, mode, lifetime, log_file = sys.argv[1:8]
user = os.environ["FTP_PEER_USER"]
password = os.environ["FTP_PEER_PASSWORD"]

logging.basicConfig(filename=log_file, level=logging.DEBUG)

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
os.makedirs(os.path.join(root, "ro"), exist_ok=True)
authorizer.override_perm(user, os.path.join(root, "ro"), perm="elr", recursive=True)


class DataHandler(TLS_DTPHandler):
    # A client may begin the data handshake before it sends the transfer
    # command; the base class would close such a connection as idle.
    def readable(self):
        if self._ssl_accepting or self._ssl_want_read:
            return True
        return super().readable()

    def handle_read_event(self):
        super().handle_read_event()
        if mode == "cut" and self.tot_bytes_received > 65536 and not self.cmd_channel._closed:
            self.cmd_channel.close()


base = FTPHandler if mode == "plain" else TLS_FTPHandler


class Handler(base):
    def handle(self):
        if mode == "garbage":
            self.push(b"\x00\xffnot an ftp reply\r\n")
            self.push(b"still nothing\r\n")
            return
        super().handle()

    def ftp_NLST(self, path):
        if mode == "stall":
            return
        if mode == "many":
            data = "".join("n%06d\r\n" % i for i in range(100000)).encode()
            self.push_dtp_data(data, cmd="NLST")
            return path
        if path.rstrip("/").endswith("/blank"):
            self.push_dtp_data(b"a1\r\nb2\r\n\r\nc3\r\n", cmd="NLST")
            return path
        return super().ftp_NLST(path)

    def ftp_STOR(self, file, mode_="w"):
        if mode == "stall":
            return
        return super().ftp_STOR(file, mode_)


Handler.authorizer = authorizer
Handler.passive_ports = None
if mode != "plain":
    Handler.certfile = cert
    Handler.keyfile = key
    Handler.tls_control_required = True
    Handler.tls_data_required = True
    Handler.dtp_handler = DataHandler

server = FTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.socket.getsockname()[1]))
os.rename(port_file + ".tmp", port_file)

parent = os.getppid()
deadline = time.monotonic() + float(lifetime)
while time.monotonic() < deadline and os.getppid() == parent:
    server.serve_forever(timeout=0.2, blocking=False)
server.close_all()
