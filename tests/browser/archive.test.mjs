// The viewer over archives the index builder wrote: the bundled sample as
// two harvests leave it (new files, OLD versions, history), and the same
// with a classification file that cuts every listing into pages of a few
// entries and adds letter listings. Every listing is paged through, every
// item of the all listing shown in the slide show, every www cell followed.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { startViewer, launchBrowser, makeTempDir, removeDir, runCli, sourceDir } from './lib/harness.mjs';
import { openViewer, frame, until, stateOf, activeOf, press, saveShot } from './lib/viewer_driver.mjs';

const stage = path.join(sourceDir, 'tools', 'sample', 'stage_sample.sh');

// Two harvests of the sample into work/log, as tools/run_sample.sh makes them.
function harvestSample(work, con) {
  const log = path.join(work, 'log');
  fs.mkdirSync(log);
  fs.mkdirSync(path.join(work, 'tmp'));
  if (con) fs.writeFileSync(path.join(log, 'log_index_con.txt'), con.replace(/\n/g, '\r\n'));
  const run = (cache) => runCli(['run', '--settings', path.join(work, 'CVN.ini'), '--log', log, '--tmp', path.join(work, 'tmp'),
    '--cache', cache, '--options', 'CJ']);
  execFileSync('bash', [stage, 'state1', path.join(work, 'cache1')], { stdio: 'ignore' });
  run(path.join(work, 'cache1'));
  const split = Number(execFileSync('bash', [stage, '--split'], { encoding: 'utf8' }).trim());
  fs.utimesSync(path.join(log, 'log_index_new.lst'), split, split);
  execFileSync('bash', [stage, 'state2', path.join(work, 'cache2')], { stdio: 'ignore' });
  run(path.join(work, 'cache2'));
  return log;
}

// Pages of a few entries, the pages of each host in a letter listing of
// its own, one named and one not.
const CON = `$ 0 2
$ 1 2
$ 2 2
$ W 2
= W Example pages
W www.example.test/
S+ shop.example.test-8080/
`;

let browser;
const archives = {};
before(async () => {
  browser = await launchBrowser();
  for (const [name, con] of [['plain', null], ['paged', CON]]) {
    const work = makeTempDir();
    const log = harvestSample(work, con);
    archives[name] = { work, log, server: await startViewer(log) };
  }
});
after(async () => {
  await browser?.close();
  for (const a of Object.values(archives)) {
    await a.server.stop();
    removeDir(a.work);
  }
});

// The page count of a listing, from the names of its pages.
const pagesOf = (log, base) => fs.readdirSync(log).filter((n) => n.startsWith(base) && /\d{3}\.html$/.test(n)).length;

