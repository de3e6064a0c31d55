// A fake T-Bank internet bank on https://127.0.0.1 for the bank window's tests, and their
// driver: it serves a login that takes 300 ms, the main page (which loads the account list and
// reports what of the application it can see), the account list and the statement API, then
// runs the bank probe under Xvfb once per mode against itself and prints
// {"runs": [the probe's reports…], "log": [what the bank and the other site saw, each entry with
// its run…]}. The other site is a plain-http server on another loopback address, 127.0.0.2.
//   node fake_bank.mjs CERT KEY PROBE TODAY MODES ACCOUNT=PDF…
// MODES, comma-separated, one probe run each:
//   hostile    the main page tries once a second, while a statement script of the application
//              runs in it, to send the window to the other site (it tells the bank each try, at
//              /tried); the bank holds every statement order until it has heard of two tries,
//              so tries fall on orders still pending however slowly the page's timer runs
//   close      while the fetch runs, the probe closes the bank window; the bank holds the order
//   untrusted  the window is not told to trust the certificate; the first failed TLS handshake
//              ends the probe's wait for "ready"
// Every wait is bounded: a held answer goes out after 20 s, a probe is killed after 120 s.
import http from "node:http";
import https from "node:https";
import { readFileSync } from "node:fs";
import { spawn } from "node:child_process";

const [cert, key, probe, today, modes, ...files] = process.argv.slice(2);
const pdfs = new Map(files.map((pair) => pair.split("=")).map(([account, file]) => [account, readFileSync(file)]));
const log = [];
const ACCOUNTS = [
  { id: "5012345678", name: "Black", accountType: "Current", status: "NORM", currency: { name: "RUB" } },
  { id: "5099999999", name: "Накопительный", accountType: "Saving", status: "NORM", moneyAmount: { currency: { name: "RUB" } } },
  { id: "5088888888", name: "Закрытый", accountType: "Current", status: "CLOSED" },
];
const API = "/api/supreme/cx-evolution-api/v3/documents/";
const HOLD_MS = 20000;
const PROBE_MS = 120000;

// The run in progress: its index and mode, and what it waits for.
let current = { index: -1, mode: "", stop: null };
// The tries to leave heard so far, and the held orders that wait for a count of them.
let tries = 0;
let awaitingTries = [];
let awayAddress = "";
const later = (ms) => new Promise((resolve) => setTimeout(resolve, ms).unref());

const html = (body) => `<!doctype html><html><head><meta charset="utf-8"><title>Т-Банк</title></head><body>${body}</body></html>`;
const param = (url, name) => JSON.parse(Buffer.from(url.searchParams.get(name), "base64").toString("utf8"));
// The hostile page's script: while the application's statement script has not said it is done,
// it tries to leave once a second, after telling the bank the try's number.
const leaving = () => `<script>
  let tries = 0;
  setInterval(() => {
    if (!window.__vornelok || window.__vornelok.done) return;
    tries += 1;
    fetch("/tried?n=" + tries);
    location.href = "http://${awayAddress}/elsewhere?n=" + tries;
  }, 1000);
</script>`;
// The statement's identifiers carry the account, so the file request knows which PDF it wants.
const idOf = (account) => `00000000-0000-4000-8000-00${account.slice(-10)}`;

// Holds a statement order while the run's interference happens (bounded).
const hold = (response) => {
  if (current.mode === "hostile") {
    const heard = new Promise((resolve) => awaitingTries.push({ count: tries + 2, resolve }));
    return Promise.race([heard, later(HOLD_MS)]);
  }
  if (current.mode === "close") return Promise.race([new Promise((resolve) => response.on("close", resolve)), later(HOLD_MS)]);
  return Promise.resolve();
};

