// The tuning page: the picture, the sliders, the before/after view and the
// command lines. The filter runs in page_worker.js; this thread only
// decodes pictures, draws and keeps at most one request in flight, sending
// the newest settings when it returns.
'use strict';

const kMaxSide = 8192;
const kMaxPixels = 36e6;  // an 8K frame fits, with memory left for the planes
const kZooms = [1, 2, 4, 8];

const $ = (id) => document.getElementById(id);
const worker = new Worker('page_worker.js');
// The worker draws the sharpened picture itself.
const afterCanvas = $('after').transferControlToOffscreen();
worker.postMessage({type: 'canvas', canvas: afterCanvas}, [afterCanvas]);

// What the tests and the curious can read: the module's sliders, the last
// picture shown and how long its update took, and its sharpened pixels.
const pixelRequests = [];
const page = window.korvexPage = {
  ready: false,
  sliders: null,
  settings: [],
  last: null,
  updates: 0,
  refusals: 0,
  pixels: () => new Promise((resolve) => {
    pixelRequests.push(resolve);
    worker.postMessage({type: 'pixels'});
  }),
};

let picture = null;         // {name, width, height} of the picture shown
let waiting = null;         // a picture not yet sent: {name, imageData}, or {demo: true}
let pictureRequest = null;  // the request that brings a new picture in: {id, name, imageData}
let busy = false;
let settingsChanged = false;
let nextId = 0;
let sentAt = 0;
let view = {zoom: 1, x: 0, y: 0, divider: 0.5};

function showMessage(text) {
  $('message').textContent = text;
  $('message').hidden = !text;
}

function refuse(text) {
  showMessage(text);
  page.refusals += 1;
}

// --- Requests to the worker -------------------------------------------------

function pump() {
  if (busy || !page.ready) return;
  if (waiting) {
    const {name, imageData, demo} = waiting;
    waiting = null;
    pictureRequest = {id: ++nextId, name, imageData};
    busy = true;
    sentAt = performance.now();
    if (demo) {
      worker.postMessage({type: 'demo', id: pictureRequest.id, settings: page.settings.slice()});
    } else {
      const rgba = imageData.data.slice().buffer;
      worker.postMessage(
          {
            type: 'picture',
            id: pictureRequest.id,
            width: imageData.width,
            height: imageData.height,
            rgba,
            settings: page.settings.slice()
          },
          [rgba]);
    }
  } else if (settingsChanged && picture) {
    settingsChanged = false;
    busy = true;
    sentAt = performance.now();
    worker.postMessage({type: 'sharpen', id: ++nextId, settings: page.settings.slice()});
  }
}

function showPicture(name, imageData) {
  $('before').width = imageData.width;
  $('before').height = imageData.height;
  $('before').getContext('2d').putImageData(imageData, 0, 0);
  picture = {name, width: imageData.width, height: imageData.height};
  fitView();
}

function onResult(result) {
  if (pictureRequest && result.id === pictureRequest.id) {
    showPicture(pictureRequest.name, pictureRequest.imageData);
    pictureRequest = null;
    $('download').disabled = false;
  }
  const updateMs = performance.now() - sentAt;
  page.last = {
    width: result.width,
    height: result.height,
    settings: result.settings,
    updateMs,
    engineMs: result.engineMs
  };
  page.updates += 1;
  $('timing').textContent = `${result.width}x${result.height}: updated in ${updateMs.toFixed(1)} ms ` +
      `(filter ${result.engineMs.toFixed(1)} ms)`;
  showCommands();
}

worker.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'ready') {
    // The module names itself (Vandrel) in its table; say what that name is.
    $('module').textContent =
        `${message.information}: korvex's filter module, by the name it gives itself, in WebAssembly`;
    buildSliders(message.sliders);
    page.ready = true;
    waiting = {name: null, demo: true};
    pump();
  } else if (message.type === 'picture') {
    // The demo scene, made in the worker: its pixels come first.
    pictureRequest.imageData =
        new ImageData(new Uint8ClampedArray(message.rgba), message.width, message.height);
  } else if (message.type === 'result') {
    busy = false;
    onResult(message);
    pump();
  } else if (message.type === 'pixels') {
    pixelRequests.shift()(new Uint8Array(message.rgba));
  } else if (message.type === 'png') {
    saveBlob(message.blob);
  } else if (message.type === 'error') {
    if (message.id !== undefined) busy = false;
    if (pictureRequest && message.id === pictureRequest.id) {
      refuse(
          `${pictureRequest.name || 'The demo scene'} could not be opened: ${message.message}. ` +
          'The previous picture stays.');
      pictureRequest = null;
    } else {
      showMessage(message.message);
    }
    pump();
  }
};
worker.onerror = (event) => showMessage('The filter stopped: ' + (event.message || 'unknown error'));

