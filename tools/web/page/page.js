// The page around the game: it checks what the browser can do, loads the game's code and data
// with a bar, starts the game on a first click or tap (so that sound may start), scales the
// 800 x 600 canvas to the window, and shows the end of the game or why it could not start. It
// registers the service worker (sw.js) that lets the game start offline, says below the game
// when the scores cannot be kept, and asks the browser to keep the stored scores.
'use strict';
(function () {
  const files = window.BRIMZO_FILES;
  const $ = (id) => document.getElementById(id);
  const stage = $('stage');
  const canvas = $('canvas');
  // What the page has reached, for a player's bug report and for the tests.
  const page = (window.brimzoPage = { state: 'loading', lastLogLine: '', status: null });

  function show(id) {
    for (const cover of ['start', 'ended', 'failed']) $(cover).hidden = cover !== id;
  }

  function fail(reason) {
    if (page.state === 'failed') return;
    page.state = 'failed';
    $('failed-reason').textContent = reason;
    $('failed-log').textContent = page.lastLogLine || '(aucune)';
    show('failed');
    document.title = 'Brimzo : erreur';
  }

  // The largest whole scale that fits, so that pixels stay crisp; below 1 (a phone), any scale.
  // A small screen gets a compact bar below the game.
  function fit() {
    const root = document.documentElement;
    const full = document.fullscreenElement === stage;
    const width = window.innerWidth;
    root.classList.toggle('small', Math.min(width / 800, window.innerHeight / 600) < 1.2);
    const height = window.innerHeight - (full ? 0 : $('bar-below').offsetHeight);
    let scale = Math.min(width / 800, height / 600);
    if (scale >= 1) scale = Math.floor(scale);
    root.style.setProperty('--scale', String(scale));
    stage.classList.toggle('smooth', scale < 1);
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  fit();

  $('fullscreen').addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  });
  if (!document.fullscreenEnabled) $('fullscreen').hidden = true;
  $('again').addEventListener('click', () => location.reload());
  $('retry').addEventListener('click', () => location.reload());

  // No menu, scrolling or zooming over the game: the right button and the fingers are its own.
  stage.addEventListener('contextmenu', (e) => e.preventDefault());
  for (const type of ['touchmove', 'gesturestart', 'dblclick'])
    stage.addEventListener(type, (e) => e.preventDefault(), { passive: false });

  window.addEventListener('error', (e) => fail('Erreur inattendue : ' + (e.message || e)));
  window.addEventListener('unhandledrejection', (e) =>
    fail('Erreur inattendue : ' + ((e.reason && e.reason.message) || e.reason)));

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail("Ce navigateur ne sait pas exécuter WebAssembly, dont le jeu a besoin.");
    return;
  }
  const probe = document.createElement('canvas');
  if (!probe.getContext('webgl') && !probe.getContext('experimental-webgl')) {
    fail("Ce navigateur n'offre pas WebGL, dont le jeu a besoin pour dessiner.");
    return;
  }

  function start(e) {
    e.preventDefault();
    e.stopPropagation();
    if (page.state !== 'ready') return;
    page.state = 'playing';
    page.startedAt = performance.now();
    show(null);
    canvas.focus();
    window.Module.callMain([]);
  }
  $('start').addEventListener('click', start);

  window.Module = {
    canvas: canvas,
    locateFile: (path) => files[path] || path,
    // The canvas's drawing buffer stays the game's 800 x 600 on a screen of more than one
    // pixel per CSS pixel too: the page scales it, crisp at whole scales. Left to its default,
    // the SDL 1.2 layer would ask for a buffer of the screen's pixels and smooth the game up.
    preRun: [() => {
      window.Module.ENV.SDL12COMPAT_HIGHDPI = '0';
    }],
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
    // The data package reports "Downloading data... (done/total)".
    setStatus: (text) => {
      const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
      if (m) $('bar-fill').style.width = (100 * Number(m[1])) / Number(m[2]) + '%';
    },
    onLogLine: (line) => {
      page.lastLogLine = line;
    },
    onRuntimeInitialized: () => {
      if (page.state !== 'loading') return;
      page.state = 'ready';
      page.readyAt = performance.now();
      $('bar-fill').style.width = '100%';
      $('loading').hidden = true;
      $('ready').hidden = false;
      registerWorker();
    },
    onGameEnded: (status) => {
      page.status = status;
      if (status === 0) {
        page.state = 'ended';
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        show('ended');
      } else {
        fail('Le jeu s\'est arrêté sur une erreur (code ' + status + ').');
      }
    },
    onAbort: (what) => fail('Le jeu s\'est arrêté : ' + what),
    // The game says once where it keeps the scores: 'indexeddb', or 'memory' when this browser's
    // storage is missing, blocked or failing (with why). The table then lasts as long as the tab.
    onScoreStorage: (kind, reason) => {
      page.scoreStorage = kind;
      page.scoreStorageReason = reason || '';
      if (kind !== 'memory' || page.noticeShown) return;
      page.noticeShown = true;
      console.warn('brimzo: scores kept in memory only (' + (reason || 'no reason given') + ')');
      $('notice').hidden = false;
      fit();
    },
    // After each save that reached the browser's storage: the first asks the browser not to drop
    // that storage when space runs short.
    onScoresStored: () => {
      if (page.persistAsked) return;
      page.persistAsked = true;
      if (!navigator.storage || typeof navigator.storage.persist !== 'function') {
        page.persisted = null;
        return;
      }
      navigator.storage.persist().then(
        (granted) => { page.persisted = granted; },
        (e) => {
          page.persisted = false;
          console.warn('brimzo: storage.persist() failed: ' + ((e && e.message) || e));
        });
    },
  };

  // The service worker, where the browser has one and the page is on HTTPS (or this machine).
  // Registered once the game's files are loaded, so that its copies do not slow the first start;
  // without it the page works as before, only not offline.
  function registerWorker() {
    let workers = null;
    try {
      if (window.isSecureContext) workers = navigator.serviceWorker || null;
    } catch (e) { // a sandboxed frame may refuse even the look
      page.worker = 'refused: ' + e.message;
      return;
    }
    if (!workers) {
      page.worker = 'unavailable';
      return;
    }
    page.worker = 'registering';
    workers.register('sw.js').then(
      () => { page.worker = 'registered'; },
      (e) => {
        page.worker = 'refused: ' + ((e && e.message) || e);
        console.warn('brimzo: no service worker: ' + page.worker);
      });
  }

  const script = document.createElement('script');
  script.src = files['brimzo.js'];
  script.onerror = () => fail('Le code du jeu n\'a pas pu être chargé.');
  document.body.appendChild(script);
})();
