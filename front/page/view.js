// The picture on the page: fitted to its place at the screen's own pixels, the
// "instrument only" view, "Save PNG", clicks, the knob from the keyboard and the
// wheel, the cursor the mouse list names, the overlay. Part of /page.js (see
// requests.js).

// ---- the picture fits its place: the whole window in "instrument only", else the
// width of its column (and, beside the controls, the window's height). The host draws
// it at the canvas's size in device pixels, so it is as sharp as the screen is.

const instrument = document.getElementById("instrument");
const stage = document.getElementById("stage");
const wide = window.matchMedia("(min-width: 800px)");

function fit() {
  if (!description) return;
  const only = instrumentOnly();
  const room = only ? [window.innerWidth, window.innerHeight] : [instrument.clientWidth - 20, Infinity];
  if (!only && wide.matches) room[1] = window.innerHeight - (instrument.getBoundingClientRect().top + window.scrollY) - 60;
  // Whole CSS pixels (at a whole number of device pixels per CSS pixel, whole device
  // pixels too), so that the browser puts the host's pixels on the screen's as they are.
  const aspect = description.height / description.width;
  let [cssWidth, cssHeight] = [Math.floor(room[0]), Math.round(Math.floor(room[0]) * aspect)];
  if (cssHeight > room[1]) [cssWidth, cssHeight] = [Math.round(Math.floor(room[1]) / aspect), Math.floor(room[1])];
  [cssWidth, cssHeight] = [Math.max(cssWidth, 60), Math.max(cssHeight, 70)];
  const ratio = window.devicePixelRatio || 1;
  const side = (css) => Math.min(description.maxPanelSide, Math.max(1, Math.round(css * ratio)));
  const [width, height] = [side(cssWidth), side(cssHeight)];
  for (const canvas of [picture, areas]) {
    canvas.style.width = cssWidth + "px";
    canvas.style.height = cssHeight + "px";
  }
  stage.style.marginLeft = Math.max(0, Math.floor((room[0] - cssWidth) / 2)) + "px";  // centred, on a whole pixel
  if (width !== panel.width || height !== panel.height) {
    panel.width = width;
    panel.height = height;
    ask({}, []);
  }
}

new ResizeObserver(fit).observe(instrument);
window.addEventListener("resize", fit);
// A window moved to a screen of another density changes its device pixels, not its size.
function followDensity() {
  matchMedia("(resolution: " + window.devicePixelRatio + "dppx)")
    .addEventListener("change", () => { fit(); followDensity(); }, { once: true });
}
followDensity();

// "Instrument only": in the browser's full screen where it lets the page have it
// (leaving it leaves the view too), else filling the window. The address keeps it, so
// that a second screen opens straight into it.
function instrumentOnly() { return document.documentElement.classList.contains("only"); }

function showOnly(on) {
  document.documentElement.classList.toggle("only", on);
  fit();
  if (hsi.lastInfo) keepInAddress(hsi.lastInfo.variables);
}

document.getElementById("only").addEventListener("click", () => {
  showOnly(true);
  if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(() => {});
});
document.getElementById("leave-only").addEventListener("click", () => {
  if (document.fullscreenElement) document.exitFullscreen();
  showOnly(false);
});
document.addEventListener("fullscreenchange", () => { if (!document.fullscreenElement) showOnly(false); });

document.getElementById("save").addEventListener("click", () => {
  picture.toBlob((blob) => {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = "dizudoza-vor.png";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, "image/png");
});

// ---- the picture: clicks through the mouse list, the knob from the keyboard and the
// wheel, the cursor the area names, the overlay

function designPoint(event) {
  return [Math.floor(event.offsetX * description.width / picture.clientWidth),
          Math.floor(event.offsetY * description.height / picture.clientHeight)];
}

picture.addEventListener("click", (event) => {
  stopFlying();
  ask({ click: designPoint(event) }, [performance.now()]);
});

// A click in the middle of the knob's box that sends this event.
function turnKnob(eventId, times) {
  const box = description.mouseAreas.find((area) => area.kind === "ActiveBox" && area.eventId === eventId);
  if (!box) return;
  stopFlying();
  const point = [box.x + Math.floor(box.width / 2), box.y + Math.floor(box.height / 2)];
  for (let i = 0; i < times; ++i) ask({ click: point }, [performance.now()]);
}

const KnobKeys = {
  ArrowRight: [KnobUp, 1], ArrowUp: [KnobUp, 1], "+": [KnobUp, 1], PageUp: [KnobUp, 10],
  ArrowLeft: [KnobDown, 1], ArrowDown: [KnobDown, 1], "-": [KnobDown, 1], PageDown: [KnobDown, 10],
};

picture.addEventListener("keydown", (event) => {
  const turn = KnobKeys[event.key];
  if (!turn || event.altKey || event.ctrlKey || event.metaKey) return;
  event.preventDefault();
  turnKnob(...turn);
});

// The wheel: a degree for each notch (100 pixels of scrolling, or 3 lines), up turns it up.
let wheelTravel = 0;
picture.addEventListener("wheel", (event) => {
  event.preventDefault();
  const perNotch = [100, 3, 1][event.deltaMode] || 100;
  wheelTravel += event.deltaY / perNotch;
  const notches = Math.trunc(wheelTravel);
  if (notches === 0) return;
  wheelTravel -= notches;
  turnKnob(notches < 0 ? KnobUp : KnobDown, Math.abs(notches));
}, { passive: false });

let pointing = false;
picture.addEventListener("mousemove", async (event) => {
  if (pointing || stopped) return;
  pointing = true;
  const [x, y] = designPoint(event);
  try {
    const response = await fetch("/api/point?x=" + x + "&y=" + y);
    if (response.ok) {
      const hit = await response.json();
      picture.style.cursor = hit.hit ? (Cursors[hit.cursorId] || "pointer") : "default";
      document.getElementById("under").textContent = "(" + x + ", " + y + "): " + (hit.hit
        ? "cursor " + hit.cursorId + ", help " + hit.helpId + ", event 0x" + hit.eventId.toString(16)
        : "no mouse area");
    }
  } finally {
    pointing = false;
  }
});

function drawAreas() {
  const context = areas.getContext("2d");
  context.clearRect(0, 0, areas.width, areas.height);
  if (!document.getElementById("show-areas").checked || !description) return;
  const [sx, sy] = [areas.width / description.width, areas.height / description.height];
  context.font = Math.round(11 * sx) + "px monospace";
  context.lineWidth = Math.max(1, Math.round(sx));
  for (const area of description.mouseAreas) {
    if (area.kind === "CloseArea" || area.wholeGauge) continue;
    const box = area.kind === "ActiveBox";
    context.strokeStyle = box ? "#38d39f" : "#f2c14e";
    context.fillStyle = box ? "rgba(56, 211, 159, 0.18)" : "rgba(242, 193, 78, 0.10)";
    context.setLineDash(box ? [] : [4 * sx, 3 * sx]);
    const [x, y, w, h] = [area.x * sx, area.y * sy, area.width * sx, area.height * sy];
    context.fillRect(x, y, w, h);
    context.strokeRect(x + context.lineWidth / 2, y + context.lineWidth / 2, w - context.lineWidth, h - context.lineWidth);
    if (box) {
      context.fillStyle = "#38d39f";
      context.fillText("cursor " + area.cursorId, x + 3 * sx, y + 12 * sy);
    }
  }
}

document.getElementById("show-areas").addEventListener("change", drawAreas);

