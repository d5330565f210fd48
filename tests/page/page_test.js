#!/usr/bin/env node
// The tuning page in a real browser: headless Chromium loads it from a
// local server, opens test pictures, moves the sliders (to their bounds
// among other values) and reads the sharpened pixels back, which must equal
// the korvex tool's PNG output for the same picture and settings. Also bad
// input, the download, the view's controls and the command lines; prints
// the update time at 1920x1080 and keeps a screenshot in build/page-test/.
//
//   ctest --preset wasm -L page       (after the native and wasm builds)
'use strict';

const {spawn, execFileSync} = require('child_process');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');
const commandLines = require('../../web/command_lines.js');

const root = path.resolve(__dirname, '../..');
const pageDir = process.env.KORVEX_PAGE_DIR || path.join(root, 'build/wasm/page');
const korvex = process.env.KORVEX_TOOL || path.join(root, 'build/native/korvex');
const work = path.join(root, 'build/page-test');
const chromium = process.env.KORVEX_CHROMIUM || '/usr/bin/chromium';
const seed = Number(process.env.KORVEX_SEED || Math.floor(Math.random() * 2 ** 31));

let failures = 0;
function check(ok, what) {
  if (!ok) ++failures;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
}

// --- Test pictures -------------------------------------------------------------

// A small seeded generator, so that a failing picture can be made again.
function random(state) {
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = Math.imul(state ^ (state >>> 15), state | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Smooth shapes with edges and noise, so that every setting changes some
// pixels and leaves others; alpha from fully transparent to opaque.
function makePixels(width, height, channels, next) {
  const pixels = Buffer.alloc(width * height * channels);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const at = (y * width + x) * channels;
      const edge = ((x >> 3) + (y >> 4)) % 2 ? 60 : 0;
      for (let c = 0; c < channels; ++c) {
        const base = 90 + 70 * Math.sin((x * (c + 1)) / 9 + y / 13) + edge + 12 * next();
        pixels[at + c] = Math.max(0, Math.min(255, Math.round(base)));
      }
      const alpha = channels === 2 || channels === 4;
      if (alpha) pixels[at + channels - 1] = (x * 7 + y * 3) % 256 === 0 ? 0 : Math.floor(next() * 256);
    }
  return pixels;
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), body.length + 4);
  return out;
}

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return (c ^ 0xffffffff) >>> 0;
}

// An 8-bit PNG, every row filter used in turn, Adam7 when asked.
function writePng(file, width, height, channels, pixels, interlaced) {
  const colourType = {1: 0, 2: 4, 3: 2, 4: 6}[channels];
  const passes = interlaced ?
      [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]] :
      [[0, 0, 1, 1]];
  const rows = [];
  let filter = 0;
  for (const [x0, y0, dx, dy] of passes) {
    const w = Math.ceil((width - x0) / dx);
    const h = Math.ceil((height - y0) / dy);
    if (w <= 0 || h <= 0) continue;
    let previous = Buffer.alloc(w * channels);
    for (let py = 0; py < h; ++py) {
      const row = Buffer.alloc(w * channels);
      for (let px = 0; px < w; ++px)
        pixels.copy(
            row, px * channels, ((y0 + py * dy) * width + x0 + px * dx) * channels,
            ((y0 + py * dy) * width + x0 + px * dx + 1) * channels);
      const out = Buffer.alloc(w * channels + 1);
      out[0] = filter;
      for (let i = 0; i < row.length; ++i) {
        const a = i >= channels ? row[i - channels] : 0;
        const b = previous[i];
        const c = i >= channels ? previous[i - channels] : 0;
        const p = a + b - c;
        const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a :
            Math.abs(p - b) <= Math.abs(p - c)                                                 ? b :
                                                                                                 c;
        const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
        out[i + 1] = (row[i] - predicted) & 0xff;
      }
      rows.push(out);
      previous = row;
      filter = (filter + 1) % 5;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, colourType, 0, 0, interlaced ? 1 : 0], 8);
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))
  ]));
}

function ffmpeg(...args) {
  execFileSync('ffmpeg', ['-v', 'error', '-y', ...args], {stdio: ['ignore', 'ignore', 'inherit']});
}

// Any PNG as 8-bit RGBA, through ffmpeg's decoder.
function rgbaOf(file) {
  return execFileSync(
      'ffmpeg', ['-v', 'error', '-i', file, '-f', 'rawvideo', '-pix_fmt', 'rgba', '-'], {maxBuffer: 1 << 28});
}

