// The viewer shell in the real browser, over a hand-made archive whose every
// item is known: start-up, page navigation, the selector, the www page, the
// slide show and the recovery after a saved page took the whole window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startViewer, launchBrowser, collectPageErrors, makeTempDir, removeDir } from './lib/harness.mjs';
import { makeListingFixture } from './lib/listing_fixture.mjs';
import { openViewer, frame, until, stateOf, activeOf, press, saveShot } from './lib/viewer_driver.mjs';

let log, server, browser;
before(async () => {
  log = makeTempDir();
  makeListingFixture(log);
  server = await startViewer(log);
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
  removeDir(log);
});

test('start-up: the frames meet, the selector shows the listings, the next-page button has the focus', async () => {
  const v = await openViewer(browser, server);
  const { page, errors } = v;
  assert.match(await page.title(), /^\[\d{4}-\d\d-\d\d \d\d:\d\d\] INDEX by CVN ver\.3\.73$/);
  const f2 = frame(page, 'frame2');
  assert.match(f2.url(), /\/log_index__new001\.html$/);
  assert.equal(await f2.evaluate(() => document.activeElement === form_top.elements[2]), true);
  const sel = frame(page, 'frame1');
  assert.deepEqual(await sel.evaluate(() => [div_sel_1.innerText, div_sel_2.innerText]), ['new', '1 / 2']);
  assert.deepEqual(await sel.evaluate(() => Array.from(document.links, (a) => a.innerText)),
    ['www', 'all', 'new', 'old', 'Alpha pages']);
  // The background tile decodes; the listing page takes its BASEFONT look
  // from the stylesheet.
  assert.equal(await f2.evaluate(async () => {
    const i = new Image();
    i.src = 'log_index_back.gif';
    await i.decode();
    return `${i.naturalWidth}x${i.naturalHeight}`;
  }), '32x32');
  assert.deepEqual(await f2.evaluate(() => [getComputedStyle(document.body).color, getComputedStyle(document.body).fontSize]),
    ['rgb(0, 112, 112)', '13px']);
  assert.deepEqual(errors, []);
  await v.close();
});

test('pages by buttons, keys and the page select; the focus bar under the focused link', async () => {
  const v = await openViewer(browser, server);
  const { page, errors } = v;
  const f2 = () => frame(page, 'frame2');
  const at = async (name, where) => {
    await until(async () => f2().url().endsWith(name) && Number(await page.evaluate(() => LOAD_END_frame2)) === 1
      && await f2().evaluate(() => KEY_E === 1) && await f2().evaluate((w) => document.activeElement === (w === 'top' ? form_top.elements[2] : form_end.elements[1]), where),
    `${name} with the focus at its ${where}`);
  };
  // Forward lands at the top, backward at the bottom.
  await press(page, 'ArrowRight');
  await at('log_index__new002.html', 'top');
  assert.equal(await frame(page, 'frame1').evaluate(() => div_sel_2.innerText), '2 / 2');
  await press(page, 'b');
  await at('log_index__new001.html', 'top');
  await press(page, 'e');
  await at('log_index__new002.html', 'bottom');
  await press(page, 'ArrowLeft');
  await at('log_index__new001.html', 'bottom');
  await f2().click('input[value="DOWN"]');
  await at('log_index__new002.html', 'top');
  // P focuses the page select; its empty first option does nothing, Enter
  // on option 1 goes there.
  await press(page, 'p');
  assert.equal(await f2().evaluate(() => document.activeElement === form_top.elements[4]), true);
  await page.keyboard.press('Enter');
  await page.waitForTimeout(400);
  assert.match(f2().url(), /new002\.html$/);
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await at('log_index__new001.html', 'top');

  // F focuses the first link below the top of the window.
  await press(page, 'f');
  assert.equal(await activeOf(f2()), 'javascript:HTM(1)');
  // The bar stands under the focused link, and under a thumbnail's picture.
  const bar = () => f2().evaluate(() => {
    const a = document.activeElement;
    const img = a.getElementsByTagName('IMG')[0];
    const bottom = img ? img.offsetTop + img.offsetHeight : a.offsetTop + a.offsetHeight;
    return [FCB.style.visibility, parseInt(FCB.style.top) + parseInt(FCB.style.height), bottom,
      parseInt(FCB.style.left), a.offsetLeft];
  });
  let [vis, barBottom, linkBottom, barLeft, linkLeft] = await bar();
  assert.equal(vis, 'visible');
  assert.equal(barBottom, linkBottom);
  assert.equal(barLeft, linkLeft);
  await f2().focus('a[href="javascript:IMG(1)"]');
  [vis, barBottom, linkBottom] = await bar();
  assert.equal(barBottom, linkBottom);

  // K opens the keyboard help, Esc closes it; Esc with it closed does nothing.
  await press(page, 'k');
  assert.equal(await f2().evaluate(() => KBD.style.visibility + ' ' + KBD.innerText.split('\n').length), 'visible 18');
  await press(page, 'Escape');
  assert.equal(await f2().evaluate(() => KBD.style.visibility), 'hidden');
  await press(page, 'Escape');
  assert.equal(await f2().evaluate(() => KBD.style.visibility), 'hidden');
  assert.deepEqual(errors, []);
  await v.close();
});

