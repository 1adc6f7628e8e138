// designer_page.js - the designer page's script: the form, the canvas and the
// downloads around designer.cpp.
//
// BBSINTRO.COM beside designer.html is fetched once, while the runtime loads,
// and main() waits for it (pages.js); from then on the page asks the
// network for nothing. The form is built from the fields' table (the template's order,
// keys and notes), one input a field: name the board file's key, maxlength
// its width (code page 437 characters are one UTF-16 unit each, so the
// browser counts them as the reader does). Each input event hands the entry
// over and checks the board: the reader's line for a refused field stands
// beside it, and while one stands no file is offered. The canvas shows the
// 320 x 200 frame scaled to 4:3 without smoothing; its data-frame is the
// frame it shows, 1 to 1920.
var designerTemplate = {};
fetchFirst('BBSINTRO.COM', designerTemplate);

var designerCanvas = document.getElementById('screen');
var designerPicture = new PageCanvas(designerCanvas);
var designerInputs = [];
var designerAlerts = [];
var designerUrls = {};
var designerRefused = false;   // a field or an opened file is refused
var designerRecording = false;

// 640 x 480 CSS pixels, crisp at any density.
function designerFit() {
  designerPicture.fit(160);
  designerPicture.draw();
}

function designerShow(rgba, frame) {
  designerPicture.put(rgba, frame);
  designerPicture.draw();
}

// Puts `text` in UTF-8 at the start of the runtime's input buffer; its
// length in bytes.
function designerPut(text) {
  var room = HEAPU8.subarray(_designer_in(), _designer_in() + _designer_in_size());
  return new TextEncoder().encodeInto(text, room).written;
}

function designerElement(tag, attributes, text) {
  var element = document.createElement(tag);
  for (var name in attributes) element.setAttribute(name, attributes[name]);
  if (text) element.textContent = text;
  return element;
}

// The form, from the fields' table: a fieldset under each heading.
function designerBuildForm() {
  var form = document.getElementById('fields');
  var group = form;
  for (var f = 0; f < _designer_field_count(); ++f) {
    var heading = _designer_field_heading(f);
    if (heading) {
      group = form.appendChild(designerElement('fieldset'));
      group.appendChild(designerElement('legend', {}, UTF8ToString(heading)));
    }
    var key = UTF8ToString(_designer_field_key(f));
    var width = _designer_field_width(f);
    var then = _designer_field_then(f);
    var row = group.appendChild(designerElement('div', {class: 'field'}));
    row.appendChild(designerElement('label', {for: 'field-' + key}, key));
    var input = row.appendChild(designerElement('input', {
      type: 'text', id: 'field-' + key, name: key, maxlength: String(width), size: String(width),
      spellcheck: 'false', 'aria-describedby': 'hint-' + key + ' problem-' + key}));
    input.value = UTF8ToString(_designer_entry(f));
    input.dataset.index = String(f);
    input.addEventListener('input', designerTyped);
    var hint = 'at most ' + width + (then ? ', then "' + UTF8ToString(then) + '"' : '');
    row.appendChild(designerElement('span', {class: 'hint', id: 'hint-' + key}, hint));
    designerAlerts.push(row.appendChild(designerElement('span', {role: 'alert', id: 'problem-' + key})));
    designerInputs.push(input);
  }
  form.addEventListener('submit', function (event) { event.preventDefault(); });
}

// The refusals of the last check, each beside its field (or, for the
// whole file, beside the file input).
function designerShowProblems(count, fileAlert) {
  var lines = designerInputs.map(function () { return ''; });
  var whole = '';
  for (var k = 0; k < count; ++k) {
    var field = _designer_problem_field(k);
    var line = UTF8ToString(_designer_problem_line(k));
    if (field >= 0 && !fileAlert) {
      if (!lines[field]) lines[field] = line;
    } else if (!whole) {
      whole = line;
    }
  }
  designerInputs.forEach(function (input, f) {
    if (designerAlerts[f].textContent !== lines[f]) designerAlerts[f].textContent = lines[f];
    input.setAttribute('aria-invalid', lines[f] ? 'true' : 'false');
  });
  document.getElementById('open-problem').textContent = whole;
}

function designerTyped(event) {
  var input = event.target;
  _designer_set_entry(Number(input.dataset.index), designerPut(input.value));
  var count = _designer_check();
  designerShowProblems(count, false);
  designerOffer(count === 0);
}

