#!/usr/bin/env node
// Drives the built page (kalvo.html) in headless Chromium through its inputs
// and buttons, as a translator would, and compares what it offers and shows
// with the golden end-to-end cases of the console tool:
//   node run_page_tests.js PAGE CASES_DIR [--screenshot PNG] [--bench DIR NATIVE [--bench-limit RATIO]]
// A case runs here where it is a plain conversion, check or PO round trip:
// every word names a file of the case (no wildcards, no folders), no setup,
// and no output that replaces a file (the page offers downloads, it keeps no
// backups). A conversion or check that ends well must give the CLI's console
// lines (less its banner) and its files byte for byte; where the CLI stops at
// a failing file, the page's log begins with the CLI's lines and the outputs
// made before it are the CLI's. Any request other than the page itself fails
// the run. With --bench, DIR holds font.bin, table.tbl, big.msg and big.txt
// (bench/make_bench_inputs) and the page's time for each is set beside NATIVE's.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');
const puppeteer = require('puppeteer-core');

const args = process.argv.slice(2);
const pagePath = path.resolve(args[0]);
const casesDir = path.resolve(args[1]);
const option = (name) => {
  const at = args.indexOf(name);
  return at < 0 ? null : args.slice(at + 1);
};
const screenshot = option('--screenshot') && path.resolve(option('--screenshot')[0]);
const bench = option('--bench');
const pageUrl = 'file://' + pagePath;
const banner = /^\nKALVO [^\n]*\n[^\n]*\n\n/;

let failures = 0;
function problem(name, text) {
  ++failures;
  console.log('FAIL ' + name + ': ' + text);
}

function eligible(caseDir) {
  const has = (f) => fs.existsSync(path.join(caseDir, f));
  if (has('setup') || has('check') || has('only') || !has('files')) return null;
  let words = fs.readFileSync(path.join(caseDir, 'args'), 'utf8').split('\n');
  if (words[words.length - 1] === '') words.pop();
  let mode = 'convert';
  let po = false;
  if (words[0] === '--check') { mode = 'check'; words = words.slice(1); }
  else if (words[0] === '--po') { po = true; words = words.slice(1); }
  if (words.length < 3 || words.some((w) => w.startsWith('-') || /[*?\/\\]/.test(w))) return null;
  const files = path.join(caseDir, 'files');
  if (!words.every((w) => fs.existsSync(path.join(files, w)) && fs.statSync(path.join(files, w)).isFile()))
    return null;
  if (new Set(words.slice(2)).size !== words.length - 2) return null;
  // Outputs that would replace a file of the case: the page offers downloads
  // and replaces nothing.
  const outputOf = (w) => po && /\.msg$/i.test(w) ? w.slice(0, -4) + '.po'
    : /\.msg$/i.test(w) ? w.slice(0, -4) + '.txt' : /\.(txt|po)$/i.test(w) ? w.replace(/\.[^.]+$/, '.new') : null;
  const inFiles = fs.readdirSync(files);
  if (mode === 'convert' && words.slice(2).some((w) => outputOf(w) && inFiles.includes(outputOf(w)))) return null;
  // A script checked against an original beside it that is not a word: the
  // page finds originals among the files picked only.
  // The same for a catalog built over its original (a case of its own below).
  const stem = (w) => w.replace(/\.[^.]+$/, '').toLowerCase();
  const readsOriginal = (w) => mode === 'check' ? /\.txt$/i.test(w) : po && /\.po$/i.test(w);
  if (words.slice(2).some((w) => readsOriginal(w) &&
      inFiles.some((f) => f.toLowerCase() === stem(w) + '.msg' && !words.includes(f)))) return null;
  const expect = path.join(caseDir, 'expect');
  const outputs = fs.existsSync(expect) ? fs.readdirSync(expect) : [];
  if (outputs.some((o) => o.endsWith('.bak') || fs.existsSync(path.join(files, o)))) return null;
  return {
    mode, po, font: path.join(files, words[0]), table: path.join(files, words[1]),
    files: words.slice(2).map((w) => path.join(files, w)),
    stdout: fs.readFileSync(path.join(caseDir, 'stdout'), 'utf8').replace(banner, ''),
    status: Number(fs.readFileSync(path.join(caseDir, 'status'), 'utf8')),
    outputs: Object.fromEntries(outputs.map((o) => [o, fs.readFileSync(path.join(expect, o))])),
  };
}

