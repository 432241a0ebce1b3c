// Local clients that flood the bridge: each opens a connection and, without
// authenticating, sends <count> text messages of about 60 KB of valid JSON
// as fast as the socket takes them, then a ping. Sending starts once every
// connection is open, and every connection stays open until one of them is
// closed by the server, so that all of them hold the server at once however
// slowly each one starts.
// Usage: node flood.mjs <address> <origin> <count> <connections>
// Prints "open" once all are open, then a line for each connection in the
// order they were opened: "pong" when the server read everything and kept
// it, or "closed <code>" when the server closed it; or "rejected <status>",
// or "timeout" when nothing ended it.
import WebSocket from 'ws';

const [address, origin, count, connections] = process.argv.slice(2);
const print = (line) => process.stdout.write(`${line}\n`);
// Only a bound for a server that never answers, not a measure: a loaded
// machine may take many seconds to start the clients.
const timer = setTimeout(() => { print('timeout'); process.exit(1); }, 120000);

const message = JSON.stringify({
  v: 1,
  type: 'client.ping',
  id: 'flood',
  sentAt: '2025-12-06T05:46:40.000Z',
  payload: { padding: 'x'.repeat(60000) },
});

const sockets = Array.from({ length: Number(connections) },
  () => new WebSocket(address, { origin, perMessageDeflate: false }));
const results = sockets.map(() => null);
let opened = 0;
let ended = false;

const end = (lines) => {
  if (ended) return;
  ended = true;
  lines.forEach(print);
  clearTimeout(timer);
  sockets.forEach((socket) => socket.terminate());
};
// Over once every connection has an answer and the server closed one of
// them: a pong alone may still be followed by a close.
const settle = () => {
  if (results.every((result) => result !== null)
      && results.some((result) => !result.startsWith('pong'))) {
    end(results);
  }
};

sockets.forEach((socket, index) => {
  socket.on('unexpected-response', (request, response) => end([`rejected ${response.statusCode}`]));
  socket.on('error', () => {});
  socket.on('open', () => {
    opened += 1;
    if (opened < sockets.length) return;
    print('open');
    for (const each of sockets) {
      for (let sent = 0; sent < Number(count); sent += 1) {
        each.send(message);
      }
      each.ping();
    }
  });
  socket.on('pong', () => {
    if (results[index] === null) results[index] = 'pong';
    settle();
  });
  socket.on('close', (code) => {
    results[index] = `closed ${code}`;
    settle();
  });
});
