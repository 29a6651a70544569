// A book's card, shared by the phone's page and the offline pocket catalogue. Every text is set
// as text, never as markup.
'use strict';

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// `cover`: the picture's address, or nothing.
function card(book, cover) {
  const item = element('li');
  if (cover) {
    const picture = element('img');
    picture.alt = '';
    picture.src = cover;
    item.append(picture);
  }
  const text = element('div', 'texte');
  text.append(element('div', 'titre', book.titre), element('div', 'auteur', [book.auteur, book.coauteur].filter((a) => a).join(', ')),
              element('div', 'etat', [book.editeur, book.annee].filter((a) => a).join(', ')),
              element('div', 'etat', book.reference + (book.rangement ? ' — ' + book.rangement : '')));
  if (book.isbn) text.append(element('div', 'etat', 'ISBN ' + book.isbn));
  if (book.pret) text.append(element('div', 'etat', book.pret));
  item.append(text);
  return item;
}