// --- Opening pictures ---------------------------------------------------------

function checkSize(width, height) {
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels) {
    throw new RangeError(
        `it is ${width}x${height} pixels; the page takes up to ${kMaxSide} pixels a side and ` +
        `${kMaxPixels / 1e6} megapixels`);
  }
}

async function decode(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const info = korvexPngAlpha.header(bytes);
  if (info) checkSize(info.width, info.height);
  const withAlpha = await korvexPngAlpha.decode(bytes);
  if (withAlpha) return withAlpha;
  // No colour conversion: the samples as stored, as the korvex tool reads
  // them. Without alpha nothing is lost on the way through a canvas.
  const bitmap =
      await createImageBitmap(new Blob([bytes]), {premultiplyAlpha: 'none', colorSpaceConversion: 'none'});
  try {
    checkSize(bitmap.width, bitmap.height);
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.drawImage(bitmap, 0, 0);
    return context.getImageData(0, 0, bitmap.width, bitmap.height);
  } finally {
    bitmap.close();
  }
}

async function openFile(file) {
  if (!file) return;
  if (!/^image\/(png|jpeg)$/.test(file.type) && !/\.(png|jpe?g)$/i.test(file.name)) {
    refuse(`${file.name} is not a PNG or JPEG picture. The previous picture stays.`);
    return;
  }
  let imageData;
  try {
    imageData = await decode(file);
  } catch (error) {
    const why = error instanceof RangeError ? error.message : 'it is damaged, or not a PNG or JPEG picture';
    refuse(`${file.name} could not be opened: ${why}. The previous picture stays.`);
    return;
  }
  showMessage('');
  waiting = {name: file.name, imageData};
  pump();
}

$('file').addEventListener('change', (event) => {
  openFile(event.target.files[0]);
  event.target.value = '';
});
$('demo').addEventListener('click', () => {
  waiting = {name: null, demo: true};
  pump();
});
$('view').addEventListener('dragover', (event) => {
  event.preventDefault();
  $('view').classList.add('dropping');
});
$('view').addEventListener('dragleave', () => $('view').classList.remove('dropping'));
$('view').addEventListener('drop', (event) => {
  event.preventDefault();
  $('view').classList.remove('dropping');
  openFile(event.dataTransfer.files[0]);
});

// --- Sliders ------------------------------------------------------------------

function buildSliders(sliders) {
  page.sliders = sliders;
  page.settings = sliders.map((slider) => slider.defaultValue);
  const box = $('sliders');
  box.replaceChildren();
  sliders.forEach((slider, i) => {
    const row = document.createElement('div');
    row.className = 'slider';
    row.innerHTML = `<label class="name" for="slider-${slider.option}">${slider.option}</label>` +
        `<span class="label" lang="ja"></span>` +
        `<input type="range" id="slider-${slider.option}" step="1">` +
        `<input type="number" id="number-${slider.option}" step="1" aria-label="${slider.option}">` +
        `<span class="bounds"></span>`;
    row.querySelector('.name').title = `${slider.name}: ${slider.meaning}, ${slider.unit}`;
    row.querySelector('.label').textContent = slider.label;
    row.querySelector('.bounds').textContent =
        `${slider.minimum} to ${slider.maximum}, default ${slider.defaultValue}`;
    const range = row.querySelector('input[type=range]');
    const number = row.querySelector('input[type=number]');
    for (const input of [range, number]) {
      input.min = slider.minimum;
      input.max = slider.maximum;
      input.value = slider.defaultValue;
    }
    range.addEventListener('input', () => setSetting(i, Number(range.value), range));
    number.addEventListener('input', () => {
      const value = Number(number.value);
      if (number.value !== '' && Number.isInteger(value) && value >= slider.minimum &&
          value <= slider.maximum)
        setSetting(i, value, number);
    });
    number.addEventListener('change', () => {
      const value = Math.round(Number(number.value));
      number.value = Number.isFinite(value) ? Math.min(Math.max(value, slider.minimum), slider.maximum) :
                                              page.settings[i];
      setSetting(i, Number(number.value), number);
    });
    box.append(row);
  });
  showCommands();
}

function setSetting(index, value, from) {
  const option = page.sliders[index].option;
  for (const input of [$('slider-' + option), $('number-' + option)])
    if (input !== from) input.value = value;
  if (page.settings[index] === value) return;
  page.settings[index] = value;
  showCommands();
  settingsChanged = true;
  pump();
}

