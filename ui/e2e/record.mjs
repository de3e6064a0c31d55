// Recorder: runs a scenario's calls through `vrk call COMMAND JSON` on a data folder and keeps
// each answer or error as {command, args, answer | error}, ready for the fake bridge.
//   node e2e/record.mjs VRK DATA_DIR CALLS.json OUT.json [TODAY]
// CALLS.json is a list of {command, args}; OUT.json belongs in the build folder, never in git.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

// The vrk of the build the scenarios run in (tests/CMakeLists.txt sets VORNELOK_BIN).
export const VRK = process.env.VORNELOK_VRK ?? join(process.env.VORNELOK_BIN ?? resolve("../build/test/bin"), "vrk");

// `today` fixes the date the commands take for today, as the scenario's browser clock does.
export function record(vrk, dataDir, calls, today) {
  return calls.map(({ command, args = {} }) => {
    const run = spawnSync(vrk, ["call", ...(today ? ["--today", today] : []), command, JSON.stringify(args)], {
      env: { ...process.env, VORNELOK_DATA: dataDir },
      encoding: "utf8",
      maxBuffer: 64 << 20,
    });
    if (run.status === 0) return { command, args, answer: JSON.parse(run.stdout) };
    return { command, args, error: (run.stderr || run.stdout).trim() };
  });
}

// Records the calls on a fresh data folder that `prepare` (given the folder and a scratch
// folder) may fill first; nothing of either outlives the recording.
export function recordFresh(calls, today, prepare = () => {}) {
  const dir = mkdtempSync(join(tmpdir(), "vornelok-record-"));
  try {
    const data = join(dir, "data");
    prepare(data, dir);
    return record(VRK, data, calls, today);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split("/").pop())) {
  const [vrk, dataDir, callsFile, outFile, today] = process.argv.slice(2);
  if (!outFile) {
    console.error("usage: node e2e/record.mjs VRK DATA_DIR CALLS.json OUT.json");
    process.exit(2);
  }
  const recording = record(vrk, dataDir, JSON.parse(readFileSync(callsFile, "utf8")), today);
  writeFileSync(outFile, JSON.stringify(recording, null, 2) + "\n");
}
