// The page's readouts and controls: the summary in a pilot's words, a slider and a
// number field for each value and a switch for each signal, the state kept in the
// address, and the chain's every input behind "details". Part of /page.js (see
// requests.js).

// ---- what the instrument shows, in a pilot's words

function controlNamed(name) { return description.controls.find((control) => control.name === name); }

function decimals(value, places) { return (+value.toFixed(places)).toString(); }

// A deviation in dots and the side the needle lies on ("centred" within a hundredth).
function dotsText(dots, positive, negative) {
  if (dots === null) return "none";
  if (Math.abs(dots) < 0.005) return "centred";
  return decimals(Math.abs(dots), 2) + " dots " + (dots > 0 ? positive : negative);
}

function degreesText(value) {
  if (value === null) return "none";
  return decimals(((value % 360) + 360) % 360, 1) + "\u00b0";
}

// The flags in view: the icon elements that show their first picture (the flag), named
// by the variable they follow.
function flagsInView(evaluation) {
  const flagNames = { nav: "NAV", gs: "GS", distance: "miles" };
  const nameOf = {};
  for (const control of description.controls) nameOf[control.varId] = control.name;
  const shown = [];
  for (const element of evaluation) {
    if (element.kind !== "IconElement" || element.shows !== element.bitmapId) continue;
    shown.push(flagNames[nameOf[element.inputs[0].varId]] || "bitmap " + element.bitmapId);
  }
  return shown;
}

function showSummary(info) {
  const variables = info.variables;
  const text = (id, value, warn) => {
    const cell = document.getElementById("summary-" + id);
    cell.textContent = value;
    cell.classList.toggle("warn", !!warn);
  };
  text("heading", degreesText(variables.heading));
  text("course", degreesText(variables.course));
  // Past two dots the needle lies beyond the scale's last dot.
  const inDots = (name) => variables[name] === null ? null : shownValue(controlNamed(name), variables[name]);
  const [deviation, glideslope] = [inDots("deviation"), inDots("glideslope")];
  text("deviation", dotsText(deviation, "left", "right"), Math.abs(deviation) > 2);
  text("glideslope", dotsText(glideslope, "down", "up"), Math.abs(glideslope) > 2);
  text("miles", variables.distance === null ? "none" : decimals(variables.distance, 1));
  const flags = flagsInView(info.evaluation);
  text("flags", flags.length ? flags.join(", ") : "none", flags.length > 0);
  document.getElementById("navaid").textContent = info.navaid || "none";
}

// ---- the controls: a slider and a number field for each value, a switch for each signal

const inputs = {};  // control name -> { control, range, number, units } or { control, toggle, state }
const controlOf = {};  // a key of the state (a control's name or its name in dots) -> the control's name

// A control in the unit its row shows: dots where it has them.
function shownValue(control, value) {
  return control.dots ? value / control.dots.unitsPerDot : value;
}

function pendingNames() {
  const names = new Set();
  for (const { body } of queue) for (const key in body.variables || {}) names.add(controlOf[key]);
  return names;
}

function showControls(variables) {
  const waiting = pendingNames();
  for (const name in inputs) {
    if (variables[name] === undefined || variables[name] === null || waiting.has(name)) continue;
    const { control, range, number, units, toggle, state } = inputs[name];
    if (toggle) {
      toggle.checked = variables[name] !== 0;
      state.textContent = toggle.checked ? "received" : "lost";
      continue;
    }
    const value = shownValue(control, variables[name]);
    if (document.activeElement !== number) number.value = +value.toFixed(control.dots ? 3 : 4);
    if (document.activeElement !== range) range.value = value;
    if (units) units.textContent = ": " + (+variables[name].toFixed(2)) + " " + control.unit;
  }
}

// Where the state comes from; for a feed, its rate and how old its last sample is,
// kept up to date between pushes, and what the instrument shows once it falls silent.
let stateAt = 0;
function showSource() {
  const line = document.getElementById("source");
  const state = hsi.state;
  if (!state) return;
  const feed = state.feed;
  const held = state.held.length ? "; the controls hold " + state.held.join(", ") + " until released" : "";
  line.classList.toggle("stale", !!(feed && feed.stale));
  if (!feed) {
    line.textContent = "State from " + (state.source === "flight" ? "a flight" : "the controls");
    return;
  }
  const age = feed.ageMs === null ? null : feed.ageMs + performance.now() - stateAt;
  const refused = feed.malformed ? "; " + feed.malformed + " malformed lines skipped (the last: " + feed.lastError + ")" : "";
  if (feed.stale) {
    line.textContent = "The feed (" + feed.name + ") " +
      (age === null ? "has sent nothing yet" : "has sent nothing for " + (age / 1000).toFixed(1) + " s") +
      ": the NAV, GS and miles flags show, as on a receiver without power; it resumes by itself" + refused;
  } else if (age === null) {
    line.textContent = "The feed (" + feed.name + ") waits for its first sample" + refused;
  } else {
    line.textContent = "State from the feed (" + feed.name + "): " + Math.round(feed.rate) + " samples/s, the last " +
      Math.round(age) + " ms old" + held + refused;
  }
}
setInterval(showSource, 250);

// A running feed takes a variable back once its control is let go.
function releaseOn(input, event, key) {
  input.addEventListener(event, () => {
    if (hsi.state && hsi.state.feed) ask({ release: [key] }, []);
  });
}

function send(key, value) {
  stopFlying();
  ask({ variables: { [key]: value } }, [performance.now()]);
}

