// A hand-made archive for the viewer tests: saved pages and pictures of
// three hosts, listing pages and script data files in the form the index
// builder writes them, the www page, and the viewer shell written by the
// real writer (cvn_viewer_shell_tool). Every item is known by name, so a
// test can say exactly what the viewer must show.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { execFileSync } from 'node:child_process';

// A PNG of one colour.
function png(width, height, rgb) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const c = Buffer.alloc(4);
    c.writeUInt32BE(crc(td));
    return Buffer.concat([len, td, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; ihdr[9] = 2;
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x++) row.set(rgb, 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

const crlf = (s) => s.replace(/\r?\n/g, '\r\n');

const PAGE_HEAD = '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">\n<HTML lang="ja">\n<HEAD>\n' +
  '<META http-equiv="Content-Type"        content="text/html; charset=Shift_JIS">\n' +
  '<META http-equiv="Content-Style-Type"  content="text/css">\n' +
  '<META http-equiv="Content-Script-Type" content="text/javascript">\n' +
  '<LINK REL="stylesheet" HREF="log_index_sty.css" TYPE="text/css">\n<TITLE>';
const PAGE_HEAD_END = '</TITLE>\n<SCRIPT TYPE="text/javascript" SRC="log_index_hed.js">\n</SCRIPT>\n</HEAD>\n\n<BODY>\n' +
  '<BASEFONT SIZE=2 COLOR="#007070">\n<DIV ID="KBD"></DIV>\n<DIV ID="FCB"></DIV>\n' +
  '<DIV ID="POP" STYLE="width:100px">PAGE(P)</DIV>\n';
const TOP_FORM = '<FORM NAME="form_top">\n<TABLE WIDTH="100%" CELLSPACING=0 CELLPADDING=0>\n<TR>\n<TD WIDTH="16%">\n' +
  '<SPAN ID="KEY_BTN" onClick="K_mouse_click(this)" TITLE="KEY">KEY</SPAN>\n</TD>\n<TD WIDTH="68%" ALIGN="CENTER">\n';
const END_FORM = '<FORM NAME="form_end">\n<TABLE WIDTH="100%" CELLSPACING=0 CELLPADDING=0>\n<TR>\n<TD WIDTH="16%"></TD>\n' +
  '<TD WIDTH="68%" ALIGN="CENTER">\n';
const BTN = '<INPUT TYPE="button"';
const CELL = '</TD>\n<TD WIDTH="16%" ALIGN="CENTER">\n';
const PAGE_SCRIPT = '<SCRIPT TYPE="text/javascript">\nset_MOJI_Height() ;\nfocus_page_next() ;\n</SCRIPT>\n<HR>\n\n';

const pageName = (base, p) => `${base}${String(p).padStart(3, '0')}`;

function navBar(base, p, n) {
  const c = (x) => `<SPAN ID="MOJI_sample" CLASS="PN">${x}</SPAN>`;
  if (n <= 1) {
    return `${BTN} VALUE="BEGIN" TITLE="B" CLASS="OFF">\n\n${BTN} VALUE="UP" TITLE="L" CLASS="OFF">\n  ${c('1 / 1')}  \n` +
      `${BTN} VALUE="DOWN" TITLE="R" CLASS="OFF">\n\n${BTN} VALUE=" END " TITLE="E" CLASS="OFF">\n${CELL}`;
  }
  const first = pageName(base, 1) + '.html', last = pageName(base, n) + '.html';
  const prev = pageName(base, p - 1) + '.html', next = pageName(base, p + 1) + '.html';
  const back = p > 1
    ? `${BTN} VALUE="BEGIN" onClick="page('${first}', 2)" TITLE="B">\n\n${BTN} VALUE="UP" onClick="page('${prev}', 1)" TITLE="L">\n`
    : `${BTN} VALUE="BEGIN" TITLE="B" CLASS="OFF">\n\n${BTN} VALUE="UP" TITLE="L" CLASS="OFF">\n`;
  const fwd = p < n
    ? `${BTN} VALUE="DOWN" onClick="page('${next}', 2)" TITLE="R">\n\n${BTN} VALUE=" END " onClick="page('${last}', 1)" TITLE="E">\n${CELL}`
    : `${BTN} VALUE="DOWN" TITLE="R" CLASS="OFF">\n\n${BTN} VALUE=" END " TITLE="E" CLASS="OFF">\n${CELL}`;
  return `${back}  ${c(`${p} / ${n}`)}  \n${fwd}`;
}

function pageSelect(n) {
  let s = '<FONT COLOR="#007070">page</FONT>\n<SELECT NAME="form1" onMouseOver="PN_mouseover()" onMouseOut="PN_mouseout()" ' +
    'onClick="page_jump(this.form)" onKeyUp="page_jump2(this.form)">\n<OPTION></OPTION>\n';
  for (let k = 1; k <= Math.min(n, 200); k++) s += `<OPTION>${k}</OPTION>\n`;
  return s + '</SELECT>\n</TD>\n</TR>\n</TABLE>\n</FORM>\n';
}

// One listing page: hosts is [{ host, anchor, items: [{ kind: 'HTM'|'IMG', ... }] }].
function listingPage(base, p, n, hosts) {
  const name = pageName(base, p);
  let s = PAGE_HEAD + name + '.html' + PAGE_HEAD_END + '\n';
  if (hosts.length === 0) {
    s += '<TABLE BORDER=0 WIDTH="100%" HEIGHT="100%">\n<TR><TD ALIGN="CENTER" VALIGN="MIDDLE">\n' +
      '<FONT SIZE=4 COLOR="#508080"><B>\n&gt;&gt;&gt;  No  Data  &lt;&lt;&lt;<BR><BR>\n</B></FONT>\n</TD></TR>\n</TABLE>\n' +
      '<SCRIPT TYPE="text/javascript">\nNo_Data_Flag = 1 ;\n</SCRIPT>\n</BODY>\n</HTML>\n';
    return { html: s, js: null };
  }
  const nav = navBar(base, p, n);
  s += TOP_FORM + nav + pageSelect(n) + PAGE_SCRIPT;
  let js = `PAGE_LEN=${n};\n`;
  let img = 0, htm = 0;
  for (const h of hosts) {
    if (h !== hosts[0]) s += '</DIV>\n\n';
    s += `<DIV>\n${h.anchor ? `<A NAME="${h.anchor}"></A>` : ''}<B>${h.host}</B><BR>\n`;
    for (const it of h.items) {
      if (it.kind === 'IMG') {
        img++;
        s += `<A HREF="javascript:IMG(${img})" onFocus="FC(this)"><IMG SRC="${it.url}" WIDTH="${it.tw}" HEIGHT="${it.th}" ` +
          `ALT="${it.date}" CLASS="${it.page ? 'LS' : 'NS'}"></A>\n`;
        js += `D1[${img}]="${it.url}";\nD2[${img}]=${it.w};\nD3[${img}]=${it.h};\nD4[${img}]="${it.date}";\nD5[${img}]="${it.page || ''}";\n`;
      } else {
        htm++;
        s += `<A HREF="javascript:HTM(${htm})" onFocus="FC(this)">${it.title}</A><BR>\n`;
        js += `E1[${htm}]="${it.url}";\nE2[${htm}]="${it.date}";\nE3[${htm}]="${it.kindNo === 1 ? it.title : ''}";\nE4[${htm}]=${it.kindNo};\n`;
      }
    }
  }
  s += '</DIV>\n\n<HR>\n' + END_FORM + nav.replace('MOJI_sample', 'xOJI_sample') + pageSelect(n) + '</BODY>\n</HTML>\n';
  return { html: s, js };
}

function wwwPage(cells) {
  let s = PAGE_HEAD + 'log_index_www.html' + '</TITLE>\n<SCRIPT TYPE="text/javascript">\n' +
    'function set_www_focus(x, y, z) {\n    parent.parent.frameA.set_www_focus(x, y, z) ;\n}\n' +
    'var BRINK_F = 0 ;\nfunction focus_brink() {\n    FCB.style.backgroundColor = (BRINK_F == 0) ? "transparent" : "#FF66CC" ;\n    BRINK_F = (BRINK_F + 1) % 2 ;\n}\n' +
    'function FC(x) {\n    var H = 2 ;\n    FCB.style.top    = x.offsetParent.offsetParent.offsetTop  + x.offsetParent.offsetTop  + x.offsetTop + x.offsetHeight - H ;\n' +
    '    FCB.style.left   = x.offsetParent.offsetParent.offsetLeft + x.offsetParent.offsetLeft + x.offsetLeft ;\n' +
    '    FCB.style.width  = x.offsetWidth ;\n    FCB.style.height = H ;\n    FCB.style.visibility = "visible" ;\n}\n' +
    'function on_load() {\n' +
    '    if (parent.parent.LOAD_END_frameA == 0) { setTimeout("on_load()", 100) ; return ; }\n' +
    '    if (parent.parent.LOAD_END_frame0 == 0) { setTimeout("on_load()", 100) ; return ; }\n' +
    '    if (parent.parent.LOAD_END_frame1 == 0) { setTimeout("on_load()", 100) ; return ; }\n' +
    '    if ((parent.parent.frameA.v.varFN.value > 0) && (document.links.length >= 1)) {\n' +
    '        if (parent.parent.CVN_RCV == 0) document.links[0].focus() ;\n    }\n' +
    '    else if (document.links.length == 0) {\n        parent.parent.frameA.v.varFX.value = 1 ;\n    }\n' +
    '    parent.parent.frameA.v.varFN.value = 0 ;\n    parent.frame1.show_sel() ;\n    setInterval("focus_brink()", 250) ;\n}\n' +
    'window.onload   = on_load ;\n</SCRIPT>\n</HEAD>\n\n<BODY>\n<BASEFONT SIZE=2 COLOR="#007070">\n<DIV ID="FCB"></DIV>\n<HR>\n' +
    '<TABLE ALIGN="CENTER" CELLSPACING="0" WIDTH="98%"><TR>\n';
  for (const c of cells) {
    s += `<TD><A HREF="javascript:set_www_focus('${c.page}', '${c.anchor}', ${c.link})" onFocus="FC(this)">${c.host}</A></TD>\n`;
  }
  return s + '</TR></TABLE>\n<HR>\n</BODY>\n</HTML>\n';
}

const D = '2004-07-15 21:05';
// The saved files.
const SAVED = {
  'a.test/index.html': '<HTML><HEAD><TITLE>Alpha home</TITLE></HEAD><BODY BGCOLOR="#FFFFFF"><H1 ID="alpha">Alpha</H1>' +
    '<P>' + 'text '.repeat(400) + '</P></BODY></HTML>\n',
  'a.test/news.html': '<HTML><HEAD><TITLE>Alpha news</TITLE></HEAD><BODY><H1 ID="news">News</H1></BODY></HTML>\n',
  'a.test/data.bin': 'binary',
  'a.test/clip.webm': 'not really a video',
  'a.test/clip.wmv': 'not really a video',
  // A page that makes itself the top window as soon as it is shown.
  'c.test/bust.html': '<HTML><HEAD><TITLE>Bust out</TITLE><SCRIPT>if (top != self) top.location.href = self.location.href ;' +
    '</SCRIPT></HEAD><BODY><H1 ID="bust">Out of frames</H1></BODY></HTML>\n',
  'b.test/news-OLD030305140709.html': '<HTML><HEAD><TITLE>Beta news before</TITLE></HEAD><BODY><H1 ID="betaold">Old</H1></BODY></HTML>\n',
  'b.test/news.html': '<HTML><HEAD><TITLE>Beta news</TITLE></HEAD><BODY><H1 ID="betanews">Beta news</H1></BODY></HTML>\n',
  'b.test/index.html': '<HTML><HEAD><TITLE>Beta home</TITLE></HEAD><BODY><H1 ID="beta">Beta</H1></BODY></HTML>\n',
  'c.test/old.html': '<HTML><HEAD><TITLE>Gamma old</TITLE></HEAD><BODY><H1 ID="gamma">Gamma</H1></BODY></HTML>\n',
};
const PICTURES = {
  'a.test/big.png': [1600, 1200, [200, 60, 60]],
  'a.test/small.png': [40, 30, [60, 60, 200]],
  'b.test/pic.png': [300, 200, [60, 160, 60]],
};

const A_ITEMS = [
  { kind: 'HTM', url: 'a.test/index.html', title: 'Alpha home', kindNo: 1, date: D },
  { kind: 'HTM', url: 'a.test/news.html', title: 'Alpha news', kindNo: 1, date: D },
  { kind: 'HTM', url: 'a.test/data.bin', title: 'a.test/data.bin', kindNo: 0, date: D },
  { kind: 'IMG', url: 'a.test/big.png', w: 1600, h: 1200, tw: 64, th: 48, page: 'a.test/index.html', date: D },
  { kind: 'IMG', url: 'a.test/small.png', w: 40, h: 30, tw: 40, th: 30, page: '', date: D },
];
const B_ITEMS = [
  { kind: 'HTM', url: 'b.test/index.html', title: 'Beta home', kindNo: 1, date: D },
  { kind: 'HTM', url: 'b.test/news-OLD030305140709.html', title: 'Beta news before', kindNo: 1, date: D },
  { kind: 'HTM', url: 'b.test/news.html', title: 'Beta news', kindNo: 1, date: D },
  { kind: 'IMG', url: 'b.test/pic.png', w: 300, h: 200, tw: 64, th: 43, page: 'b.test/index.html', date: D },
];
const C_ITEMS = [
  { kind: 'HTM', url: 'c.test/old.html', title: 'Gamma old', kindNo: 1, date: D },
  { kind: 'HTM', url: 'c.test/bust.html', title: 'Bust out', kindNo: 1, date: D },
];

// The listings: new and all over two pages, old and the letter listing A
// over one.
export const LISTINGS = {
  log_index__new: [[{ host: 'a.test', items: A_ITEMS }], [{ host: 'b.test', items: B_ITEMS }]],
  log_index__old: [[{ host: 'c.test', items: C_ITEMS }]],
  log_index__all: [[{ host: 'a.test', anchor: 1, items: A_ITEMS }],
    [{ host: 'b.test', anchor: 2, items: B_ITEMS }, { host: 'c.test', anchor: 3, items: C_ITEMS }]],
  log_index____A: [[{ host: 'a.test', items: [...A_ITEMS.slice(0, 2),
    { kind: 'HTM', url: 'a.test/clip.webm', title: 'a.test/clip.webm', kindNo: 2, date: D },
    { kind: 'HTM', url: 'a.test/clip.wmv', title: 'a.test/clip.wmv', kindNo: 2, date: D }] }]],
};
// The www cells: host, page of the all listing, anchor, link position.
export const WWW = [
  { host: 'a.test', page: '001', anchor: 1, link: 0 },
  { host: 'b.test', page: '002', anchor: 2, link: 0 },
  { host: 'c.test', page: '002', anchor: 3, link: 4 },
];

// Writes the archive into logDir and the viewer shell over it.
export function makeListingFixture(logDir, { newEmpty = false } = {}) {
  for (const [rel, text] of Object.entries(SAVED)) {
    fs.mkdirSync(path.dirname(path.join(logDir, rel)), { recursive: true });
    fs.writeFileSync(path.join(logDir, rel), crlf(text), 'latin1');
  }
  for (const [rel, [w, h, rgb]] of Object.entries(PICTURES)) fs.writeFileSync(path.join(logDir, rel), png(w, h, rgb));
  const listings = { ...LISTINGS };
  if (newEmpty) listings.log_index__new = [[]];
  for (const [base, pages] of Object.entries(listings)) {
    pages.forEach((hosts, i) => {
      const { html, js } = listingPage(base, i + 1, pages.length, hosts);
      fs.writeFileSync(path.join(logDir, pageName(base, i + 1) + '.html'), crlf(html), 'latin1');
      if (js) fs.writeFileSync(path.join(logDir, pageName(base, i + 1) + '.js'), crlf(js), 'latin1');
    });
  }
  fs.writeFileSync(path.join(logDir, 'log_index_www.html'), crlf(wwwPage(WWW)), 'latin1');
  const tool = process.env.CVN_VIEWER_SHELL_TOOL;
  if (!tool) throw new Error('CVN_VIEWER_SHELL_TOOL does not name the viewer shell tool');
  const args = [logDir, '--pages', `${listings.log_index__new.length},1,2,1`, '--letter', 'A:1:Alpha pages'];
  if (newEmpty) args.push('--new-empty');
  execFileSync(tool, args);
}