function toRgba(pixels, channels) {
  const out = Buffer.alloc((pixels.length / channels) * 4);
  for (let p = 0, q = 0; p < pixels.length; p += channels, q += 4) {
    const gray = channels <= 2;
    out[q] = pixels[p];
    out[q + 1] = pixels[p + (gray ? 0 : 1)];
    out[q + 2] = pixels[p + (gray ? 0 : 2)];
    out[q + 3] = channels === 2 || channels === 4 ? pixels[p + channels - 1] : 255;
  }
  return out;
}

function makePictures() {
  fs.rmSync(work, {recursive: true, force: true});
  fs.mkdirSync(work, {recursive: true});
  const next = random(seed);
  const at = (name) => path.join(work, name);
  const made = {};
  for (const [name, width, height, channels, interlaced] of [
           ['alpha.png', 203, 119, 4, false], ['gray-alpha-interlaced.png', 77, 53, 2, true],
           ['rgba-interlaced.png', 45, 31, 4, true], ['gray.png', 64, 40, 1, false]]) {
    const pixels = makePixels(width, height, channels, next);
    writePng(at(name), width, height, channels, pixels, interlaced);
    made[name] = toRgba(pixels, channels);
  }
  ffmpeg(
      '-f', 'lavfi', '-i', 'testsrc2=size=256x160', '-frames:v', '1', '-vf', 'scale=251:157', '-pix_fmt',
      'rgb24', at('rgb.png'));
  ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=1920x1080', '-frames:v', '1', '-pix_fmt', 'rgb24', at('hd.png'));
  ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x180', '-frames:v', '1', at('photo.jpg'));
  ffmpeg(
      '-f', 'lavfi', '-i', 'color=gray:size=8200x16', '-frames:v', '1', '-pix_fmt', 'rgb24',
      at('too-wide.png'));
  fs.writeFileSync(at('not-a-picture.png'), 'this is text, not a PNG\n');
  const alpha = fs.readFileSync(at('alpha.png'));
  fs.writeFileSync(at('cut-short.png'), alpha.subarray(0, alpha.length >> 1));
  fs.writeFileSync(at('animation.gif'), 'GIF89a');
  // The comparisons below read the tool's PNGs through ffmpeg: it must read
  // our own pictures as they were made.
  for (const name of Object.keys(made))
    check(rgbaOf(at(name)).equals(made[name]), `ffmpeg reads ${name} as it was made`);
  return at;
}

function toolOutput(input, settings, output) {
  execFileSync(korvex, [
    '-q', '-y', '--amount', settings[0], '--range', settings[1], '--threshold', settings[2], input, output
  ].map(String));
  return rgbaOf(output);
}

function firstDifference(want, got, width) {
  if (want.length !== got.length) return `${got.length} bytes where ${want.length} were expected`;
  for (let i = 0; i < want.length; ++i) {
    if (want[i] === got[i]) continue;
    const p = i >> 2;
    const pixel = (b) => `[${[...b.subarray(p * 4, p * 4 + 4)].join(', ')}]`;
    return `first difference at (${p % width}, ${Math.floor(p / width)}): tool ${pixel(want)}, page ${
        pixel(got)}`;
  }
  return null;
}

// --- The server and the browser -------------------------------------------------

function startServer() {
  return new Promise((resolve, reject) => {
    const server = spawn(
        'python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '-d', pageDir],
        {stdio: ['ignore', 'pipe', 'pipe']});
    let said = '';
    server.stdout.on('data', (data) => {
      said += data;
      const port = /port (\d+)/.exec(said);
      if (port) resolve({server, address: `http://127.0.0.1:${port[1]}/`});
    });
    server.on('exit', (code) => reject(new SetupError(`the page's server ended (status ${code})`)));
  });
}

// Setting up failed: said in one message, without a stack.
class SetupError extends Error {}

async function startBrowser() {
  const profile = fs.mkdtempSync(path.join(work, 'profile-'));
  try {
    return await puppeteer.launch({
      executablePath: chromium,
      headless: true,
      args: [
        '--no-sandbox', '--headless', '--disable-gpu', '--disable-dev-shm-usage', '--disable-quic',
        '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
        `--user-data-dir=${profile}`
      ],
    });
  } catch (error) {
    throw new SetupError(
        `chromium could not start (${chromium}): ${error.message.split('\n')[0]}\n` +
        '     The page test needs Debian\'s chromium: scripts/bootstrap test installs it.');
  }
}

