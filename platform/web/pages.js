// pages.js - what the scripts of both pages share: files fetched beside the
// page while the runtime loads, and the canvas that shows the frame.
//
// fetchFirst(name, into, options) asks for `name` at once; main() does not
// start until every such answer is in. `into` then holds the server's HTTP
// status (0 when it did not answer) and, for 200, the file's bytes. The
// body is read whatever the status, so that no request is left cut off.
var fetchFirstPending = [];
function fetchFirst(name, into, options) {
  into.status = 0;
  into.bytes = null;
  fetchFirstPending.push([name, fetch(name, options).then(function (response) {
    return response.arrayBuffer().then(function (bytes) {
      into.status = response.status;
      if (response.ok) into.bytes = new Uint8Array(bytes);
    });
  }).catch(function () {})]);
}
Module['preRun'] = [function () {
  fetchFirstPending.forEach(function (pending) {
    addRunDependency(pending[0]);
    pending[1].then(function () { removeRunDependency(pending[0]); });
  });
}];

// A page's canvas showing the intro: each frame arrives as 320 x 200 RGBA
// pixels in WebAssembly memory, is put on a 320 x 200 canvas of its own and
// drawn scaled onto the page's canvas without smoothing, so that every
// screen pixel becomes a crisp block. The canvas's data-frame holds the
// number of the frame it shows.
function PageCanvas(canvas) {
  this.canvas = canvas;
  this.context = canvas.getContext('2d', {alpha: false});
  this.frame = document.createElement('canvas');
  this.frame.width = 320;
  this.frame.height = 200;
  this.frameContext = this.frame.getContext('2d');
  this.image = null;
}

PageCanvas.prototype.put = function (rgba, frame) {
  if (this.image === null || this.image.data.buffer !== HEAPU8.buffer) {
    this.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4), 320, 200);
  }
  this.frameContext.putImageData(this.image, 0, 0);
  this.canvas.dataset.frame = String(frame);
};

PageCanvas.prototype.draw = function () {
  this.context.imageSmoothingEnabled = false;
  this.context.drawImage(this.frame, 0, 0, this.canvas.width, this.canvas.height);
};

// 4u x 3u device pixels, shown as `unit` CSS pixels a u.
PageCanvas.prototype.fit = function (unit) {
  var ratio = window.devicePixelRatio || 1;
  var u = Math.max(1, Math.floor(unit * ratio));
  this.canvas.width = 4 * u;
  this.canvas.height = 3 * u;
  this.canvas.style.width = (4 * u / ratio) + 'px';
  this.canvas.style.height = (3 * u / ratio) + 'px';
};