test('the selector: every listing with its label and page count; L goes back to it', async () => {
  const v = await openViewer(browser, server);
  const { page, errors } = v;
  const sel = frame(page, 'frame1');
  const cases = [
    ['www', 'log_index_www.html', 'www', ''],
    ['all', 'log_index__all001.html', 'all', '1 / 2'],
    ['old', 'log_index__old001.html', 'old', '1 / 1'],
    ['Alpha pages', 'log_index____A001.html', 'Alpha pages', '1 / 1'],
    ['new', 'log_index__new001.html', 'new', '1 / 2'],
  ];
  for (const [label, file, one, two] of cases) {
    await sel.click(`a:text-is("${label}")`);
    await until(async () => frame(page, 'frame2').url().endsWith(file)
      && await sel.evaluate(([a, b]) => div_sel_1.innerText === a && div_sel_2.innerText === b, [one, two]), `${label} shown`);
    assert.equal(await frame(page, 'frameA').evaluate(() => v.varIN.value), one);
  }
  // The listing page took the focus; L hands it to the selector link used last.
  await until(async () => (await activeOf(frame(page, 'frame2'))) !== null
    && await frame(page, 'frame2').evaluate(() => KEY_E === 1), 'a focused listing page');
  await press(page, 'l');
  assert.equal(await sel.evaluate(() => document.activeElement.innerText), 'new');
  assert.deepEqual(errors, []);
  await v.close();
});

test('a host cell of the www page opens its page of the all listing with its first entry focused', async () => {
  const v = await openViewer(browser, server);
  const { page, errors } = v;
  const sel = frame(page, 'frame1');
  for (const [host, file, first] of [['b.test', 'log_index__all002.html', 'javascript:HTM(1)'],
    ['c.test', 'log_index__all002.html', 'javascript:HTM(4)'], ['a.test', 'log_index__all001.html', 'javascript:HTM(1)']]) {
    await sel.click('a:text-is("www")');
    await until(() => frame(page, 'frame2').url().endsWith('log_index_www.html'), 'the www page');
    await until(async () => Number(await page.evaluate(() => LOAD_END_frame2)) === 1, 'www loaded');
    await frame(page, 'frame2').click(`a:text-is("${host}")`);
    await until(async () => frame(page, 'frame2').url().includes(file)
      && (await activeOf(frame(page, 'frame2'))) === first, `${host}: ${first} of ${file}`);
    assert.deepEqual(await sel.evaluate(() => [div_sel_1.innerText, div_sel_2.innerText]),
      ['all', file.endsWith('2.html') ? '2 / 2' : '1 / 2']);
  }
  assert.deepEqual(errors, []);
  await v.close();
});