// --- Driving the page --------------------------------------------------------------

async function openPicture(page, file) {
  const before = await page.evaluate(() => [window.korvexPage.updates, window.korvexPage.refusals]);
  const input = await page.$('#file');
  await input.uploadFile(file);
  await page.waitForFunction(
      (n) => window.korvexPage.updates > n[0] || window.korvexPage.refusals > n[1], {timeout: 60000}, before);
}

// Sets the sliders as a user would: by the slider itself or its number field.
async function setSettings(page, settings, through) {
  await page.evaluate((settings, through) => {
    ['amount', 'range', 'threshold'].forEach((name, i) => {
      const input = document.getElementById(`${through}-${name}`);
      input.value = settings[i];
      input.dispatchEvent(new Event(through === 'slider' ? 'input' : 'change', {bubbles: true}));
    });
  }, settings, through);
  await page.waitForFunction((s) => {
    const last = window.korvexPage.last;
    return last && last.settings.every((v, i) => v === s[i]);
  }, {timeout: 60000}, settings);
}

async function shownPixels(page) {
  const text = await page.evaluate(async () => {
    const rgba = await window.korvexPage.pixels();
    let s = '';
    for (let i = 0; i < rgba.length; i += 0x8000)
      s += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(text, 'base64');
}

async function state(page) {
  return page.evaluate(
      () => ({
        message: document.getElementById('message').hidden ? '' :
                                                             document.getElementById('message').textContent,
        width: window.korvexPage.last && window.korvexPage.last.width,
        height: window.korvexPage.last && window.korvexPage.last.height,
        updates: window.korvexPage.updates,
        commands:
            ['korvex', 'ffmpeg', 'melt'].map((t) => document.getElementById(`command-${t}`).textContent),
      }));
}

const kSettings = [
  [25, 10, 50],    // the module's defaults
  [1, 1, 0],       // every lower bound
  [500, 20, 500],  // every upper bound
  [500, 20, 0],
  [60, 4, 20],
  [137, 3, 7],
];

async function comparePictures(page, at) {
  const pictures = ['rgb.png', 'alpha.png', 'gray-alpha-interlaced.png', 'rgba-interlaced.png', 'gray.png'];
  for (const name of pictures) {
    await openPicture(page, at(name));
    const {message, width} = await state(page);
    check(message === '', `${name} opens${message ? ': ' + message : ''}`);
    kSettings.forEach((settings, k) => (settings.through = k % 2 ? 'number' : 'slider'));
    for (const settings of kSettings) {
      await setSettings(page, settings, settings.through);
      const want = toolOutput(at(name), settings, at('tool-out.png'));
      const difference = firstDifference(want, await shownPixels(page), width);
      check(
          difference === null,
          `${name} at amount ${settings[0]} range ${settings[1]} threshold ${
              settings[2]} equals the tool's output` +
              (difference ? `: ${difference}` : ''));
    }
  }
}

async function checkDownload(page, at) {
  await openPicture(page, at('alpha.png'));
  await setSettings(page, [60, 4, 20], 'slider');
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: work});
  await page.click('#download');
  const file = at('alpha-sharp.png');
  for (let waited = 0; waited < 200 && !fs.existsSync(file); ++waited)
    await new Promise((r) => setTimeout(r, 100));
  if (!fs.existsSync(file)) return check(false, 'the download arrives as alpha-sharp.png');
  const png = fs.readFileSync(file);
  check(png[25] === 6, 'the download of a picture with alpha is an RGBA PNG');
  const difference =
      firstDifference(toolOutput(at('alpha.png'), [60, 4, 20], at('tool-out.png')), rgbaOf(file), 203);
  check(
      difference === null,
      'the downloaded PNG equals the tool\'s output' + (difference ? `: ${difference}` : ''));
}

