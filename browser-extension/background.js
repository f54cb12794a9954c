// The toolbar button: captures the page's address and HTML and hands them to Lumetra through
// the native host. Chromium runs this as a service worker, Firefox as a background script
// that has messages.js loaded before it.
"use strict";

if (typeof importScripts === "function") importScripts("messages.js");

const extension = globalThis.browser ?? globalThis.chrome;

// Runs inside the page, so it must stand alone.
function pageHTML() {
  const doctype = document.doctype
    ? new XMLSerializer().serializeToString(document.doctype) + "\n"
    : "";
  return doctype + document.documentElement.outerHTML;
}

// Only web pages can become references; the host refuses any other address too.
function isWebPage(url) {
  return typeof url === "string" && /^https?:\/\//i.test(url);
}

async function messagesForTab(tab) {
  try {
    const [injection] = await extension.scripting.executeScript({
      target: { tabId: tab.id },
      func: pageHTML,
    });
    if (typeof injection?.result !== "string") throw new Error("the page gave no HTML");
    // Upper case, as every UUID that names a capture file.
    return captureMessages(tab.url, injection.result, crypto.randomUUID().toUpperCase());
  } catch (error) {
    return [
      debugMessage("HTML capture failed", { url: tab.url, error: String(error) }),
      fallbackMessage(tab.url, "html-capture-failed"),
    ];
  }
}

async function captureTab(tab) {
  if (!isWebPage(tab?.url)) return;
  const messages = await messagesForTab(tab);
  // One port for the whole page: separate one-shot messages would each start a host process
  // of their own, and their appends could interleave.
  const port = extension.runtime.connectNative(HOST_NAME);
  try {
    await sendAll(port, messages);
  } finally {
    port.disconnect();
  }
}

extension.action.onClicked.addListener((tab) => {
  captureTab(tab).catch((error) => console.error("Lumetra: could not hand over the page:", error));
});