// A signal, received or lost, as a switch.
function buildToggle(control) {
  controlOf[control.name] = control.name;
  const label = document.createElement("label");
  label.className = "toggle";
  const toggle = document.createElement("input");
  toggle.type = "checkbox";
  toggle.setAttribute("role", "switch");
  toggle.id = control.name + "-toggle";
  toggle.checked = control.value !== 0;
  const state = document.createElement("span");
  state.id = control.name + "-signal";
  state.textContent = toggle.checked ? "received" : "lost";
  toggle.addEventListener("change", () => {
    state.textContent = toggle.checked ? "received" : "lost";
    send(control.name, toggle.checked ? 1 : 0);
  });
  releaseOn(toggle, "blur", control.name);
  label.append(toggle, control.label, state);
  inputs[control.name] = { control, toggle, state };
  document.getElementById("toggles").append(label);
}

function buildSlider(control) {
  controlOf[control.name] = control.name;
  const key = control.dots ? control.dots.name : control.name;
  controlOf[key] = control.name;
  // The slider travels over the control's range, in the row's unit.
  const [min, max] = [shownValue(control, control.min), shownValue(control, control.max)];
  const row = document.createElement("div");
  row.className = "row";
  const label = document.createElement("label");
  label.textContent = control.label;
  const range = document.createElement("input");
  const number = document.createElement("input");
  for (const input of [range, number]) {
    input.min = min; input.max = max; input.step = control.dots ? 0.01 : control.step;
    input.value = shownValue(control, control.value);
    input.id = control.name + (input === range ? "-range" : "-number");
  }
  range.type = "range";
  number.type = "number";
  label.htmlFor = number.id;
  range.setAttribute("aria-label", control.label);
  const unit = document.createElement("small");
  let units = null;
  if (control.dots) {
    unit.textContent = +min.toFixed(2) + " to " + +max.toFixed(2) + " dots";
    units = document.createElement("span");
    unit.append(units);
  } else {
    unit.textContent = control.min + " to " + control.max + " " + control.unit;
  }
  range.addEventListener("input", () => { number.value = range.value; send(key, Number(range.value)); });
  releaseOn(range, "change", key);
  releaseOn(number, "blur", key);
  number.addEventListener("change", () => {
    const value = Number(number.value);
    if (number.value === "" || !Number.isFinite(value)) {
      say(control.label + " must be a number");
      return;
    }
    range.value = value;
    send(key, value);  // beyond the slider's travel the bench takes it and says so, or refuses it
  });
  inputs[control.name] = { control, range, number, units };
  row.append(label, range, number, unit);
  document.getElementById("controls").append(row);
}

function buildControls() {
  for (const control of description.controls) {
    if (control.motion === "step") buildToggle(control);
    else buildSlider(control);
  }
}

// The state shown, kept in the page's address (?state={...}, the object the session's
// "set" takes; and view=instrument in that view), so that the address opens the bench
// in this state again.
let addressTimer = 0;
function keepInAddress(variables) {
  clearTimeout(addressTimer);
  addressTimer = setTimeout(() => {
    const state = {};
    for (const name in inputs) if (variables[name] !== undefined) state[name] = variables[name];
    const address = new URLSearchParams({ state: JSON.stringify(state) });
    if (instrumentOnly()) address.set("view", "instrument");
    history.replaceState(null, "", "?" + address.toString());
  }, 300);
}

function stateInAddress() {
  const text = new URLSearchParams(location.search).get("state");
  if (text === null) return null;
  try {
    const state = JSON.parse(text);
    if (state !== null && typeof state === "object" && !Array.isArray(state)) return state;
  } catch (error) { /* said below */ }
  note(["The state in the address is not one JSON object"]);
  return null;
}

// ---- every input's value, from the evaluation the picture was drawn from, behind the
// "details" switch; numbers to the places that matter

const details = document.getElementById("details");
document.getElementById("show-details").addEventListener("change", (event) => {
  details.hidden = !event.target.checked;
  if (!details.hidden && hsi.lastInfo) showValues(hsi.lastInfo.evaluation);
});

function cell(row, text) {
  const td = document.createElement("td");
  td.textContent = text;
  row.append(td);
}

// Four places after the point, no more than ten figures, and 0 for what rounds away.
function numberText(value) {
  if (value === null) return "NaN";
  if (!Number.isFinite(value)) return String(value);
  const rounded = +value.toFixed(4);
  return String(Math.abs(value) >= 1e6 ? +value.toPrecision(10) : rounded === 0 ? 0 : rounded);
}

function showValues(elements) {
  const rows = [];
  for (const element of elements) {
    const head = document.createElement("tr");
    head.dataset.position = element.position;
    cell(head, element.position + ". " + element.kind + " " + element.bitmapId);
    let note = "";
    if (element.window) {
      head.dataset.windowOffset = element.window.offset;
      head.dataset.windowHeight = element.window.windowHeight;
      note = "window: strip rows " + numberText(element.window.firstRow) + " to " + numberText(element.window.lastRow);
    }
    if (element.shows !== undefined) note = element.shows === null ? "shows nothing" : "shows bitmap " + element.shows;
    cell(head, note);
    head.lastChild.colSpan = 5;
    rows.push(head);
    for (const input of element.inputs) {
      const row = document.createElement("tr");
      cell(row, "");
      cell(row, input.name);
      cell(row, input.varId + " = " + numberText(input.variable));
      cell(row, input.transform === null ? "none" : "+0x" + input.transform.toString(16));
      cell(row, numberText(input.result));
      cell(row, numberText(input.value));
      rows.push(row);
    }
  }
  document.getElementById("values").replaceChildren(...rows);
}

