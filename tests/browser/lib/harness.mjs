// Shared pieces of the browser tests: the viewer server under test, the
// browser, and the collection of uncaught page errors.
//
//   const srv = await startViewer(logDir);      // corvane-cli view --no-open
//   const browser = await launchBrowser();
//   const page = await browser.newPage();
//   const errors = collectPageErrors(page.context());
//   await page.goto(srv.address);
//   ...
//   assert.deepEqual(errors, []);
//   await browser.close(); await srv.stop();
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

// The corvane-cli under test: ctest passes the built one in CVN_CLI.
export function cliPath() {
  const cli = process.env.CVN_CLI;
  if (!cli || !fs.existsSync(cli)) throw new Error('CVN_CLI does not name the built corvane-cli');
  return cli;
}

// The repository's root (for fixtures and the docs/ screenshots).
export const sourceDir = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', '..', '..');

// A fresh folder below the system's temp folder, removed by removeDir.
export function makeTempDir(prefix = 'cvn-browser-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export function removeDir(dir) {
  fs.rmSync(dir, { recursive: true, force: true });
}

// Runs corvane-cli with the arguments and returns its stdout; throws with
// its output when it fails.
export function runCli(args, options = {}) {
  return execFileSync(cliPath(), args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options });
}

// Starts `corvane-cli view --no-open` on logDir and resolves when it has
// printed its address. The result: address (the top page), base (the
// address up to and with the token's slash), port, token, stop().
export function startViewer(logDir, extraArgs = []) {
  const args = ['view', '--no-open', '--log', logDir, ...extraArgs];
  const child = spawn(cliPath(), args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`corvane-cli view printed no address in 20 s\nstdout: ${out}\nstderr: ${err}`));
    }, 20000);
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      reject(new Error(`corvane-cli view ended (${code ?? signal}) before serving\nstdout: ${out}\nstderr: ${err}`));
    });
    child.stdout.on('data', (d) => {
      out += d;
      const m = /(http:\/\/127\.0\.0\.1:(\d+)\/([0-9a-f]+)\/)(\S*)/.exec(out);
      if (!m) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      const exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
      resolve({
        address: m[1] + m[4],
        base: m[1],
        port: Number(m[2]),
        token: m[3],
        process: child,
        stderr: () => err,
        // Ctrl-C, as a user ends it; resolves with its exit status.
        async stop() {
          if (child.exitCode === null && child.signalCode === null) child.kill('SIGINT');
          return exited;
        },
      });
    });
  });
}

// Debian's chromium: $CVN_CHROMIUM, else the chromium found on PATH.
export function chromiumPath() {
  const given = process.env.CVN_CHROMIUM;
  if (given) return given;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir || '.', name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch { /* next */ }
    }
  }
  throw new Error('no chromium on PATH (install Debian\'s chromium, or set CVN_CHROMIUM)');
}

// Headless chromium. Its sandbox stays on except for root, where chromium
// refuses to start with it.
export async function launchBrowser(options = {}) {
  const asRoot = process.getuid?.() === 0;
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    chromiumSandbox: !asRoot,
    args: [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--lang=ja',
    ],
    ...options,
  });
}

// Gathers every uncaught script error of every page and frame the context
// opens, as "address: message" texts.
export function collectPageErrors(context) {
  const errors = [];
  const watch = (page) => page.on('pageerror', (e) => errors.push(`${page.url()}: ${e.message}`));
  context.pages().forEach(watch);
  context.on('page', watch);
  return errors;
}