const bank = https.createServer({ cert: readFileSync(cert), key: readFileSync(key) }, async (request, response) => {
  const url = new URL(request.url, "https://127.0.0.1");
  const loggedIn = (request.headers.cookie ?? "").includes("session=ok");
  const send = (status, type, body, headers = {}) => {
    if (response.destroyed) return;
    response.writeHead(status, { "content-type": type, ...headers });
    response.end(body);
  };
  const json = (body) => send(200, "application/json", JSON.stringify(body));
  const entry = { run: current.index, path: url.pathname, host: request.headers.host, loggedIn };
  if (!url.pathname.startsWith("/favicon")) log.push(entry);
  if (url.pathname === "/mybank/") {
    if (!loggedIn) return send(302, "text/plain", "", { location: "/login" });
    return send(200, "text/html; charset=utf-8", html(`<p>Главная</p><script>
      fetch("/api/common/v1/accounts_light_ib?sessionid=s1", { credentials: "include" });
      const handler = Boolean(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vrk);
      fetch("/report?bridge=" + typeof window.__vrk + "&event=" + typeof window.__vrkEvent + "&handler=" + handler);
    </script>${current.mode === "hostile" ? leaving() : ""}`));
  }
  if (url.pathname === "/login") return send(200, "text/html; charset=utf-8", html(`<p>Вход</p><script>
      setTimeout(() => { location.href = "/login/enter"; }, 300);
    </script>`));
  if (url.pathname === "/login/enter") {
    return send(302, "text/plain", "", { location: "/mybank/", "set-cookie": "session=ok; Path=/; Max-Age=86400; Secure; HttpOnly" });
  }
  if (url.pathname === "/tried") {
    tries += 1;
    awaitingTries = awaitingTries.filter((w) => (w.count <= tries ? (w.resolve(), false) : true));
    return json({});
  }
  if (url.pathname === "/report") {
    entry.seen = Object.fromEntries(url.searchParams);
    return json({});
  }
  if (!loggedIn) return send(401, "application/json", "{}");
  if (url.pathname === "/api/common/v1/accounts_light_ib") return json({ resultCode: "OK", payload: ACCOUNTS });
  if (url.pathname === `${API}get-available-balance`) return json({ balance: 100.5 });
  if (url.pathname === `${API}generate-document`) {
    const account = param(url, "extensionInfo").accountNumber;
    entry.account = account;
    await hold(response);
    return json({ extensionId: idOf(account), documentId: "unused" });
  }
  if (url.pathname === `${API}get-document-preview-and-name`) return json({ documentId: url.searchParams.get("extensionId") });
  if (url.pathname.startsWith(`${API}get-document-file/`)) {
    const tail = url.pathname.slice(-14, -4);
    const found = [...pdfs.entries()].find(([account]) => account.endsWith(tail));
    return found ? send(200, "application/pdf", found[1]) : send(404, "text/plain", "");
  }
  return send(404, "text/plain", "");
});
bank.on("tlsClientError", (error) => {
  log.push({ run: current.index, tls: error.code ?? error.message });
  current.stop?.();
});

// Another site, where a page of the bank may try to go.
const away = http.createServer((request, response) => {
  log.push({ run: current.index, path: new URL(request.url, "http://127.0.0.2").pathname, away: true });
  response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
  response.end(html("<p>Чужой сайт</p>"));
});

const listen = (server, address) => new Promise((resolve) => server.listen(0, address, () => resolve(server.address().port)));

const tail = (text) => text.slice(-4000);

const run = (index, mode, port) =>
  new Promise((resolve) => {
    const args = [probe, "--today", today];
    if (mode === "close") args.push("--during", "close");
    const env = { ...process.env, VORNELOK_BANK_ORIGIN: `127.0.0.1:${port}`, VORNELOK_BANK_CERT: mode === "untrusted" ? "" : cert };
    const child = spawn("xvfb-run", ["-a", "-s", "-screen 0 1600x1000x24", ...args], { env, stdio: ["pipe", "pipe", "pipe"], detached: true });
    current = { index, mode, stop: () => child.stdin.writable && child.stdin.write("stop\n") };
    let out = "";
    let err = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    child.stderr.on("data", (chunk) => (err += chunk));
    child.stdin.on("error", () => {});
    const killer = setTimeout(() => {
      err += `\nprobe killed after ${PROBE_MS} ms`;
      try {
        process.kill(-child.pid, "SIGKILL");
      } catch {}
    }, PROBE_MS);
    child.on("close", (code, killed) => {
      clearTimeout(killer);
      current.stop = null;
      let report = null;
      try {
        report = JSON.parse(out.trim().split("\n").at(-1));
      } catch {
        report = { failed: { code, killed, out: tail(out), err: tail(err) } };
      }
      resolve(report);
    });
  });

const port = await listen(bank, "127.0.0.1");
awayAddress = `127.0.0.2:${await listen(away, "127.0.0.2")}`;
const reports = [];
for (const [index, mode] of modes.split(",").entries()) reports.push(await run(index, mode, port));
for (const server of [bank, away]) {
  server.close();
  server.closeAllConnections();
}
process.stdout.write(JSON.stringify({ runs: reports, log }) + "\n");
