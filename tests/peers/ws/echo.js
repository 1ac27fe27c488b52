// A WebSocket echo server on the ws package for the transport tests.
//   node echo.js [--cert FILE --key FILE]
// Listens on an ephemeral port of 127.0.0.1 and prints "listening PORT".
// Binary messages come back unchanged, except these commands (ASCII):
//   "close:CODE:REASON"  the server closes with that code and reason
//                        (an empty REASON closes without one)
//   "send:N"             the server sends one message of N bytes
//   "drop"               the server cuts the TCP connection
// No subprotocol is accepted. The server ends when its standard input
// closes, or on SIGTERM.
'use strict';

const fs = require('fs');
const http = require('http');
const https = require('https');
const { WebSocketServer } = require('ws');

const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};

const cert = option('--cert');
const key = option('--key');
const server = cert
  ? https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) })
  : http.createServer();

const wss = new WebSocketServer({
  server,
  handleProtocols: () => false,
  maxPayload: 64 * 1024 * 1024,
});

wss.on('connection', (socket) => {
  socket.on('message', (data, isBinary) => {
    const text = data.length < 64 ? data.toString('latin1') : '';
    if (text.startsWith('close:')) {
      const [, code, reason] = text.split(':');
      if (reason) socket.close(Number(code), reason);
      else socket.close(Number(code));
      return;
    }
    if (text.startsWith('send:')) {
      socket.send(Buffer.alloc(Number(text.slice(5)), 0x5a), { binary: true });
      return;
    }
    if (text === 'drop') {
      socket.terminate();
      return;
    }
    socket.send(data, { binary: isBinary });
  });
  socket.on('error', () => {});
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`listening ${server.address().port}\n`);
});

const stop = () => {
  for (const client of wss.clients) client.terminate();
  server.close(() => process.exit(0));
  setTimeout(() => process.exit(0), 1000).unref();
};
process.stdin.on('end', stop);
process.stdin.on('close', stop);
process.stdin.resume();
process.on('SIGTERM', stop);