// --- Command lines ------------------------------------------------------------

function showCommands() {
  if (!page.sliders) return;
  const lines = korvexCommandLines.make(page.settings, page.sliders, picture ? picture.name : null);
  for (const tool of ['korvex', 'ffmpeg', 'melt']) $('command-' + tool).textContent = lines[tool];
}

for (const button of document.querySelectorAll('[data-copy]')) {
  button.addEventListener('click', async () => {
    const code = $('command-' + button.dataset.copy);
    try {
      await navigator.clipboard.writeText(code.textContent);
      button.textContent = 'Copied';
    } catch (error) {
      // Without clipboard access the command is selected to copy by hand.
      getSelection().selectAllChildren(code);
      button.textContent = 'Selected';
    }
    setTimeout(() => (button.textContent = 'Copy'), 1500);
  });
}

// --- Download -----------------------------------------------------------------

$('download').addEventListener('click', () => worker.postMessage({type: 'png'}));

function saveBlob(blob) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  const stem = picture && picture.name ? picture.name.replace(/\.[^.]*$/, '') : 'korvex-demo';
  link.download = `${stem}-sharp.png`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// --- The view: zoom, panning and the divider ------------------------------------

function viewSize() {
  const box = $('view').getBoundingClientRect();
  return {width: box.width, height: box.height};
}

// A picture smaller than the view stays centred; a larger one cannot be
// dragged past its edges.
function clampPan() {
  const size = viewSize();
  for (const [axis, extent, length] of [
           ['x', size.width, picture.width], ['y', size.height, picture.height]]) {
    const shown = length * view.zoom;
    view[axis] = shown <= extent ? Math.round((extent - shown) / 2) :
                                   Math.round(Math.min(0, Math.max(extent - shown, view[axis])));
  }
}

function layout() {
  if (!picture) return;
  clampPan();
  const transform = `translate(${view.x}px, ${view.y}px) scale(${view.zoom})`;
  $('before-stage').style.transform = transform;
  $('after-stage').style.transform = transform;
  const dividerAt = Math.round(view.divider * viewSize().width);
  $('after-clip').style.clipPath = `inset(0 0 0 ${dividerAt}px)`;
  $('divider').style.left = `${dividerAt}px`;
}

function fitView() {
  view.zoom = 1;
  view.x = 0;
  view.y = 0;
  showZoom();
  layout();
}

function setZoom(zoom) {
  const size = viewSize();
  // Keeps the picture's point at the view's centre where it is.
  const centreX = (size.width / 2 - view.x) / view.zoom;
  const centreY = (size.height / 2 - view.y) / view.zoom;
  view.zoom = zoom;
  view.x = size.width / 2 - centreX * zoom;
  view.y = size.height / 2 - centreY * zoom;
  showZoom();
  layout();
}

function showZoom() {
  for (const button of document.querySelectorAll('[data-zoom]'))
    button.classList.toggle('chosen', Number(button.dataset.zoom) === view.zoom);
}

for (const button of document.querySelectorAll('[data-zoom]'))
  button.addEventListener('click', () => setZoom(Number(button.dataset.zoom)));

$('view').addEventListener('pointerdown', (event) => {
  if (!picture || event.button !== 0) return;
  const onDivider = event.target.closest('#divider') !== null;
  const start = {x: event.clientX, y: event.clientY, viewX: view.x, viewY: view.y};
  const box = $('view').getBoundingClientRect();
  $('view').setPointerCapture(event.pointerId);
  $('view').classList.toggle('panning', !onDivider);
  const move = (e) => {
    if (onDivider) {
      view.divider = Math.min(1, Math.max(0, (e.clientX - box.left) / box.width));
    } else {
      view.x = start.viewX + e.clientX - start.x;
      view.y = start.viewY + e.clientY - start.y;
    }
    layout();
  };
  const end = () => {
    $('view').removeEventListener('pointermove', move);
    $('view').classList.remove('panning');
  };
  $('view').addEventListener('pointermove', move);
  $('view').addEventListener('pointerup', end, {once: true});
  $('view').addEventListener('pointercancel', end, {once: true});
});

$('view').addEventListener('wheel', (event) => {
  if (!picture) return;
  event.preventDefault();
  const at = kZooms.indexOf(view.zoom) + (event.deltaY < 0 ? 1 : -1);
  if (at >= 0 && at < kZooms.length) setZoom(kZooms[at]);
}, {passive: false});

window.addEventListener('resize', layout);
