// Driving the viewer: opening it, its frames by name, waiting, keys, the
// control frame's state form, and screenshots for the README.
import fs from 'node:fs';
import path from 'node:path';
import { collectPageErrors, sourceDir } from './harness.mjs';

// Polls until fn() gives a true value; fails with what after timeout ms.
// The bound is generous: on a loaded machine a frame can take seconds to
// load, and a wait that passes costs only as long as the frame takes.
export async function until(fn, what, timeout = 15000) {
  const end = Date.now() + timeout;
  for (;;) {
    let ok = false;
    try { ok = await fn(); } catch { ok = false; }
    if (ok) return ok;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export const frame = (page, name) => page.frame({ name });

// The four load-end flags of the top page, "1,1,1,1" once all have met.
export const loadFlags = (page) =>
  page.evaluate(() => [LOAD_END_frameA, LOAD_END_frame0, LOAD_END_frame1, LOAD_END_frame2].map(Number).join(','));

// Opens the viewer in a fresh browser context (its own cookies); cookie
// sets the recovery cookie first.
export async function openViewer(browser, server, { cookie, viewport = { width: 1000, height: 700 } } = {}) {
  const context = await browser.newContext({ viewport });
  const errors = collectPageErrors(context);
  const page = await context.newPage();
  if (cookie) {
    await page.goto(server.base + 'log_index_skp.html');
    await page.evaluate((c) => { document.cookie = c; }, cookie);
  }
  await page.goto(server.address);
  await until(async () => (await loadFlags(page)) === '1,1,1,1', 'the four load-end flags');
  // The listing page's key handler wakes 200 ms after it loaded.
  await until(() => frame(page, 'frame2').evaluate(() => KEY_E === 1), 'the listing page\'s keys');
  return { page, errors, context, close: () => context.close() };
}

// The control frame's state form as { field: value }.
export const stateOf = (page) => frame(page, 'frameA').evaluate(() => {
  const o = {};
  for (const e of v.elements) o[e.name] = e.value;
  return o;
});

// The focused element of a frame: a link's address, else its name or value.
export const activeOf = (fr) => fr.evaluate(() => {
  if (!document.hasFocus()) return null;
  const a = document.activeElement;
  if (!a || a === document.body) return null;
  return a.href || a.name || a.value || a.tagName;
});

// A key press, then a pause for the pages it loads to start.
export async function press(page, key) {
  await page.keyboard.press(key);
  await page.waitForTimeout(150);
}

// Screenshots for the README, only when CVN_SCREENSHOTS asks for them
// (a run of the tests must not change the checked-in pictures).
export async function saveShot(page, name) {
  if (!process.env.CVN_SCREENSHOTS) return;
  const dir = path.join(sourceDir, 'docs', 'screenshots');
  fs.mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: path.join(dir, name) });
}
