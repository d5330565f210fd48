// PNGs with an alpha channel, read here: the browser's decoders premultiply
// the colour by alpha and lose the colour of translucent pixels, which the
// korvex tool keeps. Pictures without alpha go through the browser, exactly.
'use strict';

const korvexPngAlpha = (() => {
  const kSignature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  const kGrayAlpha = 4;
  const kRgbAlpha = 6;
  // Adam7: where each pass starts and how far apart its pixels lie.
  const kPasses =
      [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]];

  function isPng(bytes) {
    return bytes.length >= 8 && kSignature.every((b, i) => bytes[i] === b);
  }

  // Width, height, depth, colour type and interlace, or null when the
  // header is not there.
  function header(bytes) {
    if (!isPng(bytes) || bytes.length < 33) return null;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (String.fromCharCode(...bytes.subarray(12, 16)) !== 'IHDR') return null;
    return {
      width: view.getUint32(16),
      height: view.getUint32(20),
      depth: bytes[24],
      colourType: bytes[25],
      interlace: bytes[28]
    };
  }

  function compressedData(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const parts = [];
    for (let at = 8; at + 8 <= bytes.length;) {
      const length = view.getUint32(at);
      const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
      if (at + 12 + length > bytes.length) throw new Error('cut short');
      if (type === 'IDAT') parts.push(bytes.subarray(at + 8, at + 8 + length));
      if (type === 'IEND') break;
      at += 12 + length;
    }
    return new Blob(parts);
  }

  async function inflate(blob) {
    const stream = blob.stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  function paeth(a, b, c) {
    const p = a + b - c;
    const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  }

  // Undoes the row filters of a width x height image in place; returns
  // where its data ends.
  function unfilter(data, at, width, height, bpp) {
    const rowBytes = width * bpp;
    for (let y = 0; y < height; ++y, at += rowBytes + 1) {
      const filter = data[at];
      const row = at + 1;
      const previous = y > 0 ? row - rowBytes - 1 : -1;
      if (row + rowBytes > data.length) throw new Error('cut short');
      for (let i = 0; i < rowBytes; ++i) {
        const left = i >= bpp ? data[row + i - bpp] : 0;
        const up = previous >= 0 ? data[previous + i] : 0;
        const upLeft = previous >= 0 && i >= bpp ? data[previous + i - bpp] : 0;
        const predicted = filter === 0 ? 0 :
            filter === 1               ? left :
            filter === 2               ? up :
            filter === 3               ? (left + up) >> 1 :
            filter === 4               ? paeth(left, up, upLeft) :
                                         -1;
        if (predicted < 0) throw new Error('unknown row filter');
        data[row + i] = (data[row + i] + predicted) & 0xff;
      }
    }
    return at;
  }

  // ImageData for an 8-bit PNG with an alpha channel; null for any other
  // picture, which the browser decodes without loss. Throws on a damaged one.
  async function decode(bytes) {
    const info = header(bytes);
    if (!info || info.depth !== 8 || (info.colourType !== kGrayAlpha && info.colourType !== kRgbAlpha))
      return null;
    const {width, height} = info;
    const channels = info.colourType === kRgbAlpha ? 4 : 2;
    const data = await inflate(compressedData(bytes));
    const rgba = new Uint8ClampedArray(width * height * 4);
    const put = (x, y, from) => {
      const to = (y * width + x) * 4;
      if (channels === 4) {
        rgba.set(data.subarray(from, from + 4), to);
      } else {
        rgba[to] = rgba[to + 1] = rgba[to + 2] = data[from];
        rgba[to + 3] = data[from + 1];
      }
    };
    const passes = info.interlace ? kPasses : [[0, 0, 1, 1]];
    let at = 0;
    for (const [x0, y0, dx, dy] of passes) {
      const passWidth = Math.ceil((width - x0) / dx);
      const passHeight = Math.ceil((height - y0) / dy);
      if (passWidth <= 0 || passHeight <= 0) continue;
      const start = at;
      at = unfilter(data, at, passWidth, passHeight, channels);
      for (let py = 0; py < passHeight; ++py)
        for (let px = 0; px < passWidth; ++px)
          put(x0 + px * dx, y0 + py * dy, start + py * (passWidth * channels + 1) + 1 + px * channels);
    }
    return new ImageData(rgba, width, height);
  }

  return {header, decode};
})();