// Picks the files, ticks the box, presses the button and waits for the end.
async function runPage(page, job) {
  if (!job.samePage) await page.goto(pageUrl);
  await page.waitForSelector('body[data-ready="yes"][data-engine="ready"]');
  await page.evaluate(() => { delete document.body.dataset.state; });
  if (job.font) await (await page.$('#font-file')).uploadFile(job.font);
  if (job.table) await (await page.$('#table-file')).uploadFile(job.table);
  await (await page.$('#files')).uploadFile(...job.files);
  if (job.po !== undefined && job.po !== await page.$eval('#po', (box) => box.checked)) await page.click('#po');
  await page.click(job.mode === 'check' ? '#check' : '#convert');
  await page.waitForSelector('body[data-state="done"]', { timeout: 120000 });
  // The page's own time from the button to the results offered; the
  // outputs' bytes, or only their SHA-256 where they are large.
  return page.evaluate(async (digestOnly) => {
    const seconds = Number(document.body.dataset.runMs) / 1000;
    const log = Array.from(document.getElementById('log').children).map((row) => row.textContent + '\n').join('');
    const outputs = {};
    for (const link of document.querySelectorAll('#outputs a')) {
      const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
      outputs[link.download] = digestOnly
        ? Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes))).map((b) => b.toString(16).padStart(2, '0')).join('')
        : Array.from(bytes);
    }
    const all = document.getElementById('download-all');
    const zip = all.hidden ? null : Array.from(new Uint8Array(await (await fetch(all.href)).arrayBuffer()));
    return { log, outputs, zip, status: document.getElementById('status').textContent, seconds };
  }, Boolean(job.digestOnly));
}

function compareOutputs(name, expected, got, only) {
  for (const [file, bytes] of Object.entries(expected)) {
    if (!got[file]) problem(name, 'no ' + file + ' offered');
    else if (Buffer.compare(Buffer.from(got[file]), bytes) !== 0) problem(name, file + ' differs from the CLI\'s');
  }
  if (only) for (const file of Object.keys(got)) if (!expected[file]) problem(name, 'offers ' + file + ', which the CLI does not write');
}

