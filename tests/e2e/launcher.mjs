// The real launcher in its browser shell, as the browser tests start, drive and stop it. Each
// launcher runs as a copy in a temporary folder of its own (preferences live beside the
// executable) with its own runtime folder and ports.
import { spawn } from "node:child_process";
import { copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export async function waitFor(what, probe, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

/** Starts `exe` with the given preference.json and debug.json overrides. */
export async function startLauncher(exe, { preference, debug } = {}) {
  const folder = await mkdtemp(join(tmpdir(), "vellmarch-e2e-"));
  const runtime = join(folder, "run");
  await mkdir(runtime, { mode: 0o700 });
  const copy = join(folder, "vellmarch-launcher");
  await copyFile(exe, copy);
  await writeFile(join(folder, "preference.json"), JSON.stringify(preference ?? {}));
  // No update folder or content server here: with both checks off the start-up settles on
  // the main screen instead of an error dialog over it.
  const quiet = { enableAppUpdate: false, enableGameUpdate: false };
  await writeFile(join(folder, "debug.json"), JSON.stringify({ ...quiet, ...debug }));
  const urlFile = join(folder, "url");
  const child = spawn(copy, [], {
    cwd: folder,
    env: {
      ...process.env,
      VELLMARCH_SHELL: "browser",
      VELLMARCH_BROWSER_URL_FILE: urlFile,
      VELLMARCH_BROWSER_PORT: "0",
      VELLMARCH_WAKE_PORT: "0",
      XDG_RUNTIME_DIR: runtime,
    },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let log = "";
  child.stderr.on("data", (chunk) => (log += chunk));
  const exited = new Promise((done) => child.on("exit", (code) => done(code)));
  const url = await waitFor("the launcher's page address", async () => {
    const text = (await readFile(urlFile, "utf8")).trim();
    return text.startsWith("http://127.0.0.1:") && text.includes("#token=") ? text : undefined;
  });
  const { origin, hash } = new URL(url);
  return { folder, child, exited, url, origin, token: hash.replace("#token=", ""), log: () => log };
}

export async function callLauncher(launcher, method, args = []) {
  const response = await fetch(`${launcher.origin}/_bridge/call`, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Bridge-Token": launcher.token },
    body: JSON.stringify({ id: 1, method, args }),
  });
  return (await response.json()).result;
}

export async function windowRecord(launcher) {
  const response = await fetch(`${launcher.origin}/_bridge/window?token=${launcher.token}`);
  return response.json();
}

/**
 * Quits and waits up to 10 s for the exit code ("timeout" after a kill). `keep` reads files of
 * the launcher's folder before it is removed.
 */
export async function quitLauncher(launcher, keep = async () => undefined) {
  await callLauncher(launcher, "Shell.Quit").catch(() => undefined);
  const code = await Promise.race([launcher.exited, sleep(10000).then(() => "timeout")]);
  if (code === "timeout") launcher.child.kill("SIGKILL");
  const kept = await keep(launcher.folder).catch(() => undefined);
  await rm(launcher.folder, { recursive: true, force: true });
  return { code, kept };
}
