"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");

const {
  CHUNK_BYTES,
  utf8Length,
  splitIntoChunks,
  captureMessages,
  fallbackMessage,
  debugMessage,
  sendAll,
} = require(path.join(__dirname, "../../browser-extension/messages.js"));

function assertPiecesOf(text, chunks, maxBytes) {
  assert.equal(chunks.join(""), text);
  for (const chunk of chunks) {
    assert.ok(chunk.length > 0);
    assert.ok(utf8Length(chunk) <= maxBytes, `${utf8Length(chunk)} bytes > ${maxBytes}`);
    // A lone surrogate at either end would mean a character was cut in two.
    assert.ok(chunk.isWellFormed(), JSON.stringify(chunk));
  }
}

test("pieces hold whole characters and at most the byte limit", () => {
  const cases = [
    // text, limit, expected pieces
    ["", 4, []],
    ["abcd", 4, ["abcd"]],
    ["abcdefghi", 4, ["abcd", "efgh", "i"]],
    ["aaé", 4, ["aaé"]],
    ["aaaé", 4, ["aaa", "é"]],
    ["a€b", 4, ["a€", "b"]],
    ["a😀b", 4, ["a", "😀", "b"]],
    ["a😀b", 5, ["a😀", "b"]],
    ["😀😀", 7, ["😀", "😀"]],
  ];
  for (const [text, limit, expected] of cases) {
    const chunks = splitIntoChunks(text, limit);
    assert.deepEqual(chunks, expected, `${JSON.stringify(text)} at ${limit}`);
    assertPiecesOf(text, chunks, limit);
  }
  assert.throws(() => splitIntoChunks("😀", 3), RangeError);
});

test("pieces of mixed scripts rejoin to the page at every limit", () => {
  const alphabet = ["a", "<", "\n", "é", "ß", "€", "中", "😀", "𝄞", '"', "\\"];
  let seed = 7;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const text = Array.from({ length: 2000 }, () => alphabet[Math.floor(random() * 11)]).join("");
  for (const limit of [4, 5, 6, 7, 64, 1000]) assertPiecesOf(text, splitIntoChunks(text, limit), limit);
});

test("a page up to the limit is one message, a larger one a chunked transfer", () => {
  const url = "https://example.org/article?id=1#abstract";
  const small = "x".repeat(CHUNK_BYTES);
  assert.deepEqual(captureMessages(url, small, "ID"), [{ url, html: small }]);
  assert.deepEqual(captureMessages(url, "", "ID"), [{ url, html: "" }]);

  // Three-byte characters make the byte count, not the length, decide.
  const large = "€".repeat(CHUNK_BYTES / 3 + 1);
  const messages = captureMessages(url, large, "0A1B2C3D-0000-4000-8000-000000000000");
  const transferID = "0A1B2C3D-0000-4000-8000-000000000000";
  assert.deepEqual(messages[0], { action: "importHTMLStart", transferID });
  assert.deepEqual(messages.at(-1), { action: "importHTMLEnd", transferID, url });
  const chunks = messages.slice(1, -1);
  assert.equal(chunks.length, 2);
  for (const chunk of chunks) {
    assert.deepEqual(Object.keys(chunk).sort(), ["action", "html", "transferID"]);
    assert.equal(chunk.action, "importHTMLChunk");
    assert.equal(chunk.transferID, transferID);
  }
  assertPiecesOf(large, chunks.map((chunk) => chunk.html), CHUNK_BYTES);
});

test("a failed capture sends the address with a reason, and a debug line as text", () => {
  assert.deepEqual(fallbackMessage("https://example.org/", "html-capture-failed"), {
    url: "https://example.org/",
    fallbackReason: "html-capture-failed",
  });
  // The host reads only text values, so the detail travels as JSON text.
  assert.deepEqual(debugMessage("capture failed", { error: "denied" }), {
    action: "debug",
    message: "capture failed",
    detail: '{"error":"denied"}',
  });
});

// A native port that answers each message on a later turn, as the browser does.
function fakePort({ closeAfter = Infinity } = {}) {
  const listeners = { message: [], disconnect: [] };
  const event = (name) => ({
    addListener: (listener) => listeners[name].push(listener),
    removeListener: (listener) => (listeners[name] = listeners[name].filter((l) => l !== listener)),
  });
  const port = {
    posted: [],
    answeredWhenPosted: [],
    answered: 0,
    onMessage: event("message"),
    onDisconnect: event("disconnect"),
    postMessage(message) {
      port.posted.push(message);
      port.answeredWhenPosted.push(port.answered);
      setImmediate(() => {
        if (port.posted.length > closeAfter) {
          for (const listener of listeners.disconnect) listener({ error: { message: "host exited" } });
          return;
        }
        port.answered += 1;
        for (const listener of listeners.message) listener({});
      });
    },
  };
  return port;
}

test("messages go one at a time, each after the answer to the one before", async () => {
  const messages = [{ n: 1 }, { n: 2 }, { n: 3 }];
  const port = fakePort();
  await sendAll(port, messages);
  assert.deepEqual(port.posted, messages);
  assert.deepEqual(port.answeredWhenPosted, [0, 1, 2]);
  assert.equal(port.answered, 3);
});

test("a port that closes early stops the transfer with its error", async () => {
  const port = fakePort({ closeAfter: 1 });
  await assert.rejects(sendAll(port, [{ n: 1 }, { n: 2 }, { n: 3 }]), /host exited/);
  assert.deepEqual(port.posted, [{ n: 1 }, { n: 2 }]);
});