// The names and contents of a ZIP archive, read by Python's zipfile (which checks each CRC).
function unzip(bytes) {
  const file = path.join(os.tmpdir(), 'kalvo-page-test.zip');
  fs.writeFileSync(file, Buffer.from(bytes));
  const out = execFileSync('python3', ['-c',
    'import sys, zipfile, json, base64\n' +
    'z = zipfile.ZipFile(sys.argv[1])\n' +
    'assert z.testzip() is None\n' +
    'print(json.dumps({i.filename: base64.b64encode(z.read(i)).decode() for i in z.infolist()}))', file]);
  fs.unlinkSync(file);
  return Object.fromEntries(Object.entries(JSON.parse(out)).map(([n, b]) => [n, Array.from(Buffer.from(b, 'base64'))]));
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvo-chromium-'));
  const flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profile];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: false,
    ignoreDefaultArgs: true, args: [...flags, '--remote-debugging-port=0', 'about:blank'],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 900 });
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  // The worker's own requests, seen through its own session.
  let workerSessions = 0;
  page.on('workercreated', async (worker) => {
    try {
      worker.client.on('Network.requestWillBeSent', (event) => requests.push(event.request.url));
      await worker.client.send('Network.enable');
      ++workerSessions;
    } catch (error) {
      // A worker gone before its session started made no request after it.
    }
  });
  page.on('pageerror', (error) => problem('page', 'script error: ' + error.message));

  let ran = 0;
  let faultCases = 0;
  for (const name of fs.readdirSync(casesDir).sort()) {
    const job = eligible(path.join(casesDir, name));
    if (!job) continue;
    ++ran;
    const got = await runPage(page, job);
    const ended = job.mode === 'check' || job.status === 0;
    if (ended) {
      if (got.log !== job.stdout) problem(name, 'log differs:\n--- CLI\n' + job.stdout + '--- page\n' + got.log);
    } else {
      ++faultCases;
      if (!got.log.startsWith(job.stdout)) problem(name, 'log does not begin with the CLI\'s lines:\n--- CLI\n' + job.stdout + '--- page\n' + got.log);
      if (!/failed|could not be read/.test(got.status)) problem(name, 'the page does not say what failed: ' + got.status);
    }
    compareOutputs(name, job.outputs, got.outputs, ended);
    if (Object.keys(got.outputs).length > 1) {
      if (!got.zip) problem(name, 'no "Download all" for several outputs');
      else compareOutputs(name + ' (ZIP)', Object.fromEntries(Object.entries(got.outputs).map(([n, b]) => [n, Buffer.from(b)])), unzip(got.zip), true);
    }
  }
  console.log('page: ' + ran + ' golden cases run in Chromium, ' + faultCases + ' of them with a failing file');
  if (ran < 20 || faultCases < 1) problem('cases', 'too few cases ran');

  // One failing file among good ones: the others are still converted.
  {
    const base = path.join(casesDir, 'msg_to_txt', 'files');
    const bad = path.join(casesDir, 'message_without_end_byte', 'files');
    const broken = 'm.msg';
    const got = await runPage(page, { mode: 'convert', font: path.join(base, 'font.bin'), table: path.join(base, 'table.tbl'),
      files: [path.join(bad, broken), path.join(base, 'hello.msg')] });
    if (!got.outputs['hello.txt'] || Object.keys(got.outputs).length !== 1) problem('one fails', 'the good file is not offered alone');
    if (!got.status.startsWith('1 of 2 files failed')) problem('one fails', 'status: ' + got.status);
    if (!got.log.endsWith("- MSG->TXT: 'hello.msg'\n\nDone\n")) problem('one fails', 'log: ' + got.log);
  }

  // A catalog picked with its original message file is built over it, as
  // beside it in a folder: the .new and the catalog's lines are the CLI's.
  {
    const name = 'po_team_fuzzy_passed_over';
    const dir = path.join(casesDir, name, 'files');
    const stdout = fs.readFileSync(path.join(casesDir, name, 'stdout'), 'utf8');
    const lines = stdout.slice(stdout.indexOf("- PO->MSG: 'odd.po'"), stdout.indexOf('\nDone'));
    const got = await runPage(page, { mode: 'convert', po: true, font: path.join(dir, 'font.bin'),
      table: path.join(dir, 'table.tbl'), files: [path.join(dir, 'odd.po'), path.join(dir, 'odd.msg')] });
    if (!got.log.includes(lines)) problem(name, 'the page\'s log lacks the CLI\'s lines:\n' + lines + '\n--- page\n' + got.log);
    compareOutputs(name, { 'odd.new': fs.readFileSync(path.join(casesDir, name, 'expect', 'odd.new')) }, got.outputs, false);
  }

  // A file larger than a run takes fails as in the console tool, without being read.
  {
    const base = path.join(casesDir, 'msg_to_txt', 'files');
    const tooBig = path.join(profile, 'huge.msg');
    fs.writeFileSync(tooBig, Buffer.alloc(0x1000000));
    const got = await runPage(page, { mode: 'convert', font: path.join(base, 'font.bin'), table: path.join(base, 'table.tbl'),
      files: [tooBig] });
    if (!got.log.includes("- MSG->TXT: 'huge.msg'\nFile too big\n")) problem('too big', 'log: ' + got.log);
    fs.rmSync(tooBig);
  }

  // The tables picked are kept for the next visit, until forgotten.
  {
    const base = path.join(casesDir, 'msg_to_txt', 'files');
    const got = await runPage(page, { mode: 'convert', files: [path.join(base, 'hello.msg')] });
    if (!got.outputs['hello.txt']) problem('saved tables', 'not used on the next visit: ' + got.status);
    await page.click('#forget');
    const forgotten = await page.waitForFunction(
      () => /forgotten/.test(document.getElementById('status').textContent), { timeout: 10000 })
      .then(() => true, () => false);
    if (!forgotten) problem('forget', 'no word that they are forgotten');
    await page.goto(pageUrl);
    await page.waitForSelector('body[data-ready="yes"]');
    await (await page.$('#files')).uploadFile(path.join(base, 'hello.msg'));
    await page.click('#convert');
    const status = await page.evaluate(() => document.getElementById('status').textContent);
    if (!/Please pick a font file and a conversion table/.test(status)) problem('forget', 'tables still kept: ' + status);
  }

  // Files dropped on the page are the files of the run (the tables are the saved ones).
  {
    const base = path.join(casesDir, 'msg_to_txt', 'files');
    await (await page.$('#font-file')).uploadFile(path.join(base, 'font.bin'));
    await (await page.$('#table-file')).uploadFile(path.join(base, 'table.tbl'));
    await page.goto(pageUrl);
    await page.waitForSelector('body[data-ready="yes"]');
    const bytes = Array.from(fs.readFileSync(path.join(base, 'hello.msg')));
    await page.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'hello.msg'));
      document.querySelector('main').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, bytes);
    await page.click('#convert');
    await page.waitForSelector('body[data-state="done"]');
    const offered = await page.evaluate(() => Array.from(document.querySelectorAll('#outputs a')).map((a) => a.download));
    if (offered.join() !== 'hello.txt') problem('drop', 'a dropped file is not converted: ' + offered.join());
  }

  // At 200 % zoom of a 640-pixel window nothing needs a sideways scroll.
  {
    await page.setViewport({ width: 640, height: 900 });
    await page.goto(pageUrl);
    await page.waitForSelector('body[data-ready="yes"]');
    const wide = await page.evaluate(() => {
      document.body.style.zoom = '2';
      return document.documentElement.scrollWidth > window.innerWidth + 1;
    });
    if (wide) problem('zoom', 'the page scrolls sideways at 200 %');
    await page.evaluate(() => { document.body.style.zoom = ''; });
    await page.setViewport({ width: 1000, height: 900 });
  }

  // A check's report shows its line with the character marked.
  {
    const dir = path.join(casesDir, 'check_script_faults', 'files');
    const words = fs.readFileSync(path.join(casesDir, 'check_script_faults', 'args'), 'utf8').trim().split('\n').slice(1);
    await runPage(page, { mode: 'check', font: path.join(dir, words[0]), table: path.join(dir, words[1]),
      files: words.slice(2).map((w) => path.join(dir, w)) });
    await page.focus('#log button.error');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#viewer:not([hidden])', { timeout: 5000 }).catch(() => {});
    const shown = await page.evaluate(() => ({
      hidden: document.getElementById('viewer').hidden,
      mark: (document.querySelector('#viewer mark') || {}).textContent,
      heading: document.getElementById('viewer-heading').textContent,
    }));
    if (shown.hidden || shown.mark === undefined) problem('viewer', 'the report\'s line is not shown');
    else console.log('viewer: ' + shown.heading + ', marked ' + JSON.stringify(shown.mark));
    if (screenshot) {
      await page.screenshot({ path: screenshot, fullPage: true });
      console.log('screenshot: ' + screenshot);
    }
  }

  if (bench) {
    const dir = path.resolve(bench[0]);
    const native = path.resolve(bench[1]);
    const sha256 = (file) => require('crypto').createHash('sha256').update(fs.readFileSync(file)).digest('hex');
    const files = ['big.msg', 'big.txt'];
    const times = { page: { 'big.msg': [], 'big.txt': [] }, native: { 'big.msg': [], 'big.txt': [] } };
    const ratios = [];  // of each round, both ways
    const last = {};
    // Rounds interleave the page and the native tool, so that both meet the
    // same load of the machine; they run in one page, as a translator
    // converts file after file (the first round is the engine's first run,
    // before the browser has compiled its code fully).
    for (let round = 0; round < 7; ++round) {
      let pageBoth = 0;
      let nativeBoth = 0;
      for (const file of files) {
        const got = await runPage(page, { mode: 'convert', font: path.join(dir, 'font.bin'), table: path.join(dir, 'table.tbl'),
          files: [path.join(dir, file)], digestOnly: true, samePage: round > 0, po: false });
        if (Object.keys(got.outputs).length !== 1) problem('bench', file + ' not converted: ' + got.status);
        last[file] = got;
        const started = process.hrtime.bigint();
        const run = spawnSync(native, ['font.bin', 'table.tbl', file], { cwd: dir });
        if (run.status !== 0) problem('bench', 'the native tool failed on ' + file + ': ' + run.stdout + (run.error || ''));
        const nativeSeconds = Number(process.hrtime.bigint() - started) / 1e9;
        times.page[file].push(got.seconds);
        times.native[file].push(nativeSeconds);
        pageBoth += got.seconds;
        nativeBoth += nativeSeconds;
      }
      ratios.push(pageBoth / nativeBoth);
    }
    // The same bytes as the native tool's, large inputs in pieces and all.
    if (last['big.msg'].outputs['big.txt'] !== sha256(path.join(dir, 'big.txt'))) problem('bench', 'big.txt differs from the native tool\'s');
    if (last['big.txt'].outputs['big.new'] !== sha256(path.join(dir, 'big.new'))) problem('bench', 'big.new differs from the native tool\'s');
    console.log('benchmark (medians of 7)    bytes     page    native   page/native');
    for (const file of files) {
      const p = median(times.page[file]);
      const n = median(times.native[file]);
      console.log(`  ${file.padEnd(10)} ${String(fs.statSync(path.join(dir, file)).size).padStart(17)} ${p.toFixed(3).padStart(7)} s ${n.toFixed(3).padStart(7)} s ${(p / n).toFixed(2).padStart(8)}`);
    }
    // The PO road both ways on the large file, compared with the native tool's.
    const poJob = { mode: 'convert', po: true, font: path.join(dir, 'font.bin'), table: path.join(dir, 'table.tbl'), digestOnly: true };
    spawnSync(native, ['--po', 'font.bin', 'table.tbl', 'big.msg'], { cwd: dir });
    const toPo = await runPage(page, { ...poJob, files: [path.join(dir, 'big.msg')] });
    if (toPo.outputs['big.po'] !== sha256(path.join(dir, 'big.po'))) problem('bench', 'big.po differs from the native tool\'s');
    fs.rmSync(path.join(dir, 'big.new'), { force: true });
    spawnSync(native, ['--po', 'font.bin', 'table.tbl', 'big.po'], { cwd: dir });
    // With its original picked too, as it lies beside the catalog for the native tool.
    const fromPo = await runPage(page, { ...poJob, files: [path.join(dir, 'big.po'), path.join(dir, 'big.msg')] });
    if (fromPo.outputs['big.new'] !== sha256(path.join(dir, 'big.new'))) problem('bench', 'big.new from big.po differs from the native tool\'s');
    console.log('large files: big.txt, big.new, big.po and back as the native tool makes them');
    const total = median(ratios);
    console.log('  both ways: page/native ' + total.toFixed(2) + ' (median of the rounds\' ratios; ' +
      ratios.map((r) => r.toFixed(2)).join(' ') + ')');
    // The bound is given by --bench-limit (a ratio); without it the row is reported only.
    const limit = option('--bench-limit') && Number(option('--bench-limit')[0]);
    if (limit && total > limit) problem('bench', 'the page takes more than ' + limit + ' times the native tool');
  }

  const foreign = requests.filter((url) => url !== pageUrl && !url.startsWith('blob:') && !url.startsWith('data:'));
  if (foreign.length) problem('network', 'requests other than the page: ' + foreign.join(' '));
  console.log('network: ' + requests.length + ' requests (workers watched: ' + workerSessions + '), ' +
    foreign.length + ' other than the page');
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  if (failures) {
    console.log(failures + ' problems');
    process.exit(1);
  }
  console.log('page tests passed');
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