test('the slide show: pictures scaled with their size line, pages in the inline frame, steps across pages, exit', async () => {
  const v = await openViewer(browser, server);
  const { page, errors } = v;
  const f0 = () => frame(page, 'frame0');
  const slide = async () => f0().evaluate(() => ({
    title: document.title,
    head: div_TITLE.innerText,
    size: document.body.innerText.match(/\d+×\d+( \(\d+%\))?/)?.[0],
    where: document.body.innerText.match(/\d+\/\d+ \[ \d+\/\d+ \]/)?.[0],
    img: document.images[0] ? [document.images[0].width, document.images[0].height] : null,
    frames: window.length,
  }));
  const settled = async (what) => until(async () => {
    const s = await stateOf(page);
    return s.var_0 === '0' && Number(await page.evaluate(() => CVN_FIX)) === 0 && f0().url() !== '' &&
      await f0().evaluate(() => document.title === 'SLIDE SHOW by CVN' && typeof KEY_E !== 'undefined' && KEY_E === 1);
  }, what);

  await frame(page, 'frame2').click('a[href="javascript:IMG(1)"]');
  await settled('the first picture');
  let s = await slide();
  assert.equal(s.title, 'SLIDE SHOW by CVN');
  assert.equal(s.frames, 0);
  assert.equal(s.where, '1/2 [ 1/2 ]');
  // Scaled into the free area: clientWidth - 16 by the main cell - 10,
  // never enlarged, size line with the scale of the larger side.
  const room = await f0().evaluate(() => [document.body.clientWidth - 16, Y_MAX - 10]);
  let w = 1600, h = 1200;
  if (w > room[0]) { h = Math.floor(h * room[0] / w); w = room[0]; }
  if (h > room[1]) { w = Math.floor(w * room[1] / h); h = room[1]; }
  assert.deepEqual(s.img, [w, h]);
  assert.equal(s.head, '[2004-07-15 21:05]　a.test/big.png');
  assert.equal(s.size, `1600×1200 (${Math.floor(w * 100 / 1600)}%)`);
  await saveShot(page, 'viewer-slide-show.png');

  await press(page, 'ArrowRight');
  await settled('the small picture');
  s = await slide();
  assert.deepEqual(s.img, [40, 30]);
  assert.match(s.head, /a\.test\/small\.png$/);
  assert.equal(s.size, '40×30');
  assert.equal(s.where, '1/2 [ 2/2 ]');
  // Forward across the page boundary, and back to the last picture of page 1.
  await press(page, 'ArrowRight');
  await settled('page 2');
  assert.equal((await slide()).where, '2/2 [ 1/1 ]');
  await press(page, 'ArrowLeft');
  await settled('back on page 1');
  s = await slide();
  assert.equal(s.where, '1/2 [ 2/2 ]');
  assert.match(s.head, /small\.png/);
  // Exit: the listing page that holds the item, with its link focused.
  await press(page, 'e');
  await until(async () => frame(page, 'frame2')?.url().endsWith('log_index__new001.html')
    && (await activeOf(frame(page, 'frame2'))) === 'javascript:IMG(2)', 'the listing with IMG(2) focused');

  // A page item in the inline frame, its address under it.
  await frame(page, 'frame2').click('a[href="javascript:HTM(2)"]');
  await settled('the news page');
  s = await slide();
  assert.equal(s.frames, 1);
  assert.match(s.head, /^\[2004-07-15 21:05\] Alpha news$/);
  await until(async () => (await page.frame({ name: 'iframe1' })?.evaluate(() => document.title)) === 'Alpha news', 'news in the frame');
  assert.equal(await f0().evaluate(() => div_URL.innerText), 'a.test/news.html');
  // A resized window rebuilds the slide on the same item.
  await f0().evaluate(() => document.body.setAttribute('data-before', '1'));
  await page.setViewportSize({ width: 800, height: 600 });
  await until(async () => (await page.frame({ name: 'iframe1' })?.evaluate(() => document.title)) === 'Alpha news'
    && await f0().evaluate(() => !document.body.hasAttribute('data-before') && document.body.clientWidth === 800 && KEY_E === 1),
  'the slide rebuilt');
  assert.equal((await stateOf(page)).var_2, '2');
  assert.equal(await page.evaluate(() => document.cookie), '');
  // A page that must not be loaded gets the pale cyan placeholder.
  await press(page, 'ArrowRight');
  await settled('the binary file');
  await until(async () => (await page.frame({ name: 'iframe1' })?.evaluate(() => document.title)) === 'log_index_not.html', 'placeholder');
  assert.equal(await page.frame({ name: 'iframe1' }).evaluate(() => document.body.bgColor + ' ' + document.body.innerText.trim()),
    '#B0FFF0 a.test/data.bin');
  await press(page, 'e');
  await until(async () => (await activeOf(frame(page, 'frame2'))) === 'javascript:HTM(3)', 'HTM(3) focused');
  assert.deepEqual(errors, []);
  await v.close();
});

