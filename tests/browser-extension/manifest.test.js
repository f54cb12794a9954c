"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const root = path.join(__dirname, "../..");
const read = (relative) => fs.readFileSync(path.join(root, relative), "utf8");
const extension = JSON.parse(read("browser-extension/manifest.json"));
const { HOST_NAME } = require(path.join(root, "browser-extension/messages.js"));

function hostManifest(browser) {
  const text = read(`resources/native-messaging/${browser}.json.in`);
  return JSON.parse(text.replace("@LUMETRA_NATIVE_HOST_PATH@", "/usr/bin/lumetra-native-host"));
}

// Chromium's ID of an unpacked extension with a "key": the first 32 hex digits of the
// key's SHA-256, written with the letters a to p.
function chromiumID(key) {
  const digest = crypto.createHash("sha256").update(Buffer.from(key, "base64")).digest("hex");
  return [...digest.slice(0, 32)].map((digit) => "abcdefghijklmnop"[parseInt(digit, 16)]).join("");
}

test("the host manifests let in exactly this extension, under the name it connects to", () => {
  const chromium = hostManifest("chromium");
  const firefox = hostManifest("firefox");
  assert.equal(chromium.name, HOST_NAME);
  assert.equal(firefox.name, HOST_NAME);
  assert.deepEqual(chromium.allowed_origins, [`chrome-extension://${chromiumID(extension.key)}/`]);
  assert.deepEqual(firefox.allowed_extensions, [extension.browser_specific_settings.gecko.id]);
  for (const manifest of [chromium, firefox]) assert.equal(manifest.type, "stdio");
  assert.match(HOST_NAME, /^[a-z0-9_]+(\.[a-z0-9_]+)*$/);
});

test("the extension's background scripts exist for both browsers", () => {
  assert.equal(extension.background.service_worker, "background.js");
  for (const file of extension.background.scripts)
    assert.ok(fs.existsSync(path.join(root, "browser-extension", file)), file);
});
