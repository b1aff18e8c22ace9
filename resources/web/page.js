// Loads Gradola into the page: checks that the browser can run it, downloads the program with a
// progress bar, starts it in the page's canvas, and says in plain Italian what went wrong when it
// cannot. Also: the page's sound starts at the first touch, click or key (browsers allow sound
// only after a gesture), and a service worker keeps the page for playing offline.
'use strict';

(function () {
  const script = document.currentScript;
  const screen = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const message = document.getElementById('message');
  const progress = document.getElementById('progress');
  const again = document.getElementById('again');

  // The launch options a teacher can give in the page's address: index.html?mute&no-quit.
  const pageOptions = ['mute', 'no-quit'];

  function say(text, { failed = false, offerAgain = false } = {}) {
    screen.style.display = 'none';
    notice.style.display = 'flex';
    progress.style.display = 'none';
    message.setAttribute('role', failed ? 'alert' : 'status');
    message.textContent = text;
    again.style.display = offerAgain ? 'inline-block' : 'none';
    again.textContent = failed ? 'Riprova' : 'Gioca ancora'; // after an error, or after Chiudi
    document.body.dataset.state = failed ? 'failed' : 'stopped';
  }
  again.addEventListener('click', () => location.reload());

  const reload = ' Ricarica la pagina per riprovare.';

  // The page's sound, its one AudioContext: made once the game is on the screen (making it takes
  // the browser a good part of a second, which the child's first tap would otherwise wait for),
  // and resumed at every gesture while the browser keeps it suspended, as it does until the
  // first. The program plays through it (soundoutput_web.cpp), and asks for it through
  // gradolaAudio.make when its first cue comes sooner.
  function makeSound() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass)
      return null;
    const audio = window.gradolaAudio = window.gradolaAudio || {};
    try {
      if (!audio.context || audio.context.state === 'closed')
        audio.context = new AudioContextClass({ latencyHint: 'interactive' });
    } catch (error) {
      return null; // no sound here: the program says so at its first cue
    }
    return audio.context;
  }
  window.gradolaAudio = Object.assign(window.gradolaAudio || {}, { make: makeSound });
  function startSound() {
    const context = makeSound();
    if (context && context.state !== 'running')
      context.resume().catch(() => {});
  }
  // A browser lets a page start its sound only in the handler of an event that activates the
  // page: a key, a mouse button pressed, and for a finger its lifting (pointerup, touchend), and
  // the click after either. A tablet's tap may bring no mouse events at all, and a strict
  // browser's first pointerdown from a finger starts nothing: each of them tries.
  for (const type of ['keydown', 'mousedown', 'pointerdown', 'pointerup', 'touchend', 'click'])
    window.addEventListener(type, startSound, { capture: true, passive: true });

  // A long press would open a menu, and a drag would select or move the page.
  for (const type of ['contextmenu', 'selectstart', 'dragstart'])
    window.addEventListener(type, (event) => event.preventDefault());

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    say('Questo browser non può aprire Gradola: non sa eseguire i programmi WebAssembly. '
        + 'Apri la pagina con un browser aggiornato (Chrome, Edge, Firefox o Safari).',
        { failed: true });
    return;
  }
  if (location.protocol === 'file:') {
    say('Gradola va aperto da un server web, non come file: i browser non lasciano leggere i '
        + 'suoni di una pagina aperta dal disco. Vedi le istruzioni per la scuola.',
        { failed: true });
    return;
  }

  // Whether the browser draws WebGL, which the program draws with, on `canvas`: asked of the
  // program's own canvas once it has drawn (which makes nothing: it is the context that the
  // program made, if it could), or of a new one after a failure. Making a context takes the
  // browser a good part of a second on a first visit, and the downloads would wait for it.
  function drawsWebGL(canvas = document.createElement('canvas')) {
    try {
      return Boolean(canvas.getContext('webgl2') || canvas.getContext('webgl'));
    } catch (error) {
      return false;
    }
  }
  const noWebGL = 'Questo browser non può disegnare Gradola: la grafica WebGL è spenta o manca. '
                  + 'Attivala nelle impostazioni, o apri la pagina con un altro browser.';
  function failed(text) {
    if (drawsWebGL())
      say(text, { failed: true, offerAgain: true });
    else
      say(noWebGL, { failed: true });
  }

  function wasmWord(bytes) {
    const view = new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength));
    return view.length === 4 && view[0] === 0 && view[1] === 0x61 && view[2] === 0x73
           && view[3] === 0x6d;
  }

  // The program of this build, as index.html names it: each file with its size and the CRC-32 of
  // its contents. A school copies a new version onto its server file by file, over minutes: the
  // page may meanwhile find a file of the old version beside one of the new, or one cut short.
  const expected = {};
  const named = (script.dataset.program || '').split(' ');
  for (let i = 0; i + 2 < named.length; i += 3)
    expected[named[i]] = { size: Number(named[i + 1]), crc: named[i + 2] };
  const halfCopied = 'Gradola sul server è incompleto, o di due versioni diverse: forse lo si sta '
                     + 'copiando proprio ora. Riprova tra qualche minuto; se resta così, copia di '
                     + 'nuovo sul server tutta la cartella del gioco.';
  class HalfCopied extends Error {
    constructor(name) {
      super(halfCopied);
      console.error(name + ' on the server is not the one this page names');
    }
  }

  // The program comes compressed (gzip), and the page unpacks it: a server that compresses
  // nothing, or not these types, still sends it small. A browser that cannot unpack gzip takes
  // it whole.
  const unpacks = typeof DecompressionStream === 'function';

  // The downloads' progress, over both files together.
  const downloads = { total: 0, received: 0, known: true };
  function showProgress() {
    progress.max = 1;
    if (downloads.known && downloads.total > 0)
      progress.value = Math.min(1, downloads.received / downloads.total);
    else
      progress.removeAttribute('value');
  }

  // The contents of the program's file `name`, downloaded with the progress shown, unpacked, and
  // checked against what index.html names. A server that answers with something else than the
  // file (a page of its own, an error) is named as the reason.
  async function download(name) {
    // The page's service worker keeps the program whole, and checked (sw.js).
    const asked = unpacks && !navigator.serviceWorker?.controller ? name + '.gz' : name;
    let response;
    try {
      // Asked again of the server each time (it answers "not modified" if it has not been):
      // a copy that was cut short must not stay in the browser's cache once it is whole.
      response = await fetch(asked, { cache: 'no-cache' });
    } catch (error) {
      throw new Error('Non riesco a scaricare Gradola: il server non risponde.' + reload);
    }
    if (!response.ok)
      throw new Error('Non trovo il programma di Gradola sul server (' + asked + ': errore '
                      + response.status + '). Copia sul server tutta la cartella del gioco.');
    const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
    const size = Number(response.headers.get('Content-Length')) || 0;
    const encoded = (response.headers.get('Content-Encoding') || 'identity') !== 'identity';
    if (size > 0 && !encoded)
      downloads.total += size;
    else
      downloads.known = false;
    showProgress();
    // Read as it comes, and unpacked as it comes where it is gzip (its first two bytes say so:
    // a server may have unpacked it already, one that sends .gz files as
    // "Content-Encoding: gzip"). gzip's last 8 bytes are the CRC-32 and the size of what it
    // holds, little-endian.
    const reader = response.body.getReader();
    const parts = [];
    let unpacker = null;
    let unpacked = null;
    let last = new Uint8Array(0);
    for (let first = true; ; first = false) {
      const { done, value } = await reader.read();
      if (done)
        break;
      if (first && value.length > 1 && value[0] === 0x1f && value[1] === 0x8b) {
        const stream = new DecompressionStream('gzip');
        unpacker = stream.writable.getWriter();
        unpacked = new Response(stream.readable).arrayBuffer();
        unpacked.catch(() => {}); // seen below
      }
      if (unpacker) {
        unpacker.write(value).catch(() => {});
        const joined = new Uint8Array(last.length + Math.min(value.length, 8));
        joined.set(last);
        joined.set(value.subarray(value.length - Math.min(value.length, 8)), last.length);
        last = joined.slice(-8);
      } else {
        parts.push(value);
      }
      downloads.received += value.length;
      showProgress();
    }
    const want = expected[name];
    if (!want)
      throw new HalfCopied('index.html');
    let bytes;
    if (unpacker) {
      const trailer = new DataView(last.buffer);
      if (last.length < 8 || trailer.getUint32(0, true).toString(16).padStart(8, '0') !== want.crc
          || trailer.getUint32(4, true) !== want.size) {
        unpacker.abort().catch(() => {});
        throw new HalfCopied(asked);
      }
      try {
        await unpacker.close();
        bytes = new Uint8Array(await unpacked);
      } catch (error) {
        throw new HalfCopied(asked);
      }
    } else {
      bytes = new Uint8Array(parts.reduce((size, part) => size + part.length, 0));
      let at = 0;
      for (const part of parts) {
        bytes.set(part, at);
        at += part.length;
      }
    }
    if (name.endsWith('.wasm') && !wasmWord(bytes.buffer))
      throw new Error('Il server non manda il programma di Gradola ma un altro file (' + asked
                      + ' arriva come "' + (type || 'senza tipo') + '"). Controlla che la cartella '
                      + 'del gioco sia copiata intera e che il server mandi i file .wasm come '
                      + '"application/wasm".');
    if (bytes.length !== want.size)
      throw new HalfCopied(asked);
    if (asked === 'gradola.wasm' && type !== 'application/wasm')
      console.warn('gradola.wasm is served as "' + type + '", not "application/wasm"');
    return bytes;
  }

  const broken = 'Il programma di Gradola sul server è rovinato o incompleto. Copia di nuovo sul '
                 + 'server tutta la cartella del gioco.';

  // The program, downloaded, then compiled once whole rather than as it streams in: on two
  // cores, with the page's drawing in software, streaming made the start slower, not faster
  // (docs/performance.md).
  async function downloadProgram() {
    const bytes = await download('gradola.wasm');
    progress.removeAttribute('value');
    if (document.body.dataset.state !== 'failed') // the script may have failed meanwhile
      message.textContent = 'Gradola si sta avviando…';
    try {
      return await WebAssembly.compile(bytes);
    } catch (error) {
      console.error('gradola.wasm does not compile:', error);
      throw new Error(broken);
    }
  }

  // The program's script: unpacked into the page's memory, and run from there.
  async function downloadScript() {
    const source = URL.createObjectURL(new Blob([await download('gradola.js')],
                                                { type: 'text/javascript' }));
    await new Promise((resolve, reject) => {
      const element = document.createElement('script');
      element.src = source;
      element.onload = resolve;
      element.onerror = () => reject(new Error(broken));
      document.head.appendChild(element);
    });
    URL.revokeObjectURL(source);
  }

  function showGame() {
    notice.style.display = 'none';
    screen.style.display = 'block';
  }

  const search = new URLSearchParams(location.search);
  const programArguments = ['--fullscreen'];
  for (const option of pageOptions)
    if (search.has(option))
      programArguments.push('--' + option);

  // Both downloads start at once.
  Promise.all([downloadProgram(), downloadScript()]).then(([program]) => {
    if (typeof window.createQtAppInstance !== 'function')
      throw new Error('Il file gradola.js sul server non è quello di Gradola.' + reload);
    showGame();
    return window.createQtAppInstance({
      thisProgram: 'gradola',
      arguments: programArguments,
      // A program that does not fit its script (of another build) is refused here.
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(program, imports).then((instance) => done(instance, program),
                                                       (error) => {
          console.error('gradola.wasm does not fit gradola.js:', error);
          failed(halfCopied);
        });
        return {};
      },
      preRun: [(module) => {
        module.qtContainerElements = [screen];
      }],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: () => failed('Gradola si è fermato per un errore.' + reload),
      quit: (code, exception) => {
        if (exception && exception.name !== 'ExitStatus')
          failed('Gradola si è fermato per un errore.' + reload);
        else
          say('Gradola è chiuso. Arrivederci!', { offerAgain: true });
      },
    });
  }).then((module) => {
    window.gradola = module;
    document.body.dataset.state = 'running';
    // What the page needs after its start comes once the program's first frame is on the
    // screen, not before: the sound, ready for the first tap, and the service worker, which
    // fetches every file again to keep it.
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => {
      const drawn = screen.querySelector('canvas');
      if (drawn && !drawsWebGL(drawn)) {
        say(noWebGL, { failed: true });
        return;
      }
      makeSound();
      if ('serviceWorker' in navigator)
        navigator.serviceWorker.register('sw.js').catch(() => {});
    }, 500)));
  }).catch((error) => {
    say(error instanceof Error ? error.message : 'Gradola non è partito.' + reload,
        { failed: true, offerAgain: true });
  });
})();