// A board file from the sysop's disk: when it fits, its entries fill the
// form; otherwise its first refusal stands beside the file input. A file
// larger than the runtime's buffer is not read at all: the reader refuses
// it by its size.
function designerOpen(event) {
  var file = event.target.files[0];
  if (!file) return;
  var problem = document.getElementById('open-problem');
  var name = new TextEncoder().encode(file.name.slice(0, 255));
  var size = Math.min(file.size, 0x7FFFFFFF);
  var read = size <= _designer_in_size() - name.length ? file.arrayBuffer() : Promise.resolve(null);
  read.then(function (buffer) {
    HEAPU8.set(name, _designer_in());
    if (buffer) HEAPU8.set(new Uint8Array(buffer), _designer_in() + name.length);
    var count = _designer_open(name.length, buffer ? buffer.byteLength : size);
    if (count === 0) {
      designerInputs.forEach(function (input, f) { input.value = UTF8ToString(_designer_entry(f)); });
    }
    designerShowProblems(Math.max(count, 0), true);
    designerOffer(count === 0);
  }, function (error) {
    problem.textContent = file.name + ': cannot be read (' + error.message + '): open it again, or another file';
    designerOffer(false);
  });
}

// The three files as links, made afresh, or none while a refusal stands.
function designerOffer(accepted) {
  designerRefused = !accepted;
  var held = document.getElementById('held');
  held.textContent = accepted ? '' : 'Nothing to take home while a field or a file above is refused: mend it first.';
  document.getElementById('record').disabled = !accepted || designerRecording;
  designerOfferVideo();
  document.getElementById('make-problem').textContent = '';
  if (accepted) designerPut(designerToday());  // the date of logon.ans
  [['get-board', 0, 'application/toml'], ['get-com', 1, 'application/octet-stream'],
    ['get-ans', 2, 'text/plain']].forEach(function (file) {
    var link = document.getElementById(file[0]);
    if (designerUrls[file[0]]) URL.revokeObjectURL(designerUrls[file[0]]);
    designerUrls[file[0]] = null;
    link.removeAttribute('href');
    if (!accepted) return;
    var made = _designer_make(file[1], _designer_in());
    if (!made) {
      document.getElementById('make-problem').textContent = UTF8ToString(_designer_made_problem());
      return;
    }
    var bytes = HEAPU8.slice(made, made + _designer_made_size());
    designerUrls[file[0]] = URL.createObjectURL(new Blob([bytes], {type: file[2]}));
    link.href = designerUrls[file[0]];
  });
}

// A lap recorded before, offered only while nothing is refused.
function designerOfferVideo() {
  var video = document.getElementById('get-video');
  var url = designerUrls['get-video'];
  if (!url) return;
  if (designerRefused) video.removeAttribute('href'); else video.href = url;
  video.hidden = designerRefused;
}

// The SAUCE date, CCYYMMDD in UTC as the capture tool writes it; NUL ended.
function designerToday() {
  var d = new Date();
  var two = function (n) { return String(n).padStart(2, '0'); };
  return String(d.getUTCFullYear()).padStart(4, '0') + two(d.getUTCMonth() + 1) + two(d.getUTCDate()) + '\0';
}

// One lap of the lights (120 frames, 1.71 s) of the canvas as the browser
// records it: WebM, or MP4 where the browser makes that instead.
function designerRecord() {
  var button = document.getElementById('record');
  var link = document.getElementById('get-video');
  var type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm', 'video/mp4']
    .find(function (t) { return window.MediaRecorder && MediaRecorder.isTypeSupported(t); });
  if (!type) {
    document.getElementById('make-problem').textContent = 'This browser records no video of a canvas: try another';
    return;
  }
  var recorder = new MediaRecorder(designerCanvas.captureStream(), {mimeType: type});
  var parts = [];
  designerRecording = true;
  button.disabled = true;
  button.textContent = 'Recording one lap';
  recorder.ondataavailable = function (event) { if (event.data.size) parts.push(event.data); };
  recorder.onstop = function () {
    designerRecording = false;
    button.textContent = 'Record one lap';
    button.disabled = designerRefused;
    if (designerUrls['get-video']) URL.revokeObjectURL(designerUrls['get-video']);
    var extension = type.startsWith('video/mp4') ? 'mp4' : 'webm';
    designerUrls['get-video'] = URL.createObjectURL(new Blob(parts, {type: type.split(';')[0]}));
    link.download = 'intro-lap.' + extension;
    link.textContent = 'intro-lap.' + extension;
    designerOfferVideo();
  };
  recorder.start();
  setTimeout(function () { recorder.stop(); }, _designer_lap_seconds() * 1000);
}

function designerReady() {
  designerBuildForm();
  // The files once the first picture is painted: logon.ans builds the
  // 16-colour tables first, which would keep that picture waiting.
  requestAnimationFrame(function () { setTimeout(function () { designerOffer(!designerRefused); }, 0); });
  document.getElementById('open').addEventListener('change', designerOpen);
  document.getElementById('record').addEventListener('click', designerRecord);
  // logon.ans carries the date of the day it is taken.
  document.getElementById('get-ans').addEventListener('click', function () {
    if (!designerRefused) designerOffer(true);
  });
  document.querySelectorAll('input[name="pages"]').forEach(function (radio) {
    radio.addEventListener('change', function () { _designer_hold_page(Number(radio.value)); });
  });
}

window.addEventListener('resize', designerFit);
designerFit();

if (location.protocol === 'file:') {
  document.querySelector(".columns").style.display = "none";
  document.getElementById('served-only').hidden = false;
}
