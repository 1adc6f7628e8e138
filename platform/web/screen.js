// screen.js - the page's screen: the canvas that shows the intro.
//
// The canvas fills the largest 4:3 rectangle that fits the window, at the
// display's own pixel density. Each frame arrives as 320 x 200 RGBA pixels
// in WebAssembly memory; it is put on a 320 x 200 canvas of its own and drawn
// scaled onto the page's canvas without smoothing, so every screen pixel
// becomes a crisp block (1 : 1.2, the 4:3 picture of a 320 x 200 mode). After
// the text mode is set the canvas shows the empty black text screen. When
// the window changes size the canvas is fitted again and redrawn. The
// canvas's data-frame holds the number of the frame it shows (1, 2, ...).
// Opened as a file, the page shows in words how to serve it instead.
//
// board.toml beside index.html is fetched once, while the runtime loads, and
// main() waits for it (fetch_first.js): screenBoard holds the server's HTTP
// status (0 when it did not answer) and, for 200, the file's bytes. A
// refused board shows its one line on the page in place of the canvas.
var screenBoard = {};
fetchFirst('board.toml', screenBoard, {cache: 'no-cache'});

var screenCanvas = document.getElementById('screen');
var screenContext = screenCanvas.getContext('2d', {alpha: false});
var screenFrame = document.createElement('canvas');
screenFrame.width = 320;
screenFrame.height = 200;
var screenFrameContext = screenFrame.getContext('2d');
var screenImage = null;
var screenGraphics = false;

function screenRedraw() {
  screenContext.imageSmoothingEnabled = false;
  if (screenGraphics) {
    screenContext.drawImage(screenFrame, 0, 0, screenCanvas.width, screenCanvas.height);
  } else {
    screenContext.fillStyle = '#000';
    screenContext.fillRect(0, 0, screenCanvas.width, screenCanvas.height);
  }
}

// Exactly 4:3 in device pixels: 4u x 3u for the largest whole u that fits.
function screenFit() {
  var ratio = window.devicePixelRatio || 1;
  var unit = Math.max(1, Math.floor(Math.min(window.innerWidth * ratio / 4, window.innerHeight * ratio / 3)));
  screenCanvas.width = 4 * unit;
  screenCanvas.height = 3 * unit;
  screenCanvas.style.width = (4 * unit / ratio) + 'px';
  screenCanvas.style.height = (3 * unit / ratio) + 'px';
  screenRedraw();
}

function screenShow(rgba, frame) {
  if (screenImage === null || screenImage.data.buffer !== HEAPU8.buffer) {
    screenImage = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, 320 * 200 * 4), 320, 200);
  }
  screenFrameContext.putImageData(screenImage, 0, 0);
  screenCanvas.dataset.frame = String(frame);
  screenGraphics = true;
  screenRedraw();
}

function screenTextMode() {
  screenGraphics = false;
  screenRedraw();
}

// The intro has ended: the page keeps its text screen and notes the code.
function screenExited(code) {
  screenCanvas.dataset.exitCode = String(code);
}

function screenRefused(line) {
  var note = document.createElement('p');
  note.id = 'board-refused';
  note.textContent = line;
  screenCanvas.style.display = 'none';
  document.body.appendChild(note);
}

window.addEventListener('resize', screenFit);
screenFit();

// Opened as a file, the page cannot load intro.wasm: it says how to serve it.
if (location.protocol === 'file:') {
  screenCanvas.style.display = 'none';
  document.getElementById('served-only').hidden = false;
}
