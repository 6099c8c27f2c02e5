#!/usr/bin/env node
// The differential test of the WebAssembly engine against the native tool:
// files made by random changes to the golden cases' inputs go through both,
// as conversions (with and without --po) and as checks, and must give the
// same console lines and the same output bytes.
//   node engine_diff.js ENGINE_JS NATIVE CASES_DIR [ROUNDS] [SEED]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const [enginePath, native, casesDir] = process.argv.slice(2, 5).map((p) => path.resolve(p));
const rounds = Number(process.argv[5] || 400);
const firstSeed = Number(process.argv[6] || Date.now() % 100000);
let seed = firstSeed;
const random = () => {  // xorshift, so that a failing seed can be run again
  seed ^= seed << 13; seed >>>= 0; seed ^= seed >>> 17; seed ^= seed << 5; seed >>>= 0;
  return seed / 4294967296;
};
const pick = (list) => list[Math.floor(random() * list.length)];
const banner = /^\nKALVO [^\n]*\n[^\n]*\n\n/;

// Every input of the cases that comes with a font and a table beside it.
const seeds = [];
for (const name of fs.readdirSync(casesDir)) {
  const files = path.join(casesDir, name, 'files');
  if (!fs.existsSync(path.join(files, 'font.bin')) || !fs.existsSync(path.join(files, 'table.tbl'))) continue;
  for (const f of fs.readdirSync(files)) {
    if (/\.(msg|txt|po)$/i.test(f) && fs.statSync(path.join(files, f)).isFile())
      seeds.push({ dir: files, ext: f.slice(f.lastIndexOf('.')).toLowerCase(), bytes: fs.readFileSync(path.join(files, f)) });
  }
}

const special = [0x00, 0x0A, 0x0D, 0x7B, 0x7D, 0x5B, 0x5D, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x22, 0x5C];
function mutate(bytes) {
  let b = Array.from(bytes);
  const changes = Math.floor(random() * 6);
  for (let i = 0; i < changes && b.length; ++i) {
    const at = Math.floor(random() * b.length);
    switch (Math.floor(random() * 5)) {
      case 0: b[at] ^= 1 << Math.floor(random() * 8); break;
      case 1: b[at] = pick(special); break;
      case 2: b.splice(at, 1 + Math.floor(random() * 8)); break;
      case 3: b.splice(at, 0, ...b.slice(at, at + 1 + Math.floor(random() * 16))); break;
      default: b.splice(at, 0, pick(special), random() < 0.5 ? 0 : pick(special)); break;
    }
  }
  return Uint8Array.from(b);
}

require(enginePath)().then((m) => {
  let held = [];  // the engine memory of one round
  const put = (bytes) => {
    const at = m._kalvo_alloc(bytes.length);
    held.push(at);
    m.HEAPU8.set(bytes, at);
    return at;
  };
  const name = (text) => put(Buffer.from(text + '\0'));
  const log = () => m.UTF8ToString(m._kalvo_log());
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvo-diff-'));
  let compared = 0;
  let bad = 0;
  const seen = { converted: 0, failed: 0, checked: 0 };
  for (let round = 0; round < rounds; ++round) {
    const source = pick(seeds);
    const file = 'f' + source.ext;
    const bytes = mutate(source.bytes);
    const check = random() < 0.3;
    const po = !check && (source.ext === '.po' || (source.ext === '.msg' && random() < 0.5));
    for (const f of fs.readdirSync(work)) fs.rmSync(path.join(work, f));
    const font = fs.readFileSync(path.join(source.dir, 'font.bin'));
    const table = fs.readFileSync(path.join(source.dir, 'table.tbl'));
    fs.writeFileSync(path.join(work, 'font.bin'), font);
    fs.writeFileSync(path.join(work, 'table.tbl'), table);
    fs.writeFileSync(path.join(work, file), bytes);
    const words = [...(check ? ['--check'] : po ? ['--po'] : []), 'font.bin', 'table.tbl', file];
    const run = spawnSync(native, words, { cwd: work, encoding: 'latin1' });
    const nativeLog = Buffer.from(run.stdout, 'latin1').toString('utf8').replace(banner, '');
    const outputs = fs.readdirSync(work).filter((f) => !['font.bin', 'table.tbl', file].includes(f));

    const args = [put(font), font.length, name('font.bin'), put(table), table.length, name('table.tbl')];
    let engineLog;
    let engineOutput = null;
    if (check) {
      const opened = m._kalvo_open_check(...args);
      engineLog = log();
      if (opened) {
        m._kalvo_check(name(file), put(bytes), bytes.length, 0, 0, name(''), 0);
        engineLog += log() + m.UTF8ToString(m._kalvo_check_summary());
      }
    } else {
      const opened = m._kalvo_open_tables(...args);
      engineLog = log();
      if (opened) {
        // A catalog takes its date from the message file's time, as the page gives it.
        const modified = Math.floor(fs.statSync(path.join(work, file)).mtimeMs / 1000);
        const ok = m._kalvo_convert(name(file), put(bytes), bytes.length, po ? 1 : 0, modified, 0, 0, name(''));
        engineLog += log();
        if (ok) {
          engineLog += m.UTF8ToString(m._kalvo_done_line());
          const at = m._kalvo_output();
          engineOutput = { name: m.UTF8ToString(m._kalvo_output_name()), bytes: Buffer.from(m.HEAPU8.slice(at, at + m._kalvo_output_size())) };
        }
      }
    }
    ++compared;
    const problems = [];
    if (engineLog !== nativeLog) problems.push('console lines differ:\n--- native\n' + nativeLog + '--- engine\n' + engineLog);
    if (engineOutput) {
      if (outputs.length !== 1 || outputs[0] !== engineOutput.name) problems.push('native wrote ' + outputs.join(' ') + ', engine ' + engineOutput.name);
      else if (Buffer.compare(fs.readFileSync(path.join(work, outputs[0])), engineOutput.bytes) !== 0) problems.push(engineOutput.name + ' differs');
    } else if (!check && outputs.length) {
      problems.push('native wrote ' + outputs.join(' ') + ', the engine nothing');
    }
    if (problems.length) {
      ++bad;
      const keep = path.join(os.tmpdir(), 'kalvo-diff-failure-' + round + source.ext);
      fs.writeFileSync(keep, bytes);
      console.log('DIFFERS (' + words.join(' ') + ', tables of ' + source.dir + ', input kept as ' + keep + '): ' + problems.join('; '));
      if (bad > 5) break;
    }
    held.forEach((at) => m._kalvo_free(at));
    held = [];
    seen[check ? 'checked' : engineOutput ? 'converted' : 'failed'] += 1;
  }
  fs.rmSync(work, { recursive: true, force: true });
  console.log('engine vs native: ' + compared + ' random inputs (' + seen.converted + ' converted, ' + seen.failed +
    ' failing, ' + seen.checked + ' checked), ' + bad + ' differ (seed ' + firstSeed + ')');
  process.exit(bad ? 1 : 0);
});
