// Browser-test harness: the built bundle served on 127.0.0.1 with the shell's content security
// policy, Debian's Chromium driven by playwright-core, and a fake bridge that answers each call
// from a recording (command plus canonical JSON of its arguments, in recorded order); an answer
// recorded as held comes only when the test releases it.
import { createServer } from "node:http";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { extname, join, normalize, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
export const DIST = resolve(process.env.VORNELOK_UI_DIST ?? join(here, "..", "dist"));
export const OUT = resolve(process.env.VORNELOK_UI_OUT ?? join(here, "..", "..", "build", "ui", "shots"));

export const CSP =
  "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self'";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

function serve() {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = normalize(join(DIST, path === "/" ? "index.html" : path));
    if (!file.startsWith(DIST) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
      "Content-Security-Policy": CSP,
    });
    res.end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

// Runs inside the page before its scripts: the same shape as the shell's bridge.
function fakeBridge(recording) {
  const canon = (v) =>
    Array.isArray(v)
      ? "[" + v.map(canon).join(",") + "]"
      : v && typeof v === "object"
        ? "{" +
          Object.keys(v)
            .filter((k) => v[k] !== undefined)
            .sort()
            .map((k) => JSON.stringify(k) + ":" + canon(v[k]))
            .join(",") +
          "}"
        : JSON.stringify(v);
  const queues = new Map();
  for (const r of recording) {
    const key = r.command + " " + canon(r.args ?? {});
    if (!queues.has(key)) queues.set(key, []);
    queues.get(key).push(r);
  }
  const listeners = new Map();
  const calls = [];
  const misses = [];
  const held = [];
  const channel = new MessageChannel();
  const tasks = [];
  channel.port1.onmessage = () => tasks.shift()();
  const nextTask = (work) => {
    tasks.push(work);
    channel.port2.postMessage(null);
  };
  // Resolves after the next frame of the page: a resize observer's first call marks one; the
  // page's clock, which a test may stop, plays no part.
  const frame = () =>
    new Promise((done) => {
      const probe = document.createElement("div");
      probe.dataset.vrkProbe = "";
      document.body.append(probe);
      const observer = new ResizeObserver(() => {
        observer.disconnect();
        probe.remove();
        done();
      });
      observer.observe(probe);
    });
  // For a test that measures the page: resolves after two frames, in which what the page changed
  // before is seen and then drawn.
  window.__vrkTwoFrames = () => frame().then(frame);
  const isProbe = (r) =>
    r.type === "childList" && [...r.addedNodes, ...r.removedNodes].every((n) => n.dataset?.vrkProbe !== undefined);
  const SETTLE_ROUNDS = 20;
  // Answers the held calls whose key starts with `prefix`; resolves once the page has taken the
  // answers in and drawn what it made of them. A round is a task queued after those the page
  // queued meanwhile, then two frames (what a task changed is drawn by the frame after it); the
  // page has settled after a round in which nothing on it changed. A page still changing after
  // SETTLE_ROUNDS rounds fails the release with what changed in the last one.
  window.__vrkRelease = (prefix) => {
    const now = held.filter((h) => h.key.startsWith(prefix));
    if (!now.length) return Promise.reject(new Error("нет задержанного ответа: " + prefix));
    for (const h of now) held.splice(held.indexOf(h), 1);
    let changes = [];
    const watch = new MutationObserver((records) => changes.push(...records));
    watch.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
    const round = async () => {
      await new Promise((done) => nextTask(() => nextTask(done)));
      await window.__vrkTwoFrames();
      const seen = changes.concat(watch.takeRecords()).filter((r) => !isProbe(r));
      changes = [];
      return seen;
    };
    const settle = async () => {
      let last = [];
      for (let i = 0; i < SETTLE_ROUNDS; i++) {
        last = await round();
        if (!last.length) return;
      }
      const what = last.slice(0, 5).map((r) => `${r.type} ${r.target.nodeName} ${r.attributeName ?? ""}`.trim());
      throw new Error(`страница не успокоилась за ${SETTLE_ROUNDS} кругов после ответа на ${prefix}: ${what.join("; ")}`);
    };
    for (const h of now) nextTask(h.answer);
    return settle().finally(() => watch.disconnect());
  };
  window.__vrkHeld = () => held.map((h) => h.key);
  window.__vrkCalls = calls;
  window.__vrkMisses = misses;
  window.__vrkEmit = (event, payload) => (listeners.get(event) ?? []).slice().forEach((h) => h(payload));
  window.__vrk = Object.freeze({
    invoke(command, args = {}) {
      const key = command + " " + canon(JSON.parse(JSON.stringify(args)));
      calls.push(key);
      const queue = queues.get(key);
      if (!queue) {
        misses.push(key);
        return Promise.reject("нет записи: " + key);
      }
      const r = queue.length > 1 ? queue.shift() : queue[0];
      return new Promise((ok, fail) => {
        const answer = () => ("error" in r ? fail(r.error) : ok(JSON.parse(JSON.stringify(r.answer))));
        // A held answer waits for the test to release it; the others come in a task of their
        // own, as the shell's do, and never on the page's clock, which a test may stop.
        if (r.held) held.push({ key, answer });
        else nextTask(answer);
      });
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(handler);
      return () => {
        const list = listeners.get(event) ?? [];
        const at = list.indexOf(handler);
        if (at >= 0) list.splice(at, 1);
      };
    },
  });
}

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// One browser and server for a scenario file; each `open` makes a fresh page with its recording.
export async function startHarness() {
  const server = await serve();
  const base = `http://127.0.0.1:${server.address().port}/`;
  // A fresh profile folder per browser; every page gets a fresh context (storage included).
  const browser = await chromium.launch({
    executablePath: process.env.VORNELOK_CHROMIUM ?? "/usr/bin/chromium",
    args: CHROMIUM_ARGS,
    headless: true,
  });
  mkdirSync(OUT, { recursive: true });

  async function open(recording, { width = 1320, height = 860, today = "2026-03-20T12:00:00+03:00" } = {}) {
    const context = await browser.newContext({
      viewport: { width, height },
      timezoneId: "Europe/Moscow",
      locale: "ru-RU",
      colorScheme: "light",
    });
    const page = await context.newPage();
    const problems = [];
    page.on("console", (m) => {
      if (m.type() === "error") problems.push(`console: ${m.text()}`);
    });
    page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
    // Only the bundle's own address is reachable.
    await page.route("**/*", (route) => {
      const url = new URL(route.request().url());
      if (url.hostname === "127.0.0.1") return route.continue();
      problems.push(`outside request: ${url.href}`);
      return route.abort();
    });
    await page.clock.setFixedTime(new Date(today));
    await page.addInitScript(fakeBridge, recording);
    await page.goto(base);
    await page.locator("#root > *").first().waitFor();
    return {
      page,
      problems,
      misses: () => page.evaluate(() => window.__vrkMisses.slice()),
      calls: () => page.evaluate(() => window.__vrkCalls.slice()),
      emit: (event, payload) => page.evaluate(([e, p]) => window.__vrkEmit(e, p), [event, payload]),
      // Calls held by their recording (`held: true`) so far, and the answer to those whose key
      // starts with `prefix` ("command {args…"), resolved once the page has taken them in and
      // drawn what it made of them.
      held: () => page.evaluate(() => window.__vrkHeld()),
      release: (prefix) => page.evaluate((p) => window.__vrkRelease(p), prefix),
      // Stops the page's timers (its date stays the scenario's day); page.clock.runFor moves
      // them on and page.clock.resume lets them run again.
      pauseClock: () => page.clock.pauseAt(new Date(today)),
      shot: (name) => page.screenshot({ path: join(OUT, `${name}.png`) }),
      // Fails on console errors, page errors, CSP violations, outside requests and unrecorded calls.
      async check() {
        const misses = await page.evaluate(() => window.__vrkMisses.slice());
        const all = [...problems, ...misses.map((m) => `нет записи: ${m}`)];
        if (all.length) throw new Error(all.join("\n"));
      },
    };
  }

  async function stop() {
    await browser.close();
    server.close();
  }

  return { open, stop };
}

export const NBSP = "\u00a0";
