// The window's self-check: it uses only what the interface may use (the bridge) and reports
// through the page: a green block and a JSON title when every check held, red otherwise.
"use strict";

const failures = [];
const check = (ok, what) => {
  if (!ok) failures.push(what);
};
const seen = { "check-updates": 0 };
const bridge = window.__vrk;
let asked = () => {};
const updatesAsked = new Promise((resolve) => (asked = resolve));
const unlisten = bridge
  ? bridge.listen("check-updates", () => {
      seen["check-updates"]++;
      asked();
    })
  : null;

async function rejection(promise) {
  try {
    await promise;
    return null;
  } catch (error) {
    return error;
  }
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function run() {
  check(bridge && Object.isFrozen(bridge), "bridge missing or not frozen");
  check(window.inlineRan !== true, "inline script ran");

  const about = await bridge.invoke("about", {});
  check(about.version === "1.22.2", "about.version");

  check((await rejection(bridge.invoke("Overview", {}))) === "Command Overview not found", "unknown command");
  const refused = await rejection(bridge.invoke("tax_year", { year: "2025" }));
  check(refused === "invalid args `year` for command `tax_year`: invalid type: string, expected i32", "invalid args");

  const calls = [];
  for (let i = 0; i < 24; i++) calls.push(i % 2 ? bridge.invoke("about") : rejection(bridge.invoke("open_link", { key: `k${i}` })));
  const answers = await Promise.all(calls);
  check(answers.every((a, i) => (i % 2 ? a.version === "1.22.2" : a === `неизвестная ссылка: k${i}`)), "concurrent calls");

  check((await rejection(fetch("vrk://app/index.html"))) !== null, "fetch allowed");
  check(window.open("https://example.com/") === null, "window.open allowed");
  location.href = "https://example.com/";
  await pause(300);
  check(location.href.startsWith("vrk://app/"), "navigation allowed");

  // The shell sends the menu's event once the page has loaded; the report waits for it.
  await updatesAsked;
  unlisten();

  const block = document.getElementById("block");
  block.className = failures.length ? "failed" : "ok";
  document.getElementById("report").textContent = failures.join("\n");
  document.title = JSON.stringify({
    failures,
    events: seen,
    startup_error: about.startup_error,
    previous_version: about.previous_version,
    dev: about.dev,
  });
  document.documentElement.removeAttribute("aria-busy");
}

run().catch((error) => {
  failures.push(`probe stopped: ${error}`);
  document.getElementById("block").className = "failed";
  document.title = JSON.stringify({ failures });
  document.documentElement.removeAttribute("aria-busy");
});
