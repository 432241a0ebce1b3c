// A local client that floods the bridge: it opens a connection and, without
// authenticating, sends <count> text messages of about 60 KB of valid JSON
// as fast as the socket takes them, then a ping.
// Usage: node flood.mjs <address> <origin> <count>
// Prints: open, then "pong" when the server read everything and kept the
// connection, or "closed <code>" when the server closed it; or "timeout".
import WebSocket from 'ws';

const [address, origin, count] = process.argv.slice(2);
const print = (line) => process.stdout.write(`${line}\n`);
const timer = setTimeout(() => { print('timeout'); process.exit(1); }, 10000);

const message = JSON.stringify({
  v: 1,
  type: 'client.ping',
  id: 'flood',
  sentAt: '2025-12-06T05:46:40.000Z',
  payload: { padding: 'x'.repeat(60000) },
});
const socket = new WebSocket(address, { origin, perMessageDeflate: false });
let done = false;
const finish = (line) => {
  if (done) return;
  done = true;
  print(line);
  clearTimeout(timer);
  socket.terminate();
};

socket.on('unexpected-response', (request, response) => finish(`rejected ${response.statusCode}`));
socket.on('error', () => {});
socket.on('open', () => {
  print('open');
  for (let index = 0; index < Number(count); index += 1) {
    socket.send(message);
  }
  socket.ping();
});
socket.on('pong', () => finish('pong'));
socket.on('close', (code) => finish(`closed ${code}`));
