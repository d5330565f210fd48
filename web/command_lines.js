// The command lines that sharpen footage as the page shows it: the korvex
// tool with the sliders' values, and the frei0r plug-in in ffmpeg and melt
// with each value over the slider's maximum, a position from 0 to 1 as the
// plug-in takes it.
'use strict';

const korvexCommandLines = (() => {
  // The value over the slider's maximum, as short as it can be written while
  // the plug-in's rounding, p * maximum to the nearest integer, still gives
  // the value back.
  function position(value, slider) {
    if (slider.maximum <= 0) return '0';
    const exact = value / slider.maximum;
    for (let digits = 4; digits < 17; ++digits) {
      const text = String(Number(exact.toPrecision(digits)));
      if (Math.round(Number(text) * slider.maximum) === value) return text;
    }
    return String(exact);
  }

  function quoted(name) {
    return /^[\w.\/+-]+$/.test(name) ? name : '\'' + name.replace(/'/g, '\'\\\'\'') + '\'';
  }

  // settings: one value per slider, in the module's order; sliders: the
  // module's, each with its option name; input: the picture's file name, or
  // null for the demo scene.
  function make(settings, sliders, input) {
    const names = sliders.map((slider) => slider.option);
    const options = names.map((name, i) => '--' + name + ' ' + settings[i]).join(' ');
    const positions = names.map((name, i) => position(settings[i], sliders[i]));
    const stem = input ? input.replace(/\.[^.]*$/, '') : 'sharp';
    // The tool reads PNG: a JPEG goes through ffmpeg first.
    const png = input && !/\.png$/i.test(input) ?
        'ffmpeg -i ' + quoted(input) + ' ' + quoted(stem + '.png') + ' && ' :
        '';
    const source = png ? stem + '.png' : input;
    return {
      korvex: input ? png + 'korvex ' + options + ' ' + quoted(source) + ' ' + quoted(stem + '-sharp.png') :
                      'korvex ' + options + ' demo',
      ffmpeg: 'ffmpeg -i in.mp4 -vf "frei0r=korvex:' + positions.join('|') +
          ',format=yuv420p" -c:v libx264 -crf 18 -c:a copy out.mp4',
      melt: 'melt in.mp4 -filter frei0r.korvex ' +
          names.map((name, i) => name + '=' + positions[i]).join(' ') +
          ' -consumer avformat:out.mp4 vcodec=libx264 crf=18 acodec=aac',
      positions,
    };
  }

  return {make, position};
})();

if (typeof module !== 'undefined') module.exports = korvexCommandLines;
