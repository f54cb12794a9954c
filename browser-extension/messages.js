// Builds the native messages that hand a page to lumetra-native-host, and sends them over one
// port. Kept free of browser interfaces so that Node can test it; background.js does the rest.
"use strict";

const HOST_NAME = "org.lumetra.native_host";

// A page up to this size (UTF-8) goes as one message; a larger one as pieces of at most this
// size, which keeps every message far below what browsers let an extension send.
const CHUNK_BYTES = 512 * 1024;

const encoder = new TextEncoder();

function utf8Length(text) {
  return encoder.encode(text).length;
}

function codePointBytes(codePoint) {
  if (codePoint < 0x80) return 1;
  if (codePoint < 0x800) return 2;
  if (codePoint < 0x10000) return 3;
  return 4;
}

// Cuts `text` into pieces of at most `maxBytes` UTF-8 bytes each, never inside a character:
// half of a surrogate pair would reach the host as U+FFFD and corrupt the capture.
function splitIntoChunks(text, maxBytes = CHUNK_BYTES) {
  if (maxBytes < 4) throw new RangeError("a piece must hold at least one character");
  const chunks = [];
  let start = 0;
  let bytes = 0;
  for (let index = 0; index < text.length; ) {
    const codePoint = text.codePointAt(index);
    const units = codePoint > 0xffff ? 2 : 1;
    const size = codePointBytes(codePoint);
    if (bytes + size > maxBytes) {
      chunks.push(text.slice(start, index));
      start = index;
      bytes = 0;
    }
    bytes += size;
    index += units;
  }
  if (start < text.length) chunks.push(text.slice(start));
  return chunks;
}

// The messages for a captured page, in the order they must be sent. `transferID` names the
// capture file of a chunked transfer, so it must be a safe file name (a UUID is).
function captureMessages(url, html, transferID, maxBytes = CHUNK_BYTES) {
  if (utf8Length(html) <= maxBytes) return [{ url, html }];
  return [
    { action: "importHTMLStart", transferID },
    ...splitIntoChunks(html, maxBytes).map((piece) => ({
      action: "importHTMLChunk",
      transferID,
      html: piece,
    })),
    { action: "importHTMLEnd", transferID, url },
  ];
}

// When the page's HTML cannot be read, the application still gets the address and fetches the
// page itself.
function fallbackMessage(url, reason) {
  return { url, fallbackReason: reason };
}

function debugMessage(message, detail) {
  return { action: "debug", message, detail: JSON.stringify(detail) };
}

// Sends `messages` one after another over a native port, each after the host has answered the
// one before, so that the host gets them in order and has handled the last when this resolves.
// Rejects when the port closes first.
function sendAll(port, messages) {
  return new Promise((resolve, reject) => {
    let answered = 0;
    const finish = (error) => {
      port.onMessage.removeListener(onMessage);
      port.onDisconnect.removeListener(onDisconnect);
      if (error) reject(error);
      else resolve();
    };
    const onMessage = () => {
      answered += 1;
      if (answered === messages.length) finish();
      else port.postMessage(messages[answered]);
    };
    const onDisconnect = (closed) => {
      const reason =
        closed?.error?.message ??
        globalThis.chrome?.runtime?.lastError?.message ??
        "the native host closed the connection";
      finish(new Error(reason));
    };
    port.onMessage.addListener(onMessage);
    port.onDisconnect.addListener(onDisconnect);
    if (messages.length === 0) finish();
    else port.postMessage(messages[0]);
  });
}

if (typeof module !== "undefined") {
  module.exports = {
    HOST_NAME,
    CHUNK_BYTES,
    utf8Length,
    splitIntoChunks,
    captureMessages,
    fallbackMessage,
    debugMessage,
    sendAll,
  };
}
