// One WebDriver session against the desktop window, for the tests of `--automation`: starts
// WebKitWebDriver, opens a session whose browser is `PROGRAM --automation`, reads the page's
// address and visible text (until it holds WAIT_FOR, when given), makes each call of CALLS through
// the page's bridge in turn, reads the page's text again, closes the session and prints
// {"url", "text", "calls", "after", "error"} as one line. CALLS is a JSON array of [name, args]
// (by default one call of `about`); each call's answer is {"value": …} or {"rejected": text}.
// Every step is bounded; the driver and the program are killed at the end in any case.
//   node session.mjs DRIVER PROGRAM [WAIT_FOR] [CALLS]
import { spawn } from "node:child_process";
import net from "node:net";

const [driver, program, waitFor = "", calls = '[["about", {}]]'] = process.argv.slice(2);
// A bound for a stuck step only: far above what a step takes even on a machine ten times busier.
const STEP_MS = 120000;
const report = { url: null, text: null, calls: [], after: null, error: null };

const freePort = () =>
  new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const port = await freePort();
const base = `http://127.0.0.1:${port}`;
const child = spawn(driver, [`--port=${port}`], { stdio: ["ignore", "ignore", "pipe"], detached: true });
let driverErr = "";
child.stderr.on("data", (chunk) => (driverErr += chunk));

// One WebDriver command: its "value", or a thrown error with the driver's message.
const command = async (method, path, body) => {
  const response = await fetch(base + path, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(STEP_MS),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
  return answer.value;
};

// Retries `step` until it answers something `done` accepts, within STEP_MS.
const until = async (what, step, done) => {
  const end = Date.now() + STEP_MS;
  let last = null;
  for (;;) {
    try {
      last = await step();
      if (done(last)) return last;
    } catch (error) {
      last = error.message;
    }
    if (Date.now() > end) throw new Error(`${what}: no answer in ${STEP_MS} ms (last: ${JSON.stringify(last)})`);
    await pause(200);
  }
};

let session = null;
try {
  await until("driver", () => command("GET", "/status"), (value) => value?.ready === true);
  const created = await command("POST", "/session", {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: program, args: ["--automation"] } } },
  });
  session = created.sessionId;
  const script = (body, args = []) => command("POST", `/session/${session}/execute/sync`, { script: body, args });
  report.url = await command("GET", `/session/${session}/url`);
  report.text = await until(
    "page text",
    () => script("return document.readyState === 'complete' ? document.body.innerText : null;"),
    (text) => typeof text === "string" && text.includes(waitFor),
  );
  for (const [name, args] of JSON.parse(calls)) {
    report.calls.push(
      await command("POST", `/session/${session}/execute/async`, {
        script:
          "const [name, args, done] = arguments; window.__vrk.invoke(name, args).then(" +
          "(value) => done({ value }), (error) => done({ rejected: String(error) }));",
        args: [name, args],
      }),
    );
  }
  report.after = await script("return document.body.innerText;");
} catch (error) {
  report.error = `${error.message}\n${driverErr.slice(-2000)}`;
}
if (session !== null) await command("DELETE", `/session/${session}`).catch(() => {});
try {
  process.kill(-child.pid, "SIGKILL");
} catch {}
process.stdout.write(JSON.stringify(report) + "\n");