test('media items get the browser\'s own player or a plain link', async () => {
  const v = await openViewer(browser, server);
  const { page, errors } = v;
  await frame(page, 'frame1').click('a:text-is("Alpha pages")');
  await until(async () => frame(page, 'frame2').url().endsWith('log_index____A001.html')
    && await frame(page, 'frame2').evaluate(() => KEY_E === 1), 'listing A');
  const shown = () => frame(page, 'frame0').evaluate(() => [window.length,
    Array.from(document.querySelectorAll('video, audio, embed'), (e) => `${e.tagName} ${e.getAttribute('src')}`).join(),
    Array.from(document.links, (a) => a.getAttribute('href')).join()]);
  await frame(page, 'frame2').click('a[href="javascript:HTM(3)"]');
  await until(async () => (await shown())[1] !== '', 'the player');
  assert.deepEqual(await shown(), [0, 'VIDEO a.test/clip.webm', 'a.test/clip.webm']);
  await until(async () => (await stateOf(page)).var_0 === '0'
    && await frame(page, 'frame0').evaluate(() => KEY_E === 1), 'the slide settled');
  await press(page, 'ArrowRight');
  await until(async () => (await shown())[2] === 'a.test/clip.wmv,a.test/clip.wmv', 'the link');
  assert.deepEqual(await shown(), [0, '', 'a.test/clip.wmv,a.test/clip.wmv']);
  assert.deepEqual(errors, []);
  await v.close();
});

test('an automatic run steps by itself, ends at the end of the listing, and a key stops it', async () => {
  const v = await openViewer(browser, server);
  const { page, errors } = v;
  const sel = frame(page, 'frame1');
  // Very fast: the run reaches the last picture of the listing and stops.
  await sel.selectOption('select[name="mode2"]', { index: 0 });
  await frame(page, 'frame2').click('a[href="javascript:IMG(1)"]');
  await until(async () => (await stateOf(page)).var_0 === '0' && (await frame(page, 'frame0').evaluate(() => typeof KEY_E !== 'undefined' && KEY_E === 1)), 'the first picture');
  await press(page, 'Period');
  await until(async () => {
    const s = await stateOf(page);
    return s.var_1 === 'log_index__new002' && s.var_0 === '0';
  }, 'the run at the end of the listing', 20000);
  assert.match(await frame(page, 'frame0').evaluate(() => div_TITLE.innerText), /b\.test\/pic\.png/);

  // Medium speed backward; a key press stops it where it is.
  await sel.evaluate(() => 0).catch(() => {});
  await page.evaluate(() => { frameA.v.varSS.value = 2 ; });
  await press(page, 'Comma');
  await until(async () => Math.abs(Number((await stateOf(page)).var_0)) === 3, 'a backward run');
  await page.waitForTimeout(300);
  await press(page, 'x');
  await until(async () => (await stateOf(page)).var_0 === '0', 'stopped');
  const where = await stateOf(page);
  await page.waitForTimeout(2600);
  const still = await stateOf(page);
  assert.equal(still.var_0, '0');
  assert.equal(`${still.var_1}:${still.var_2}`, `${where.var_1}:${where.var_2}`);
  assert.deepEqual(errors, []);
  await v.close();
});

test('"skip old file" passes over an OLD version in the direction of travel', async () => {
  const v = await openViewer(browser, server);
  const { page, errors } = v;
  await frame(page, 'frame1').selectOption('select[name="mode1"]', { index: 1 });
  assert.equal((await stateOf(page)).varSK, '1');
  await press(page, 'ArrowRight');
  await until(() => frame(page, 'frame2').url().endsWith('new002.html'), 'page 2');
  await page.waitForTimeout(300);
  await frame(page, 'frame2').click('a[href="javascript:HTM(1)"]');
  await until(async () => (await page.frame({ name: 'iframe1' })?.evaluate(() => document.title)) === 'Beta home'
    && await frame(page, 'frame0').evaluate(() => KEY_E === 1), 'Beta home');
  await press(page, 'ArrowRight');
  await until(async () => (await page.frame({ name: 'iframe1' })?.evaluate(() => document.title)) === 'Beta news', 'the OLD version skipped');
  const s = await stateOf(page);
  assert.equal(`${s.var_1}:${s.var_2}:${s.varOL}`, 'log_index__new002:3:0');
  assert.deepEqual(errors, []);
  await v.close();
});

