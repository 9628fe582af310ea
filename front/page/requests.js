"use strict";
// The live bench: the picture and values come from the front end, which draws them
// through a gaugehost session; this page only shows them and sends what people do.
// The page's script, /page.js, is this file and then view.js, readouts.js and
// flight.js, in that order, as one script (page/embed.cmake joins them).

// Figures for the benchmark: pictures shown, for each change of a control the time
// until the first picture that shows it, and for a feed how old its sample was in
// each picture when it reached the canvas.
window.hsi = { shown: 0, latencies: [], feedAges: [], lastInfo: null };

// Cursor ids of the mouse list as this page shows them: 1 turns the course up (a
// right arrow), 2 down (a left arrow); any other box gets a pointing hand.
const Cursors = { 1: "e-resize", 2: "w-resize" };
// The knob's events in our host: the course down and up a degree.
const KnobDown = 0x1007e, KnobUp = 0x1007f;

const picture = document.getElementById("picture");
const areas = document.getElementById("areas");
const status = document.getElementById("status");
let description = null;
let stopped = false;  // after "Stop the bench": nothing more is sent

// The panel size the page asks for: its canvas's size in device pixels (see fit()).
const panel = { width: 292, height: 342 };

// The status line: the last request's failure, else what the bench says of its worker.
let failure = "", notice = "";
function say(text) { failure = text; status.textContent = failure || notice; }

// Frame requests: the next one goes as soon as the answer to the last one begins (the
// bench has then done its work, so the two are carried out in order), while that
// answer's picture is still on its way. Changes made meanwhile wait and merge.
const queue = [];
let asking = false;   // a request whose answer has not begun
let receiving = 0;    // answers whose pictures are on their way
let sequence = 0, newestShown = 0;
// The state's serial number in the newest picture shown, and in the newest push.
let shownSerial = 0, pushedSerial = 0;

hsi.idle = () => !asking && receiving === 0 && queue.length === 0;

function mergeable(body) {
  return body.click === undefined && body.scenario === undefined && body.fromAddress === undefined;
}

function merged(into, body) {
  into.variables = Object.assign(into.variables || {}, body.variables || {});
  if (body.release) into.release = (into.release || []).concat(body.release);
}

// The warnings of the last request that set values (a value beyond a control's range
// is taken, and the bench says so), or why the state in the address was refused.
function note(lines) { document.getElementById("notes").textContent = lines.join("\n"); }

function ask(body, since) {
  const last = queue[queue.length - 1];
  if (last && mergeable(last.body) && mergeable(body)) {
    merged(last.body, body);
    last.since.push(...since);
  } else if (last && last.body.scenario !== undefined && body.scenario !== undefined) {
    last.body = body;  // only the latest time of a flight matters
    last.since.push(...since);
  } else {
    queue.push({ body, since });
  }
  pump();
}

async function pump() {
  if (stopped || asking || queue.length === 0) return;
  asking = true;
  const { body, since } = queue.shift();
  const mine = ++sequence;
  let response = null, answered = 0;
  const { fromAddress, ...request } = body;
  try {
    response = await fetch("/api/frame", {
      method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify(Object.assign({ width: panel.width, height: panel.height }, request)),
    });
    answered = performance.now();
  } catch (error) {
    say("The bench does not answer (" + error.message + ")");
  }
  asking = false;
  receiving += 1;
  pump();
  let shownNow = false;
  try {
    if (response && !response.ok) {
      const reason = (await response.text()).trim();
      if (fromAddress) {
        note(["The state in the address was refused: " + reason]);
        ask({}, []);
      } else {
        say("The bench refused: " + reason);
      }
    }
    if (response && response.ok) {
      const buffer = await response.arrayBuffer();
      shownNow = true;
      if (request.variables && Object.keys(request.variables).length > 0) note(frameInfo(buffer).warnings || []);
      if (mine > newestShown) {
        newestShown = mine;
        show(buffer, since, answered);
      } else {
        const now = performance.now();  // a later picture, which shows these changes too, is up already
        for (const time of since) hsi.latencies.push(now - time);
      }
    }
  } catch (error) {
    say("The bench does not answer (" + error.message + ")");
  } finally {
    receiving -= 1;
  }
  if (shownNow) followUp();
}

// ---- one state for every page: the bench pushes each change (from any tab, a flight,
// a new worker); a page whose newest picture is older asks for the picture once it
// has no request of its own on the way, whose answer would show the change anyway.

function followUp() {
  if (hsi.idle() && pushedSerial > shownSerial) ask({}, []);
}

function follow() {
  if (stopped) return;
  const socket = new WebSocket("ws://" + location.host + "/api/events");
  socket.addEventListener("message", (event) => {
    const state = JSON.parse(event.data);
    hsi.state = state;
    notice = state.worker.notice;
    say(failure);
    pushedSerial = Math.max(pushedSerial, state.serial);
    stateAt = performance.now();
    showSource();
    followUp();
  });
  socket.addEventListener("close", () => { if (!stopped) setTimeout(follow, 300); });
  hsi.socket = socket;
}

// A frame answer: the length of its JSON (4 bytes), the JSON, the RGBA pixels.
function frameInfo(buffer) {
  const length = new DataView(buffer).getUint32(0, true);
  return JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 4, length)));
}

function show(buffer, since, answered) {
  const length = new DataView(buffer).getUint32(0, true);
  const info = frameInfo(buffer);
  const pixels = new Uint8ClampedArray(buffer, 4 + length, info.width * info.height * 4);
  if (picture.width !== info.width || picture.height !== info.height) {
    picture.width = areas.width = info.width;
    picture.height = areas.height = info.height;
    drawAreas();
  }
  picture.getContext("2d").putImageData(new ImageData(pixels, info.width, info.height), 0, 0);
  const now = performance.now();
  for (const time of since) hsi.latencies.push(now - time);
  hsi.shown += 1;
  hsi.lastInfo = info;
  if (info.feedAgeMs !== undefined) hsi.feedAges.push(info.feedAgeMs + (now - answered));
  shownSerial = Math.max(shownSerial, info.serial);
  say("");
  showControls(info.variables);
  showSummary(info);
  keepInAddress(info.variables);
  if (!details.hidden) showValues(info.evaluation);
  if (info.click) {
    document.getElementById("under").textContent = info.click.hit
      ? (info.click.applied ? "click: course " + info.click.courseBefore + " -> " + info.click.courseAfter
                            : "click: an event this host gives no meaning")
      : "click: no mouse area";
  }
}

