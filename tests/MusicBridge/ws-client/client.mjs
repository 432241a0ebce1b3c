// A browser-like client session against the bridge server, with the npm
// package `ws`. Usage: node client.mjs <address> <origin>
// The server under test echoes every text message. Each step prints one line:
//   open | message <text> | message-length <n> | pong <n> same|different |
//   closed <code> | rejected <status> | error <message> | timeout
import WebSocket from 'ws';

const [address, origin] = process.argv.slice(2);
const print = (line) => process.stdout.write(`${line}\n`);
const timer = setTimeout(() => { print('timeout'); process.exit(1); }, 5000);

const socket = new WebSocket(address, { origin, perMessageDeflate: false });
const ping = Buffer.alloc(125, 'p');
const long = 'x'.repeat(65536);
let step = 0;

socket.on('unexpected-response', (request, response) => {
  print(`rejected ${response.statusCode}`);
  process.exit(0);
});
socket.on('error', (error) => print(`error ${error.message}`));
socket.on('open', () => {
  print('open');
  socket.send('hello \u2713');
});
socket.on('message', (data, isBinary) => {
  const text = data.toString();
  if (step === 0) {
    print(`message ${text}${isBinary ? ' (binary)' : ''}`);
    step = 1;
    // One message in three frames.
    socket.send(long.slice(0, 30000), { fin: false });
    socket.send(long.slice(30000, 60000), { fin: false });
    socket.send(long.slice(60000), { fin: true });
  } else {
    print(`message-length ${text.length}`);
    socket.ping(ping);
  }
});
socket.on('pong', (data) => {
  print(`pong ${data.length} ${data.equals(ping) ? 'same' : 'different'}`);
  socket.close(1000);
});
socket.on('close', (code) => {
  print(`closed ${code}`);
  clearTimeout(timer);
});
