// The page: picks the files, hands them to the worker, shows what comes back.
'use strict';
(() => {
  const $ = (id) => document.getElementById(id);
  const fontInput = $('font-file');
  const tableInput = $('table-file');
  const filesInput = $('files');
  const poBox = $('po');
  const convertButton = $('convert');
  const checkButton = $('check');
  const progress = $('progress');
  const status = $('status');
  const logBox = $('log');
  const outputList = $('outputs');
  const downloadAll = $('download-all');
  const viewer = $('viewer');

  // ---- The tables kept for the next visit, in this browser's IndexedDB only.
  const saved = { font: null, table: null };
  let database = null;
  function openDatabase() {
    return new Promise((resolve) => {
      try {
        const request = indexedDB.open('kalvo', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('tables');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => resolve(null);
      } catch (error) {
        resolve(null);  // no storage here (some browsers on file://): nothing is kept
      }
    });
  }
  // Resolves once the browser has stored (or removed) the value for good.
  function store(key, value) {
    return new Promise((resolve) => {
      if (!database) return resolve();
      const tx = database.transaction('tables', 'readwrite');
      tx.oncomplete = tx.onerror = tx.onabort = () => resolve();
      if (value) tx.objectStore('tables').put(value, key);
      else tx.objectStore('tables').delete(key);
    });
  }
  function load(key) {
    return new Promise((resolve) => {
      if (!database) return resolve(null);
      const request = database.transaction('tables').objectStore('tables').get(key);
      request.onsuccess = () => resolve(request.result || null);
      request.onerror = () => resolve(null);
    });
  }
  function showSaved() {
    for (const [key, id] of [['font', 'font-saved'], ['table', 'table-saved']]) {
      const line = $(id);
      line.hidden = !saved[key];
      if (saved[key]) line.textContent = 'Saved from your last visit: ' + saved[key].name + ' (used unless you pick another).';
    }
  }
  async function readFile(file) {
    return { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
  }
  for (const [key, input] of [['font', fontInput], ['table', tableInput]]) {
    input.addEventListener('change', async () => {
      if (!input.files.length) return;
      saved[key] = await readFile(input.files[0]);
      store(key, saved[key]);
      showSaved();
    });
  }
  $('forget').addEventListener('click', async () => {
    saved.font = saved.table = null;
    fontInput.value = '';
    tableInput.value = '';
    showSaved();
    await Promise.all([store('font', null), store('table', null)]);
    status.textContent = 'The saved font file and conversion table are forgotten.';
  });

  // ---- The files: picked, or dropped anywhere on the page.
  let files = [];
  function setFiles(list) {
    files = Array.from(list);
    $('file-count').textContent = files.length === 0 ? '' :
      files.length === 1 ? '1 file chosen: ' + files[0].name : files.length + ' files chosen.';
  }
  filesInput.addEventListener('change', () => setFiles(filesInput.files));
  const zone = $('drop-zone');
  // A file dropped on the font or table input goes there, as the browser does it.
  const onTableInput = (event) => event.target === fontInput || event.target === tableInput;
  document.addEventListener('dragover', (event) => {
    if (onTableInput(event)) return;
    event.preventDefault();
    zone.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => zone.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    if (onTableInput(event)) return;
    event.preventDefault();
    zone.classList.remove('dragging');
    if (!event.dataTransfer || !event.dataTransfer.files.length) return;
    setFiles(event.dataTransfer.files);
    try {
      filesInput.files = event.dataTransfer.files;  // the input shows them too
    } catch (error) {
      // An older browser keeps its input as it was; the count above says what is chosen.
    }
  });

  // ---- The log: the console lines, a check's reports as buttons that show their line.
  const reportPattern = /^(.*):(\d+):(\d+): (error|warning|note): /;
  let runFiles = [];  // every file of the last run, by name, for the viewer
  function addLog(text) {
    const lines = text.split('\n');
    if (lines[lines.length - 1] === '') lines.pop();
    for (const line of lines) {
      const row = document.createElement('div');
      const report = reportPattern.exec(line);
      if (report) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = line;
        button.className = report[4];
        button.addEventListener('click', () => showLine(report[1], Number(report[2]), Number(report[3])));
        row.appendChild(button);
      } else {
        row.textContent = line;
      }
      logBox.appendChild(row);
    }
    logBox.scrollTop = logBox.scrollHeight;
  }
  function textOf(file) {
    const b = file.bytes;
    if (b.length >= 2 && b[0] === 0xFF && b[1] === 0xFE) return new TextDecoder('utf-16le').decode(b.subarray(2));
    if (/\.po$/i.test(file.name)) return new TextDecoder('utf-8').decode(b);
    return null;  // a message file or a font: no text lines to show
  }
  async function showLine(name, line, column) {
    const picked = runFiles.find((f) => f.name === name);
    const file = picked && (picked instanceof Blob ? await readFile(picked) : picked);
    $('viewer-heading').textContent = name + ', line ' + line + ', column ' + column;
    const pre = $('viewer-line');
    pre.textContent = '';
    const text = file ? textOf(file) : null;
    if (text === null) {
      pre.textContent = 'This file holds no text lines to show; the report above says where the fault is.';
    } else {
      const lines = text.split('\n');
      const shown = (lines[line - 1] || '').replace(/\r$/, '');
      const at = Math.max(0, Math.min(column - 1, shown.length));
      const mark = document.createElement('mark');
      mark.textContent = at < shown.length ? shown[at] : ' ';
      mark.title = 'column ' + column;
      pre.append(shown.slice(0, at), mark, shown.slice(at + 1));
    }
    viewer.hidden = false;
    viewer.focus();
  }

  // ---- The outputs: one link each, and one ZIP of them all.
  let urls = [];
  function clearResults() {
    urls.forEach((url) => URL.revokeObjectURL(url));
    urls = [];
    outputList.textContent = '';
    logBox.textContent = '';
    viewer.hidden = true;
    downloadAll.hidden = true;
    status.textContent = '';
  }
  function offer(name, blob) {
    const url = URL.createObjectURL(blob);
    urls.push(url);
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = name;
    item.append(link, ' (' + blob.size.toLocaleString('en') + ' bytes)');
    outputList.appendChild(item);
  }

  // A ZIP archive that stores the files as they are (no compression), from
  // each output's Blob, size and CRC-32: no output is copied here.
  function zip(entries) {
    const parts = [];
    const central = [];
    let offset = 0;
    const now = new Date();
    const time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
    const date = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
    for (const { name, blob, size, crc } of entries) {
      const nameBytes = new TextEncoder().encode(name);
      const header = (size, signature) => {
        const h = new DataView(new ArrayBuffer(size));
        h.setUint32(0, signature, true);
        return h;
      };
      const local = header(30 + nameBytes.length, 0x04034b50);
      local.setUint16(4, 20, true);
      local.setUint16(6, 0x0800, true);  // names in UTF-8
      local.setUint16(10, time, true);
      local.setUint16(12, date, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, size, true);
      local.setUint32(22, size, true);
      local.setUint16(26, nameBytes.length, true);
      new Uint8Array(local.buffer).set(nameBytes, 30);
      const entry = header(46 + nameBytes.length, 0x02014b50);
      entry.setUint16(4, 20, true);
      entry.setUint16(6, 20, true);
      entry.setUint16(8, 0x0800, true);
      entry.setUint16(12, time, true);
      entry.setUint16(14, date, true);
      entry.setUint32(16, crc, true);
      entry.setUint32(20, size, true);
      entry.setUint32(24, size, true);
      entry.setUint16(28, nameBytes.length, true);
      entry.setUint32(42, offset, true);
      new Uint8Array(entry.buffer).set(nameBytes, 46);
      parts.push(local, blob);
      central.push(entry);
      offset += local.byteLength + size;
    }
    const centralSize = central.reduce((n, e) => n + e.byteLength, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, entries.length, true);
    end.setUint16(10, entries.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, end], { type: 'application/zip' });
  }

  // ---- A run: the worker converts or checks the files, one by one.
  const worker = new Worker(URL.createObjectURL(
    new Blob([$('worker-source').textContent], { type: 'text/javascript' })));
  let outputs = [];
  let mode = 'convert';
  function plural(n, word) { return n + ' ' + word + (n === 1 ? '' : 's'); }
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'ready') {
      document.body.dataset.engine = 'ready';
    } else if (message.type === 'log') {
      addLog(message.text);
    } else if (message.type === 'file') {
      addLog(message.text);
      if (message.ok && message.output) {
        outputs.push({ name: message.outputName, blob: message.output, size: message.size, crc: message.crc });
        offer(message.outputName, message.output);
      }
      progress.value = message.index + 1;
    } else if (message.type === 'end') {
      progress.value = progress.max;
      if (mode === 'convert' && outputs.length > 1) {
        const url = URL.createObjectURL(zip(outputs));
        urls.push(url);
        downloadAll.href = url;
        downloadAll.download = 'kalvo-output.zip';
        downloadAll.textContent = 'Download all (' + outputs.length + ' files, one ZIP)';
        downloadAll.hidden = false;
      }
      if (message.tablesFailed) {
        status.textContent = 'The font file or the conversion table could not be read, so no file was ' +
          (mode === 'convert' ? 'converted' : 'checked') + ': see the messages below.';
      } else if (mode === 'convert') {
        status.textContent = message.failed === 0
          ? 'Done: ' + plural(message.total, 'file') + ' converted. Save each result with its link below.'
          : message.failed + ' of ' + plural(message.total, 'file') + ' failed; ' +
            'their results are not offered. See the messages below.';
      } else {
        status.textContent = message.failed === 0
          ? 'Checked ' + plural(message.total, 'file') + ': no errors.'
          : message.failed + ' of ' + plural(message.total, 'file') + (message.failed === 1 ? ' has' : ' have') +
            ' errors: see the reports below. Select a report to see its line in the file.';
      }
      finish();
    } else if (message.type === 'crash') {
      status.textContent = 'Something went wrong inside the page: ' + message.text;
      finish();
    }
  };
  let started = 0;
  function finish() {
    document.body.dataset.runMs = String(performance.now() - started);
    convertButton.disabled = checkButton.disabled = false;
    document.body.dataset.state = 'done';
  }
  async function run(kind) {
    clearResults();
    const font = fontInput.files.length ? await readFile(fontInput.files[0]) : saved.font;
    const table = tableInput.files.length ? await readFile(tableInput.files[0]) : saved.table;
    const missing = [!font && 'a font file', !table && 'a conversion table', !files.length && 'the files'].filter(Boolean);
    if (missing.length) {
      status.textContent = 'Please pick ' + missing.join(' and ') + ' first.';
      return;
    }
    mode = kind;
    outputs = [];
    document.body.dataset.state = 'running';
    convertButton.disabled = checkButton.disabled = true;
    // The worker reads the files itself: nothing large is copied on this thread.
    const list = files.slice();
    runFiles = [font, table, ...list];
    started = performance.now();
    progress.max = list.length;
    progress.value = 0;
    progress.hidden = false;
    status.textContent = (kind === 'convert' ? 'Converting ' : 'Checking ') + plural(list.length, 'file') + '...';
    worker.postMessage({ type: kind, font, table, files: list, po: poBox.checked });
  }
  convertButton.addEventListener('click', () => run('convert'));
  checkButton.addEventListener('click', () => run('check'));

  openDatabase().then(async (db) => {
    database = db;
    saved.font = await load('font');
    saved.table = await load('table');
    showSaved();
    document.body.dataset.ready = 'yes';
  });
})();
