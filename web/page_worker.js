// The page's worker: the module in WebAssembly, the current picture, and the
// PNG of the sharpened one. The page sends one request at a time and keeps
// only the newest settings while one runs, so nothing queues up here.
'use strict';

importScripts('korvex_page.js');

let korvex = null;
let sharpened = null;  // where the last result lies in the module's memory
let after = null;      // the page's "after" canvas, drawn from here

function reply(message, transfer) {
  self.postMessage(message, transfer || []);
}

function shiftJis(pointer) {
  const heap = korvex.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0) ++end;
  return new TextDecoder('shift_jis').decode(heap.slice(pointer, end));
}

function describe() {
  const sliders = [];
  for (let i = 0; i < korvex._korvexPageSliderCount(); ++i) {
    sliders.push({
      option: korvex.UTF8ToString(korvex._korvexPageSliderOption(i)),
      name: korvex.UTF8ToString(korvex._korvexPageSliderName(i)),
      meaning: korvex.UTF8ToString(korvex._korvexPageSliderMeaning(i)),
      unit: korvex.UTF8ToString(korvex._korvexPageSliderUnit(i)),
      label: shiftJis(korvex._korvexPageSliderLabel(i)),
      defaultValue: korvex._korvexPageSliderDefault(i),
      minimum: korvex._korvexPageSliderMinimum(i),
      maximum: korvex._korvexPageSliderMaximum(i),
    });
  }
  return {
    type: 'ready',
    name: shiftJis(korvex._korvexPageName()),
    information: shiftJis(korvex._korvexPageInformation()),
    sliders,
  };
}

function pixelsAt(pointer) {
  const bytes = korvex._korvexPageWidth() * korvex._korvexPageHeight() * 4;
  return korvex.HEAPU8.slice(pointer, pointer + bytes);
}

// The result goes straight from the module's memory into the canvas: no
// copy of the picture crosses to the page.
function sharpen(id, settings) {
  const start = performance.now();
  const pointer = korvex._korvexPageSharpen(settings[0], settings[1], settings[2]);
  const engineMs = performance.now() - start;
  const width = korvex._korvexPageWidth();
  const height = korvex._korvexPageHeight();
  sharpened = {width, height, pointer};
  if (after.canvas.width !== width || after.canvas.height !== height) {
    after.canvas.width = width;
    after.canvas.height = height;
  }
  const pixels = new Uint8ClampedArray(korvex.HEAPU8.buffer, pointer, width * height * 4);
  after.putImageData(new ImageData(pixels, width, height), 0, 0);
  reply({type: 'result', id, settings, width, height, engineMs});
}

// --- PNG of the sharpened picture: written here rather than through a
// canvas, which would round the colours of translucent pixels.

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const out = new Uint8Array(12 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

// 8-bit RGB when every pixel is opaque (as the tool writes an RGB picture),
// RGBA otherwise; rows unfiltered, compressed by the browser's zlib stream.
async function encodePng({width, height, pointer}) {
  const pixels = pixelsAt(pointer);
  let opaque = true;
  for (let i = 3; i < pixels.length && opaque; i += 4) opaque = pixels[i] === 255;
  const channels = opaque ? 3 : 4;
  const rowBytes = width * channels + 1;
  const raw = new Uint8Array(rowBytes * height);
  for (let y = 0; y < height; ++y) {
    let at = y * rowBytes + 1;
    let from = y * width * 4;
    for (let x = 0; x < width; ++x, from += 4) {
      raw[at++] = pixels[from];
      raw[at++] = pixels[from + 1];
      raw[at++] = pixels[from + 2];
      if (!opaque) raw[at++] = pixels[from + 3];
    }
  }
  const zlib = new Uint8Array(
      await new Response(new Blob([raw]).stream().pipeThrough(new CompressionStream('deflate')))
          .arrayBuffer());
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header.set([8, opaque ? 2 : 6, 0, 0, 0], 8);
  const signature = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return new Blob(
      [signature, chunk('IHDR', header), chunk('IDAT', zlib), chunk('IEND', new Uint8Array(0))],
      {type: 'image/png'});
}

self.onmessage = async (event) => {
  const message = event.data;
  try {
    if (message.type === 'picture') {
      const pointer = korvex._korvexPageReserve(message.width, message.height);
      if (pointer === 0)
        throw new Error('no memory for a ' + message.width + 'x' + message.height + ' picture');
      korvex.HEAPU8.set(new Uint8Array(message.rgba), pointer);
      korvex._korvexPageAccept();
      sharpen(message.id, message.settings);
    } else if (message.type === 'demo') {
      const pointer = korvex._korvexPageDemo();
      const original = pixelsAt(pointer);
      reply(
          {
            type: 'picture',
            width: korvex._korvexPageWidth(),
            height: korvex._korvexPageHeight(),
            rgba: original.buffer
          },
          [original.buffer]);
      sharpen(message.id, message.settings);
    } else if (message.type === 'sharpen') {
      sharpen(message.id, message.settings);
    } else if (message.type === 'canvas') {
      after = message.canvas.getContext('2d');
    } else if (message.type === 'pixels') {
      const pixels = pixelsAt(sharpened.pointer);
      reply({type: 'pixels', rgba: pixels.buffer}, [pixels.buffer]);
    } else if (message.type === 'png') {
      reply({type: 'png', blob: await encodePng(sharpened)});
    }
  } catch (error) {
    // A C++ exception arrives as a bare number: only a failed allocation throws.
    const text = error instanceof Error ? error.message : 'not enough memory for this picture';
    reply({type: 'error', id: message.id, request: message.type, message: text});
  }
};

createKorvexModule()
    .then((module) => {
      korvex = module;
      if (!korvex._korvexPageOpen()) throw new Error(korvex.UTF8ToString(korvex._korvexPageError()));
      reply(describe());
    })
    .catch(
        (error) =>
            reply({type: 'error', message: 'The filter module did not start: ' + (error.message || error)}));
