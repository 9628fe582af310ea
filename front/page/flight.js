// Flying a scenario in real time, with pause and a time slider; stopping the bench;
// and the page's start. The last part of /page.js (see requests.js).

// ---- flying a scenario

const flight = { playing: false, startTime: 0, startClock: 0 };
const scenarioSelect = document.getElementById("scenario");
const timeSlider = document.getElementById("time");
const playButton = document.getElementById("play");

function scenario() { return description.scenarios.find((s) => s.name === scenarioSelect.value); }

function showTime(time) {
  timeSlider.value = time;
  document.getElementById("clock").textContent = time.toFixed(2) + " / " + scenario().duration.toFixed(2) + " s";
}

function flyTo(time) {
  showTime(time);
  ask({ scenario: scenarioSelect.value, time }, []);
}

function stopFlying() {
  flight.playing = false;
  playButton.textContent = "Fly";
}

function tick(now) {
  if (!flight.playing) return;
  if (flight.startClock === null) flight.startClock = now;  // the first frame's own time, never later than now
  const time = Math.min(flight.startTime + (now - flight.startClock) / 1000, scenario().duration);
  flyTo(time);
  if (time >= scenario().duration) stopFlying();
  else requestAnimationFrame(tick);
}

playButton.addEventListener("click", () => {
  if (flight.playing) { stopFlying(); return; }
  flight.playing = true;
  playButton.textContent = "Pause";
  let start = Number(timeSlider.value);
  if (start >= scenario().duration) start = 0;
  flight.startTime = start;
  flight.startClock = null;
  requestAnimationFrame(tick);
});
timeSlider.addEventListener("input", () => { stopFlying(); flyTo(Number(timeSlider.value)); });
scenarioSelect.addEventListener("change", () => {
  stopFlying();
  timeSlider.max = scenario().duration;
  document.getElementById("scenario-title").textContent = scenario().title;
  showTime(0);
});

document.getElementById("stop").addEventListener("click", async () => {
  stopFlying();
  stopped = true;
  queue.length = 0;
  if (hsi.socket) hsi.socket.close();
  await fetch("/api/quit", { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
  notice = "";
  say("The bench has stopped; start it again with hsibench serve.");
});

async function start() {
  try {
    description = await (await fetch("/api/describe")).json();
  } catch (error) {
    say("The bench does not answer (" + error.message + ")");
    return;
  }
  buildControls();
  for (const s of description.scenarios) {
    const option = document.createElement("option");
    option.value = s.name;
    option.textContent = s.name;
    scenarioSelect.append(option);
  }
  if (description.scenarios.length > 0) {
    timeSlider.max = scenario().duration;
    document.getElementById("scenario-title").textContent = scenario().title;
    showTime(0);
  }
  showOnly(new URLSearchParams(location.search).get("view") === "instrument");
  follow();
  const state = stateInAddress();
  if (state) ask({ variables: state, fromAddress: true }, []);
  else ask({}, []);
}

start();
