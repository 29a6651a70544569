// The phone's page: frames of the rear camera, photos or a typed ISBN go to the computer, which
// reads them and puts each book in its waiting list; the answers come back here. Every text
// shown is set as text, never as markup (carte.js).
'use strict';

const $ = (id) => document.getElementById(id);
const lines = new Map(); // by ISBN-13 (or code): its list item
let stream = null, busy = false, timer = null, read = 0;

function beep(high) {
  try {
    const audio = new (window.AudioContext || window.webkitAudioContext)();
    const tone = audio.createOscillator();
    tone.frequency.value = high ? 880 : 330;
    tone.connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.12);
  } catch (e) { /* no sound: the vibration and the list say it */ }
}

function kind(state) {
  if (state.startsWith('Déjà')) return 'connu';
  if (state.startsWith('Ajouté') || state.startsWith('Trouvé') || state.startsWith('Recherche')) return 'ajoute';
  return 'refuse';
}

function show(line) {
  const key = line.isbn13 || line.isbn;
  let item = lines.get(key);
  if (!item) {
    item = element('li');
    item.dataset.isbn = key;
    item.append(element('div', 'texte'));
    $('lignes').prepend(item);
    lines.set(key, item);
  }
  item.className = kind(line.etat);
  const text = item.querySelector('.texte');
  text.replaceChildren(element('div', 'titre', line.titre || line.isbn), element('div', 'auteur', line.auteur || ''),
                       element('div', 'etat', line.etat));
  if (line.couverture && !item.querySelector('img')) {
    const cover = element('img');
    cover.alt = '';
    cover.src = 'couverture/' + encodeURIComponent(line.isbn13);
    item.prepend(cover);
  }
  $('compte-scan').textContent = lines.size + (lines.size > 1 ? ' livres lus' : ' livre lu');
}

// The look-up runs on the computer: asked again until it has settled.
function follow(isbn13, tries) {
  if (!isbn13 || tries > 40) return;
  setTimeout(async () => {
    const answer = await fetch('ligne/' + encodeURIComponent(isbn13)).then((r) => r.ok ? r.json() : null).catch(() => null);
    if (!answer) return follow(isbn13, tries + 1);
    show(answer);
    if (!answer.fini) follow(isbn13, tries + 1);
  }, 1000);
}

function take(answer) {
  for (const line of (answer && answer.lignes) || []) {
    // The same book still in view, or read again later: its line is already here, and says more.
    if (line.repete || lines.has(line.isbn13 || line.isbn)) continue;
    show(line);
    read += 1;
    const known = kind(line.etat) !== 'ajoute';
    if (navigator.vibrate) navigator.vibrate(known ? [60, 60, 60] : 120);
    beep(!known);
    if (!line.fini) follow(line.isbn13, 0);
  }
}

async function send(path, body) {
  const reply = await fetch(path, { method: 'POST', body: body });
  if (reply.status === 404 || reply.status === 403) {
    $('camera-etat').textContent = 'Le programme ne sert plus cette page : rouvrez l\'adresse qu\'il montre.';
    stopCamera();
    return null;
  }
  return reply.ok ? reply.json() : null;
}

function frameBlob(source, width, height, largest) {
  const scale = Math.min(1, largest / Math.max(width, height));
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(width * scale);
  canvas.height = Math.round(height * scale);
  canvas.getContext('2d').drawImage(source, 0, 0, canvas.width, canvas.height);
  return new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.85));
}

async function sendFrame() {
  const video = $('video');
  if (busy || !video.videoWidth) return;
  busy = true;
  try {
    const blob = await frameBlob(video, video.videoWidth, video.videoHeight, 960);
    if (blob) take(await send('image', blob));
  } catch (e) { /* the next frame */ }
  busy = false;
}

async function startCamera() {
  if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
    $('camera-etat').textContent = 'Ce navigateur ne donne pas la caméra à cette page : prenez une photo des livres.';
    return;
  }
  try {
    stream = await navigator.mediaDevices.getUserMedia({ video: { facingMode: 'environment', width: { ideal: 1280 }, height: { ideal: 720 } }, audio: false });
  } catch (e) {
    $('camera-etat').textContent = 'La caméra est refusée : prenez une photo des livres, ou tapez l\'ISBN.';
    return;
  }
  const video = $('video');
  video.srcObject = stream;
  video.classList.add('active');
  await video.play().catch(() => {});
  $('camera').textContent = 'Fermer la caméra';
  $('camera-etat').textContent = 'Visez le code-barres au dos du livre.';
  timer = setInterval(sendFrame, 300);
}

function stopCamera() {
  clearInterval(timer);
  timer = null;
  if (stream) stream.getTracks().forEach((t) => t.stop());
  stream = null;
  $('video').classList.remove('active');
  $('camera').textContent = 'Ouvrir la caméra';
}

$('camera').addEventListener('click', () => (stream ? stopCamera() : startCamera()));

$('photo').addEventListener('change', async (event) => {
  for (const file of event.target.files) {
    $('camera-etat').textContent = 'Lecture de la photo…';
    try {
      const bitmap = await createImageBitmap(file);
      const blob = await frameBlob(bitmap, bitmap.width, bitmap.height, 2400);
      const answer = await send('image', blob);
      take(answer);
      const count = (answer && answer.lignes) ? answer.lignes.length : 0;
      $('camera-etat').textContent = count ? count + (count > 1 ? ' codes lus sur la photo.' : ' code lu sur la photo.')
                                           : 'Aucun code-barres de livre sur cette photo.';
    } catch (e) {
      $('camera-etat').textContent = 'Cette photo n\'a pas pu être lue.';
    }
  }
  event.target.value = '';
});

$('saisie').addEventListener('submit', async (event) => {
  event.preventDefault();
  const typed = $('isbn').value.trim();
  if (!typed) return;
  $('isbn').value = '';
  take(await send('isbn', typed));
});

$('recherche').addEventListener('submit', async (event) => {
  event.preventDefault();
  const words = $('mots').value.trim();
  if (!words) return;
  const answer = await fetch('cherche?q=' + encodeURIComponent(words)).then((r) => r.ok ? r.json() : null).catch(() => null);
  if (!answer) {
    $('compte').textContent = 'Le programme ne répond pas.';
    return;
  }
  $('compte').textContent = answer.total === 0 ? 'Vous n\'avez pas ce livre.'
    : answer.total === 1 ? 'Vous l\'avez : 1 livre.' : 'Vous en avez ' + answer.total + '.';
  $('livres').replaceChildren(...answer.livres.map((book) => card(book, book.couverture ? 'livre/' + encodeURIComponent(book.id) + '/couverture' : null)));
});

function tab(scan) {
  $('scan').hidden = !scan;
  $('poche').hidden = scan;
  $('onglet-scan').classList.toggle('actif', scan);
  $('onglet-poche').classList.toggle('actif', !scan);
  if (!scan) stopCamera();
}
$('onglet-scan').addEventListener('click', () => tab(true));
$('onglet-poche').addEventListener('click', () => tab(false));
