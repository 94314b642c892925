// The viewer server opened in the real browser: a page of the archive
// loads over http://127.0.0.1 and a missing one gets the archive's 404 page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startViewer, launchBrowser, collectPageErrors, makeTempDir, removeDir } from './lib/harness.mjs';

test('a page of the archive loads and runs its script', async () => {
  const log = makeTempDir();
  const server = await startViewer(log);
  const browser = await launchBrowser();
  try {
    fs.mkdirSync(path.join(log, 'www.example.test'));
    fs.writeFileSync(path.join(log, 'log_index_top.html'),
      '<HTML><HEAD><TITLE>top</TITLE></HEAD><BODY><A ID="to" HREF="www.example.test/gone.html">x</A>' +
      '<SCRIPT>document.title = "ran " + location.protocol;</SCRIPT></BODY></HTML>\r\n');
    const page = await browser.newPage();
    const errors = collectPageErrors(page.context());
    const res = await page.goto(server.address);
    assert.equal(res.status(), 200);
    assert.equal(await page.title(), 'ran http:');

    const [missing] = await Promise.all([page.waitForNavigation(), page.click('#to')]);
    assert.equal(missing.status(), 404);
    const text = await page.innerText('body');
    assert.match(text, /not in the archive/);
    assert.match(text, /www\.example\.test\\gone\.html/);
    assert.equal(await page.getAttribute('a[href^="http://www.example.test/"]', 'href'),
                 'http://www.example.test/gone.html');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    const end = await server.stop();
    removeDir(log);
    assert.equal(end.code, 0, `view ended with ${JSON.stringify(end)}: ${server.stderr()}`);
  }
});
