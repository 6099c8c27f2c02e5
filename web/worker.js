// The page's worker: runs the engine on the files the page sends, one after
// the other, and sends back each file's console lines and output.
'use strict';

let engine = null;

function engineReady() {
  if (engine === null) engine = KalvoEngine();
  return engine;
}

// Copies bytes (and a terminating zero for names) into the engine's memory.
function put(m, bytes) {
  const at = m._kalvo_alloc(bytes.length);
  if (at === 0) throw new Error('Memory error');
  m.HEAPU8.set(bytes, at);
  return at;
}
function putName(m, name) {
  const bytes = new TextEncoder().encode(name);
  const withZero = new Uint8Array(bytes.length + 1);
  withZero.set(bytes);
  return put(m, withZero);
}
function log(m) {
  return m.UTF8ToString(m._kalvo_log());
}

// Calls f with the tables in the engine's memory, then frees them.
function withTables(m, job, f) {
  const font = put(m, job.font.bytes);
  const fontName = putName(m, job.font.name);
  const table = put(m, job.table.bytes);
  const tableName = putName(m, job.table.name);
  try {
    return f(font, job.font.bytes.length, fontName, table, job.table.bytes.length, tableName);
  } finally {
    [font, fontName, table, tableName].forEach((p) => m._kalvo_free(p));
  }
}

const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
// The CRC-32 of bytes, as a ZIP archive holds it.
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// The bytes of a file the page picked (a File) or kept ({name, bytes}).
// (A File has a bytes() method in newer browsers: the test is on the type.)
// catalog: a .po read with --po, which may be larger than other files.
// A file larger than any run takes is not read: the engine is given its
// size alone, and fails it as the console tool does.
async function bytesOf(m, file, catalog = false) {
  if (!(file instanceof Blob)) return file.bytes;
  if (file.size > m._kalvo_max_file_size(catalog ? 1 : 0)) return { length: file.size, tooBig: true };
  return new Uint8Array(await file.arrayBuffer());
}
function putFile(m, bytes) {
  return bytes.tooBig ? 0 : put(m, bytes);
}

// The message file a script or a catalog was made from, where it is among
// the files: the first of the names the console tool would try.
function originalOf(m, job, file) {
  const candidateNames = putName(m, file.name);
  const candidates = m.UTF8ToString(m._kalvo_original_names(candidateNames)).split('\n');
  m._kalvo_free(candidateNames);
  for (const candidate of candidates.filter(Boolean)) {
    const original = job.files.find((f) => f.name === candidate);
    if (original) return original;
  }
  return null;
}

// A file and its name in the engine's memory, with its original message file
// (originalOf) where withOriginal asks for it and one is among the files;
// free() gives the memory back.
async function putWithOriginal(m, job, file, withOriginal) {
  const original = withOriginal ? originalOf(m, job, file) : null;
  const bytes = await bytesOf(m, file, job.po && /\.po$/i.test(file.name));
  const originalBytes = original ? await bytesOf(m, original) : null;
  const put = {
    data: putFile(m, bytes),
    size: bytes.length,
    name: putName(m, file.name),
    originalData: original ? putFile(m, originalBytes) : 0,
    originalSize: original ? originalBytes.length : 0,
    originalName: putName(m, original ? original.name : ''),
  };
  put.free = () => {
    for (const at of [put.data, put.originalData, put.name, put.originalName]) if (at) m._kalvo_free(at);
  };
  return put;
}

// Reads the job's tables through open (the engine's opening for a
// conversion or a check) and shows its lines; where they fail, every file
// fails with them and the job ends. Gives whether the files can go on.
function openTables(m, job, open) {
  const opened = withTables(m, job, (...args) => open(...args));
  postMessage({ type: 'log', text: log(m) });
  if (!opened) postMessage({ type: 'end', failed: job.files.length, total: job.files.length, tablesFailed: true });
  return opened;
}

async function convert(m, job) {
  if (!openTables(m, job, m._kalvo_open_tables)) return;
  let failed = 0;
  for (const [index, file] of job.files.entries()) {
    // A catalog is built over the message file of its name, where it is among the files.
    const put = await putWithOriginal(m, job, file, job.po);
    const ok = m._kalvo_convert(put.name, put.data, put.size, job.po ? 1 : 0,
                                Math.floor((file.lastModified || 0) / 1000),
                                put.originalData, put.originalSize, put.originalName) === 1;
    put.free();
    const message = { type: 'file', index, name: file.name, ok, text: log(m) };
    if (ok) {
      // The output goes to the page as a Blob made straight from the engine's
      // memory, with its CRC where a ZIP of several outputs may be asked for.
      const at = m._kalvo_output();
      const output = m.HEAPU8.subarray(at, at + m._kalvo_output_size());
      message.output = new Blob([output], { type: 'application/octet-stream' });
      message.size = output.length;
      if (job.files.length > 1) message.crc = crc32(output);
      message.outputName = m.UTF8ToString(m._kalvo_output_name());
    } else {
      ++failed;
    }
    postMessage(message);
  }
  postMessage({ type: 'log', text: m.UTF8ToString(m._kalvo_done_line()) });
  postMessage({ type: 'end', failed, total: job.files.length });
}

async function check(m, job) {
  if (!openTables(m, job, m._kalvo_open_check)) return;
  let failed = 0;
  for (const [index, file] of job.files.entries()) {
    // A script is compared with the message file it was made from, where it is among the files.
    const put = await putWithOriginal(m, job, file, true);
    const errors = m._kalvo_check(put.name, put.data, put.size, put.originalData, put.originalSize,
                                  put.originalName, job.po ? 1 : 0);
    put.free();
    if (errors > 0) ++failed;
    postMessage({ type: 'file', index, name: file.name, ok: errors === 0, text: log(m) });
  }
  postMessage({ type: 'log', text: m.UTF8ToString(m._kalvo_check_summary()) });
  postMessage({ type: 'end', failed, total: job.files.length });
}

onmessage = async (event) => {
  const job = event.data;
  try {
    const m = await engineReady();
    if (job.type === 'convert') await convert(m, job);
    else await check(m, job);
  } catch (error) {
    // The engine is made again for the next run: it may not be whole after this.
    engine = null;
    postMessage({ type: 'crash', text: String(error && error.message || error) });
  }
};

// The engine is made ready at once, so that the first run does not wait for it.
engineReady().then(() => postMessage({ type: 'ready' }));