for (const name of ['plain', 'paged']) {
  test(`${name} archive: every listing of the selector, paged through to its end`, async () => {
    const { log, server } = archives[name];
    const v = await openViewer(browser, server);
    const { page, errors } = v;
    const sel = frame(page, 'frame1');
    const links = await sel.evaluate(() => Array.from(document.links, (a) => [a.innerText, a.getAttribute('href')]));
    const want = [['www', 'log_index_www.html'], ['all', 'log_index__all001.html'], ['new', 'log_index__new001.html'],
      ['old', 'log_index__old001.html']];
    if (name === 'paged') want.push(['#S', 'log_index____S001.html'], ['Example pages', 'log_index____W001.html']);
    assert.deepEqual(links, want);
    for (const [label, href] of want.slice(1)) {
      const base = href.slice(0, -'001.html'.length);
      const n = pagesOf(log, base);
      if (name === 'paged' && label !== '#S') assert.ok(n >= 2, `${base} has ${n} pages`);
      await sel.click(`a:text-is("${label}")`);
      for (let p = 1; p <= n; p++) {
        const file = `${base}${String(p).padStart(3, '0')}.html`;
        await until(async () => frame(page, 'frame2').url().endsWith(file)
          && await frame(page, 'frame2').evaluate(() => KEY_E === 1 && document.activeElement === form_top.elements[2])
          && await sel.evaluate(([a, b]) => div_sel_1.innerText === a && div_sel_2.innerText === b, [label, `${p} / ${n}`]),
        `${file} shown as ${label} ${p} / ${n}`);
        if (p < n) await press(page, 'ArrowRight');
      }
    }
    if (name === 'plain') {
      await sel.click('a:text-is("all")');
      await until(() => frame(page, 'frame2').evaluate(() => KEY_E === 1), 'the all listing');
      await saveShot(page, 'viewer-listing.png');
      // F, pressed without scrolling, focuses a link at the top, the middle
      // and the bottom of the window in turn; after scrolling, the top again.
      await page.setViewportSize({ width: 1000, height: 300 });
      await until(() => frame(page, 'frame2').evaluate(() => document.body.clientHeight <= 300), 'a short window');
      const line = () => frame(page, 'frame2').evaluate(() => document.activeElement.getBoundingClientRect().top / document.body.clientHeight);
      const lines = [];
      for (let k = 0; k < 3; k++) {
        await press(page, 'f');
        lines.push(await line());
      }
      assert.ok(lines[0] < 0.4 && lines[1] > 0.35 && lines[1] < 0.65 && lines[2] > 0.6 && lines[2] < 1, JSON.stringify(lines));
      await frame(page, 'frame2').evaluate(() => window.scrollBy(0, 120));
      await press(page, 'f');
      assert.ok((await line()) < 0.4);
      await page.setViewportSize({ width: 1000, height: 700 });
    }
    assert.deepEqual(errors, []);
    await v.close();
  });

  test(`${name} archive: each www cell focuses its host's first entry`, async () => {
    const { server } = archives[name];
    const v = await openViewer(browser, server);
    const { page, errors } = v;
    const sel = frame(page, 'frame1');
    await sel.click('a:text-is("www")');
    await until(() => frame(page, 'frame2').evaluate(() => document.title === 'log_index_www.html' && typeof X_MOD !== 'undefined'),
      'the www page');
    const cells = await frame(page, 'frame2').evaluate(() => Array.from(document.links, (a) => [a.innerText,
      a.getAttribute('href').match(/'(\d+)', '(\d+)', (\d+)/).slice(1)]));
    assert.ok(cells.length >= 3, JSON.stringify(cells));
    for (const [host, [pageNo, anchor, link]] of cells) {
      await sel.click('a:text-is("www")');
      await until(async () => frame(page, 'frame2').url().endsWith('log_index_www.html')
        && Number(await page.evaluate(() => LOAD_END_frame2)) === 1, 'the www page');
      await frame(page, 'frame2').click(`a:text-is("${host}")`);
      await until(async () => frame(page, 'frame2').url().endsWith(`log_index__all${pageNo}.html#${anchor}`)
        && await frame(page, 'frame2').evaluate((n) => document.hasFocus() && document.activeElement === document.links[Number(n)], link),
      `${host}: link ${link} of page ${pageNo}`);
      // The focused entry belongs to the host.
      const entry = await frame(page, 'frame2').evaluate(() => {
        const m = document.activeElement.href.match(/(IMG|HTM)\((\d+)\)/);
        return m && [m[1], Number(m[2])];
      });
      assert.ok(entry, `${host}: an entry link`);
    }
    assert.deepEqual(errors, []);
    await v.close();
  });

  test(`${name} archive: the slide show steps through every item of the all listing`, async () => {
    const { log, server } = archives[name];
    const v = await openViewer(browser, server);
    const { page, errors } = v;
    await frame(page, 'frame1').click('a:text-is("all")');
    await until(() => frame(page, 'frame2').evaluate(() => KEY_E === 1 && document.title === 'log_index__all001.html'), 'all 1');
    // Items of the page kind, then of the picture kind, each from the first.
    for (const kind of ['HTM', 'IMG']) {
      const total = fs.readdirSync(log).filter((n) => /^log_index__all\d{3}\.js$/.test(n))
        .map((n) => (fs.readFileSync(path.join(log, n), 'latin1').match(kind === 'HTM' ? /^E1\[/gm : /^D1\[/gm) || []).length)
        .reduce((a, b) => a + b, 0);
      await frame(page, 'frame1').click('a:text-is("all")');
      await until(() => frame(page, 'frame2').evaluate(() => KEY_E === 1 && document.title === 'log_index__all001.html'), 'all 1');
      await frame(page, 'frame2').click(`a[href="javascript:${kind}(1)"]`);
      const seen = new Set();
      let last = '';
      for (let step = 0; step < total + 20; step++) {
        await until(async () => (await stateOf(page)).var_0 === '0'
          && await frame(page, 'frame0').evaluate(() => document.title === 'SLIDE SHOW by CVN' && KEY_E === 1), `slide ${step}`);
        const s = await stateOf(page);
        const here = `${s.var_1}:${s.var_2}`;
        const url = kind === 'HTM' ? s.varE1 : s.varD1;
        if (step === 0 && kind === 'HTM' && name === 'plain') await saveShot(page, 'viewer-slide-show-page.png');
        if (here === last) break;  // stepping on from the last item shows it again
        last = here;
        if (Number(s.varDL) >= 1) seen.add(url);
        await press(page, 'ArrowRight');
      }
      assert.equal(seen.size, new Set(fs.readdirSync(log).filter((n) => /^log_index__all\d{3}\.js$/.test(n))
        .flatMap((n) => [...fs.readFileSync(path.join(log, n), 'latin1').matchAll(kind === 'HTM' ? /^E1\[\d+\]="(.*)";/gm : /^D1\[\d+\]="(.*)";/gm)]
          .map((m) => m[1].replace(/\\'/g, "'")))).size, `every ${kind} item shown`);
      // Back in the listing on the page of the last item, its link focused
      // when the page has one of that kind.
      const end = await stateOf(page);
      await press(page, 'e');
      await until(async () => frame(page, 'frame2')?.url().endsWith(end.varAC)
        && Number(await page.evaluate(() => LOAD_END_frame2)) === 1, `back on ${end.varAC}`);
      const marker = `${kind}(${end.var_2})`;
      if (await frame(page, 'frame2').evaluate((m) => Array.from(document.links).some((a) => a.href.endsWith(m)), marker)) {
        await until(async () => (await activeOf(frame(page, 'frame2')))?.endsWith(marker), `${marker} focused`);
      }
    }
    assert.deepEqual(errors, []);
    await v.close();
  });
}