test('recovery: a saved page that takes the whole window brings the viewer back on the same item', async () => {
  const v = await openViewer(browser, server);
  const { page, errors } = v;
  await frame(page, 'frame1').click('a:text-is("old")');
  await until(() => frame(page, 'frame2').url().endsWith('log_index__old001.html'), 'the old listing');
  await page.waitForTimeout(400);
  await frame(page, 'frame2').click('a[href="javascript:HTM(2)"]');
  // The page's script makes itself the top window; the viewer comes back.
  await until(async () => {
    const t = await page.evaluate(() => [document.cookie, typeof CVN_RCV === 'undefined' ? -1 : Number(CVN_RCV)]).catch(() => null);
    return t && t[0] === 'NG:log_index__old001:2:1:0:1:';
  }, 'the "NG:" cookie');
  await until(async () => (await page.frame({ name: 'iframe1' })?.evaluate(() => document.title).catch(() => null)) === 'log_index_not.html',
    'the placeholder page in the slide', 20000);
  assert.match(page.url(), /\/log_index_top\.html$/);
  const text = await page.frame({ name: 'iframe1' }).evaluate(() => document.body.innerText);
  assert.match(text, /c\.test\/bust\.html/);
  assert.match(text, /このページは、正常に表示できませんでした！/);
  const s = await stateOf(page);
  assert.equal(`${s.var_1}:${s.var_2}:${s.var_S}:${s.varNH}`, 'log_index__old001:2:1:2');
  assert.equal(await page.evaluate(() => [Number(CVN_RCV), document.body.style.visibility].join(' ')), '0 visible');
  assert.match(await frame(page, 'frame0').evaluate(() => div_TITLE.innerText), /Bust out/);

  // A document of another origin in the main frame itself (the same server
  // under its other name): its title cannot be read, which marks it as
  // foreign; the viewer reopens on the item too.
  await press(page, 'ArrowLeft');
  await until(async () => (await page.frame({ name: 'iframe1' })?.evaluate(() => document.title).catch(() => null)) === 'Gamma old', 'item 1');
  await page.waitForTimeout(400);
  const foreign = server.base.replace('127.0.0.1', 'localhost') + 'a.test/news.html';
  await frame(page, 'frame0').evaluate((u) => { location.href = u; }, foreign);
  await until(async () => (await page.evaluate(() => document.cookie).catch(() => '')) === 'NG:log_index__old001:1:1:0:1:', 'the cookie of item 1');
  await until(async () => (await page.frame({ name: 'iframe1' })?.evaluate(() => document.title).catch(() => null)) === 'log_index_not.html',
    'the placeholder again', 20000);
  assert.match(page.url(), /\/log_index_top\.html$/);
  assert.deepEqual(errors, []);
  await v.close();
});

test('HELP shows the manual the server keeps for the viewer', async () => {
  const v = await openViewer(browser, server);
  const { page, errors } = v;
  await Promise.all([page.waitForNavigation(), frame(page, 'frame1').click('input[value="HELP"]')]);
  assert.equal(page.url(), server.base + '_corvane/manual.html');
  assert.match(await page.innerText('body'), /manual/i);
  assert.deepEqual(errors, []);
  await v.close();
});

test('an empty new listing: the viewer starts on the old one, and its no-data page hands the focus to the selector', async () => {
  const empty = makeTempDir();
  makeListingFixture(empty, { newEmpty: true });
  const srv = await startViewer(empty);
  try {
    const v = await openViewer(browser, srv);
    const { page, errors } = v;
    assert.match(frame(page, 'frame2').url(), /log_index__old001\.html$/);
    // The focus is in the listing; the no-data page, reached from there,
    // hands it to the selector's link number varFS (the new link).
    const sel = frame(page, 'frame1');
    assert.equal(await activeOf(frame(page, 'frame2')), 'DOWN');
    await frame(page, 'frame2').evaluate(() => { location.href = 'log_index__new001.html'; });
    await until(async () => frame(page, 'frame2').url().endsWith('log_index__new001.html')
      && (await sel.evaluate(() => document.hasFocus() && document.activeElement.innerText)) === 'new'
      && (await sel.evaluate(() => div_sel_1.innerText + ' ' + div_sel_2.innerText)) === 'new 1 / 1', 'the new link focused');
    assert.deepEqual(errors, []);
    await v.close();
  } finally {
    await srv.stop();
    removeDir(empty);
  }
});

test('a cookie without a listing page name starts no recovery', async () => {
  const v = await openViewer(browser, server, { cookie: 'NG::0:0:0:1:' });
  const { page, errors } = v;
  assert.equal(await page.evaluate(() => Number(CVN_RCV)), 0);
  assert.match(frame(page, 'frame2').url(), /log_index__new001\.html$/);
  assert.deepEqual(errors, []);
  await v.close();
});
