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

// Saved pages as the archive holds them: a Shift_JIS page linking to a file
// whose name is CP932 bytes (the browser asks for it in UTF-8), and a
// script and a stylesheet whose query became part of their names; all must
// work with the server's nosniff header.
test('saved pages: CP932 names, query-suffixed scripts and stylesheets', async () => {
  const log = makeTempDir();
  const server = await startViewer(log);
  const browser = await launchBrowser();
  try {
    const host = path.join(log, 'www.example.test');
    fs.mkdirSync(host);
    // "表示.html": CP932 bytes 95 5C 8E A6 (the 5C is no path separator)
    const sjisName = Buffer.from([0x95, 0x5c, 0x8e, 0xa6, 0x2e, 0x68, 0x74, 0x6d, 0x6c]);
    fs.writeFileSync(Buffer.concat([Buffer.from(host + '/'), sjisName]),
      '<HTML><HEAD><TITLE>shown</TITLE></HEAD><BODY>ok</BODY></HTML>');
    fs.writeFileSync(path.join(host, 'app.js-v-3'), 'document.title = "script ran";');
    fs.writeFileSync(path.join(host, 'look.css-v-3'), 'body { color: rgb(1, 2, 3) }');
    const page = Buffer.concat([
      Buffer.from('<HTML><HEAD><META http-equiv="Content-Type" content="text/html; charset=Shift_JIS">' +
        '<LINK REL="stylesheet" HREF="look.css-v-3"><SCRIPT SRC="app.js-v-3"></SCRIPT></HEAD><BODY>' +
        '<A ID="to" HREF="', 'latin1'),
      sjisName,
      Buffer.from('">x</A></BODY></HTML>', 'latin1'),
    ]);
    fs.writeFileSync(path.join(host, 'index.html'), page);

    const tab = await browser.newPage();
    const errors = collectPageErrors(tab.context());
    await tab.goto(server.base + 'www.example.test/index.html');
    assert.equal(await tab.title(), 'script ran');
    assert.equal(await tab.evaluate(() => getComputedStyle(document.body).color), 'rgb(1, 2, 3)');
    const [shown] = await Promise.all([tab.waitForNavigation(), tab.click('#to')]);
    assert.equal(shown.status(), 200);
    assert.equal(await tab.title(), 'shown');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.stop();
    removeDir(log);
  }
});
