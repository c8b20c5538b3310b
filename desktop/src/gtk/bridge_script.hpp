// The script that runs before the page's own scripts in the app's top-level page: the shell's
// presence flag and the command bridge over the "veltrimIpc" message channel.
//
// Each document's bridge makes a key of its own and hands it to the shell in its first message;
// the shell then answers only messages that carry this key, so a frame inside the page (which
// sees the channel but not the key) cannot send commands. A raw body travels as Base64 text in
// numbered parts ahead of the JSON text of its command, so that only the small command is
// parsed; each part names its command, which the shell checks before it keeps the part, and the
// command says how many parts its body came in.
#pragma once

namespace veltrim::platform::gtk {

inline constexpr const char* kBridgeChannel = "veltrimIpc";

inline constexpr const char* kBridgeScript = R"JS((() => {
  if (window.top !== window) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.veltrimIpc;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const words = crypto.getRandomValues(new Uint32Array(4));
  const key = Array.from(words, (w) => w.toString(16).padStart(8, '0')).join('');
  post({ hello: key }).catch(() => {});
  // A raw body goes ahead of its command in parts of this many bytes, each answered before the
  // next is sent, so that no single message holds the shell up.
  const PART = 0x30000;
  let transfers = 0;
  const invoke = (command, payload, options) => {
    let message;
    let raw = false;
    try {
      const headers = {};
      const given = options && options.headers;
      if (given instanceof Headers) {
        given.forEach((value, name) => { headers[name] = String(value); });
      } else if (given) {
        for (const name of Object.keys(given)) headers[name] = String(given[name]);
      }
      raw = payload instanceof Uint8Array;
      message = {
        key,
        text: JSON.stringify({ cmd: String(command), args: raw || payload === undefined ? null : payload, headers }),
      };
    } catch (error) {
      return Promise.reject(new Error('invalid command arguments'));
    }
    const send = async () => {
      if (raw) {
        const transfer = ++transfers;
        let index = 0;
        for (let i = 0; i < payload.length; i += PART, index++) {
          await post({ key, cmd: String(command), transfer, index, part: toBase64(payload.subarray(i, i + PART)) });
        }
        message.transfer = transfer;
        message.parts = index;
      }
      return post(message);
    };
    return send().then(
      (answer) => (typeof answer === 'string' ? JSON.parse(answer) : null),
      (error) => {
        throw new Error(error && typeof error.message === 'string' ? error.message : String(error));
      },
    );
  };
  Object.defineProperty(window, '__VELTRIM_SHELL__', { value: true, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(window, '__VELTRIM_IPC__', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
)JS";

}  // namespace veltrim::platform::gtk