async function checkBadInput(page, at) {
  await openPicture(page, at('rgb.png'));
  await setSettings(page, [60, 4, 20], 'number');
  const shown = await shownPixels(page);
  for (const [name, says] of [
           ['not-a-picture.png', 'could not be opened'], ['cut-short.png', 'could not be opened'],
           ['too-wide.png', '8200x16'], ['animation.gif', 'not a PNG or JPEG']]) {
    await openPicture(page, at(name));
    await new Promise((r) => setTimeout(r, 300));  // anything sent to the filter would have come back
    const {message, width, height} = await state(page);
    check(
        message.includes(name) && message.includes(says), `${name} is refused with a message: "${message}"`);
    check(
        width === 251 && height === 157 && (await shownPixels(page)).equals(shown),
        `after ${name} the previous picture stays`);
  }
  // Dropped on the view, as from a file manager.
  const before = (await state(page)).updates;
  await page.evaluate((bytes) => {
    const file =
        new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], 'dropped.png', {type: 'image/png'});
    const transfer = new DataTransfer();
    transfer.items.add(file);
    document.getElementById('view').dispatchEvent(
        new DragEvent('drop', {dataTransfer: transfer, bubbles: true}));
  }, fs.readFileSync(at('rgba-interlaced.png')).toString('base64'));
  await page.waitForFunction((n) => window.korvexPage.updates > n, {timeout: 60000}, before);
  const dropped = await state(page);
  check(
      dropped.width === 45 && dropped.height === 31 && dropped.commands[0].includes('dropped.png'),
      'a picture dropped on the view opens');
  await openPicture(page, at('photo.jpg'));
  const {message, width, height} = await state(page);
  check(message === '' && width === 320 && height === 180, 'a JPEG opens, and the message goes');
}

async function checkCommandLines(page) {
  await setSettings(page, [60, 4, 20], 'slider');
  const [korvexLine, ffmpegLine, meltLine] = (await state(page)).commands;
  check(korvexLine.includes('--amount 60 --range 4 --threshold 20'), `korvex command line: ${korvexLine}`);
  check(ffmpegLine.includes('frei0r=korvex:0.12|0.2|0.04'), `ffmpeg command line: ${ffmpegLine}`);
  check(
      meltLine.includes('frei0r.korvex amount=0.12 range=0.2 threshold=0.04'),
      `melt command line: ${meltLine}`);
  const context = page.browserContext();
  await context.overridePermissions(
      new URL(page.url()).origin, ['clipboard-read', 'clipboard-sanitized-write']);
  await page.click('[data-copy="ffmpeg"]');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  check(
      copied === ffmpegLine,
      `the ffmpeg line's button copies it${copied === ffmpegLine ? '' : ': ' + copied}`);
  // Every value of every slider comes back through the plug-in's rounding.
  const sliders = await page.evaluate(() => window.korvexPage.sliders);
  const lost = [];
  sliders.forEach((slider, i) => {
    for (let v = slider.minimum; v <= slider.maximum; ++v) {
      const p = Number(commandLines.position(v, slider));
      const setting = Math.min(Math.max(Math.round(p * slider.maximum), slider.minimum), slider.maximum);
      if (setting !== v)
        lost.push(`slider ${i} at ${v}`);
    }
  });
  check(
      lost.length === 0,
      'every slider value survives the plug-in\'s mapping' + (lost.length ? `: ${lost[0]}` : ''));
}

async function checkSliders(page) {
  const sliders = await page.evaluate(() => window.korvexPage.sliders);
  const info = execFileSync(korvex, ['--info']).toString();
  const helpText = execFileSync(korvex, ['--help']).toString().replace(/\s+/g, ' ');
  ['amount', 'range', 'threshold'].forEach((name, i) => {
    const s = sliders[i];
    const line =
        `--${name}`.padEnd(12) + ` default  ${s.defaultValue}, from ${s.minimum} to ${s.maximum}  ${s.label}`;
    check(info.includes(line), `the page's ${name} slider is the module's: ${line.trim()}`);
    // The names and meanings come from the module's build, as the tool's do.
    const help = `--${s.option} N ${s.meaning}, ${s.unit}`;
    check(s.option === name && s.name && helpText.includes(help), `the page's ${name} slider is the tool's: ${help}`);
  });
  const fields = await page.evaluate(() => ['amount', 'range', 'threshold'].map((n) => {
    const slider = document.getElementById(`slider-${n}`);
    return [Number(slider.min), Number(slider.max), Number(slider.value)];
  }));
  check(
      fields.every(
          (f, i) =>
              f[0] === sliders[i].minimum && f[1] === sliders[i].maximum && f[2] === sliders[i].defaultValue),
      'the sliders take their bounds and defaults from the module');
}

