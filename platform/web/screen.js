// screen.js - the page's screen: the canvas that shows the intro.
//
// The canvas fills the largest 4:3 rectangle that fits the window, at the
// display's own pixel density, each screen pixel a crisp block (1 : 1.2, the
// 4:3 picture of a 320 x 200 mode; pages.js). After the text mode is set the
// canvas shows the empty black text screen. When the window changes size
// the canvas is fitted again and redrawn. The canvas's data-frame holds the
// number of the frame it shows (1, 2, ...).
// Opened as a file, the page shows in words how to serve it instead.
//
// board.toml beside index.html is fetched once, while the runtime loads, and
// main() waits for it (pages.js): screenBoard holds the server's HTTP
// status (0 when it did not answer) and, for 200, the file's bytes. A
// refused board shows its one line on the page in place of the canvas.
var screenBoard = {};
fetchFirst('board.toml', screenBoard, {cache: 'no-cache'});

var screenCanvas = document.getElementById('screen');
var screenPicture = new PageCanvas(screenCanvas);
var screenGraphics = false;

function screenRedraw() {
  if (screenGraphics) {
    screenPicture.draw();
  } else {
    screenPicture.context.fillStyle = '#000';
    screenPicture.context.fillRect(0, 0, screenCanvas.width, screenCanvas.height);
  }
}

// Exactly 4:3 in device pixels: 4u x 3u for the largest whole u that fits.
function screenFit() {
  screenPicture.fit(Math.min(window.innerWidth / 4, window.innerHeight / 3));
  screenRedraw();
}

function screenShow(rgba, frame) {
  screenPicture.put(rgba, frame);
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
