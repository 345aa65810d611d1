// The page's service worker: after one visit the game starts without the network, and a new
// build replaces the old one whole. make_page.py fills in this build's files.
//
// - Install: one cache holds this build's index.html (as "./" and "index.html") and every file
//   the game needs to start. Those files are named by their content's hash, so a name always
//   stands for the same bytes; index.html is checked to name this build's files.
// - Activate: the other caches of this page's folder are dropped (other games on the same host
//   keep theirs), and the open pages are taken over.
// - Fetch: the page itself comes from the network, and from the cache only when the server
//   cannot be reached; a hashed file comes from the cache, else from the network. Of what the
//   network gives, only this build's larger icons are put in the cache, on their first request
//   (a launcher's icons: a first visit downloads no more than the page names); a hashed name
//   stands for the same bytes, so the cache only ever holds one build: an index.html from the
//   network names the files of the server's build, which the network gives too.
'use strict';

const BUILD = @BUILD@;
const FILES = @FILES@;
// This build's files cached on their first request.
const LATER = @LATER@;
// The names index.html holds: the check that the cached index.html is this build's.
const NAMED = @NAMED@;

const SCOPE = self.registration.scope;
// Caches belong to the whole origin, which many games may share: ours are named by our game
// and our folder, so that only this page's old builds are dropped.
const PREFIX = 'brimzo-';
const SUFFIX = ' ' + SCOPE;
const CACHE = PREFIX + BUILD + SUFFIX;
const PAGE_URLS = [SCOPE, new URL('index.html', SCOPE).href];

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // Past any HTTP cache for the page, which is not named by its content.
    const page = await fetch(new Request('index.html', { cache: 'no-cache' }));
    if (!page.ok) throw new Error('index.html: HTTP ' + page.status);
    const text = await page.clone().text();
    const missing = NAMED.filter((name) => !text.includes(name));
    if (missing.length) throw new Error('index.html is another build\'s: no ' + missing.join(', '));
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES);
    await cache.put(SCOPE, page.clone());
    await cache.put(PAGE_URLS[1], page);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name !== CACHE && name.startsWith(PREFIX) && name.endsWith(SUFFIX)) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(SCOPE)) return;
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  if (request.mode === 'navigate') {
    if (!PAGE_URLS.includes(url.href)) return;
    event.respondWith(fetch(request).catch(async (error) => {
      const cached = await caches.match(SCOPE, { cacheName: CACHE });
      if (!cached) throw error;
      return cached;
    }));
    return;
  }
  const name = url.href.slice(SCOPE.length);
  const later = LATER.includes(name);
  if (!later && !FILES.includes(name)) return;
  event.respondWith((async () => {
    const cached = await caches.match(url.href, { cacheName: CACHE });
    if (cached) return cached;
    const response = await fetch(request);
    if (later && response.ok) {
      const cache = await caches.open(CACHE);
      await cache.put(url.href, response.clone());
    }
    return response;
  })());
});