async function checkView(page) {
  await page.click('[data-zoom="8"]');
  const zoomed =
      await page.evaluate(() => ({
                            transform: document.getElementById('after-stage').style.transform,
                            rendering: getComputedStyle(document.getElementById('after')).imageRendering,
                          }));
  check(
      zoomed.transform.includes('scale(8)') && zoomed.rendering === 'pixelated',
      `8x zoom shows pixels unsmoothed (${zoomed.transform}, ${zoomed.rendering})`);
  const box = await (await page.$('#view')).boundingBox();
  await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.7);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.3 + 120, box.y + box.height * 0.7 + 40, {steps: 4});
  await page.mouse.up();
  const panned = await page.evaluate(() => document.getElementById('after-stage').style.transform);
  check(panned !== zoomed.transform, `dragging the view pans it (${panned})`);
  const divider = await (await page.$('#divider')).boundingBox();
  await page.mouse.move(divider.x + 1, divider.y + divider.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.25, divider.y + divider.height / 2, {steps: 4});
  await page.mouse.up();
  const moved = await (await page.$('#divider')).boundingBox();
  check(Math.abs(moved.x - (box.x + box.width * 0.25)) < 4, 'the divider follows the drag');
  await page.click('[data-zoom="1"]');
}

// The time from a slider's move to the sharpened picture drawn, at 1920x1080;
// printed, never judged here.
async function timeUpdates(page, at) {
  await openPicture(page, at('hd.png'));
  await setSettings(page, [25, 10, 50], 'slider');
  const hd = toolOutput(at('hd.png'), [25, 10, 50], at('tool-out.png'));
  const difference = firstDifference(hd, await shownPixels(page), 1920);
  check(
      difference === null,
      'hd.png (1920x1080) equals the tool\'s output' + (difference ? `: ${difference}` : ''));
  const updates = [];
  const filter = [];
  for (let amount = 26; amount <= 45; ++amount) {
    await setSettings(page, [amount, 10, 50], 'slider');
    const last =
        await page.evaluate(() => ({u: window.korvexPage.last.updateMs, e: window.korvexPage.last.engineMs}));
    updates.push(last.u);
    filter.push(last.e);
  }
  const median = (list) => [...list].sort((a, b) => a - b)[list.length >> 1].toFixed(1);
  console.log(
      `     1920x1080 update, slider moved to picture drawn: median ${median(updates)} ms, ` +
      `max ${Math.max(...updates).toFixed(1)} ms; the filter alone (conversion and module, one thread): ` +
      `median ${median(filter)} ms (20 updates)`);

  // A drag sends many values while one update runs: the newest wins and
  // the ones between are skipped.
  const before = (await state(page)).updates;
  await page.evaluate(() => {
    const slider = document.getElementById('slider-amount');
    for (let v = 100; v < 130; ++v) {
      slider.value = v;
      slider.dispatchEvent(new Event('input', {bubbles: true}));
    }
  });
  await page.waitForFunction(() => window.korvexPage.last.settings[0] === 129, {timeout: 60000});
  const after = (await state(page)).updates;
  check(
      after - before <= 2,
      `30 slider moves during an update give ${after - before} updates, the last at 129`);
}

async function main() {
  for (const needed of [path.join(pageDir, 'index.html'), path.join(pageDir, 'korvex_page.wasm'), korvex])
    if (!fs.existsSync(needed))
      throw new SetupError(`${needed} is missing: build the native and wasm presets first`);
  console.log(`page test, seed ${seed} (KORVEX_SEED=${seed} makes the same pictures)`);
  const at = makePictures();
  const {server, address} = await startServer();
  let browser = null;
  try {
    browser = await startBrowser();
    const page = await browser.newPage();
    await page.setViewport({width: 1280, height: 900});
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(address + 'index.html');
    await page.waitForFunction(() => window.korvexPage && window.korvexPage.updates >= 1, {timeout: 60000});
    check((await state(page)).width === 320, 'the page starts with the demo scene, sharpened');

    await checkSliders(page);
    await comparePictures(page, at);
    await checkDownload(page, at);
    await checkBadInput(page, at);
    await checkCommandLines(page);
    await timeUpdates(page, at);

    await page.click('#demo');
    await page.waitForFunction(() => window.korvexPage.last.width === 320, {timeout: 60000});
    await setSettings(page, [120, 3, 20], 'slider');
    await page.click('[data-zoom="2"]');
    await page.screenshot({path: at('page.png')});
    console.log(`     screenshot: ${at('page.png')}`);
    await checkView(page);
    check(errors.length === 0, 'no script errors on the page' + (errors.length ? `: ${errors[0]}` : ''));
  } finally {
    if (browser) await browser.close();
    server.kill();
  }
  console.log(failures === 0 ? 'page test passed' : `page test: ${failures} failed (seed ${seed})`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(`FAIL ${error instanceof SetupError ? error.message : error.stack || error}`);
  process.exit(1);
});
